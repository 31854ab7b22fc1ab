// The bell of the top bar: the unread badge and the menu of the loaded notices.
import { Bell } from "lucide-react";

import { FailureNotice, type ListFailure } from "../shared/listKit";
import { badgeText, type AppNotification } from "./notifications";

interface Props {
  notifications: AppNotification[];
  /** The last load's failure: said in place of "no notice". */
  failure: ListFailure | null;
  unreadCount: number;
  open: boolean;
  onToggle: () => void;
  onChoose: (n: AppNotification) => void;
  formatTime: (value: string) => string;
}

export function NotificationBell({ notifications, failure, unreadCount, open, onToggle, onChoose, formatTime }: Props) {
  const badge = badgeText(unreadCount);
  return (
    <div className="topbar-menu">
      <button type="button" className="icon-button" title="Thông báo" aria-label="Thông báo" onClick={onToggle}>
        <Bell size={18} aria-hidden="true" />
        {badge && <span className="badge">{badge}</span>}
      </button>
      {open && (
        <div className="dropdown notification-menu" role="menu">
          <div className="dropdown-header">
            <strong>Thông báo</strong>
            <span>{notifications.length} mục</span>
          </div>
          {failure && <FailureNotice failure={failure} />}
          {notifications.length === 0 ? (
            !failure && <p className="dropdown-empty">Chưa có thông báo mới.</p>
          ) : (
            notifications.map((n) => (
              <button
                type="button"
                key={n.id}
                role="menuitem"
                className={`notification-item severity-${n.severity}`}
                onClick={() => onChoose(n)}
              >
                <strong>{n.title}</strong>
                {n.body && <span className="notification-body">{n.body}</span>}
                <span className="notification-meta">
                  {n.source ?? "Hệ thống"} · {formatTime(n.published_at)}
                </span>
              </button>
            ))
          )}
        </div>
      )}
    </div>
  );
}
