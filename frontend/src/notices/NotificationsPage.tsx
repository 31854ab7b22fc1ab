// The notifications page (key "thong_bao"): the list of notices beside the selected one.
import { BellOff, ExternalLink } from "lucide-react";

import { FailureNotice, type ListFailure } from "../shared/listKit";
import { PageHeader } from "../shared/PageHeader";
import type { AppNotification } from "./notifications";

interface Props {
  notifications: AppNotification[];
  /** The last load's failure: said in place of "no notice". */
  failure: ListFailure | null;
  selectedNotification: AppNotification | null;
  readNotificationIds: Set<string>;
  onSelect: (n: AppNotification) => void;
  onMarkAllRead: () => void;
  formatTime: (value: string) => string;
}

export function NotificationsPage({
  notifications,
  failure,
  selectedNotification,
  readNotificationIds,
  onSelect,
  onMarkAllRead,
  formatTime,
}: Props) {
  return (
    <section className="page notifications-page">
      <PageHeader title="Thông báo" subtitle="Thông báo công khai của Sokara, tải từ máy chủ dịch vụ.">
        <button type="button" className="btn" onClick={onMarkAllRead}>
          Đánh dấu đã đọc
        </button>
      </PageHeader>
      {failure && <FailureNotice failure={failure} />}
      {notifications.length === 0 ? (
        failure ? null : (
        <div className="empty-state">
          <BellOff size={36} aria-hidden="true" />
          <strong>Chưa có thông báo</strong>
          <p>Khi Supabase có thông báo đã publish, nội dung sẽ hiển thị tại đây.</p>
        </div>
        )
      ) : (
        <div className="master-detail">
          <ul className="master-list">
            {notifications.map((n) => (
              <li key={n.id}>
                <button
                  type="button"
                  className={`master-item severity-${n.severity}${selectedNotification?.id === n.id ? " active" : ""}`}
                  onClick={() => onSelect(n)}
                >
                  <span className="master-title">
                    {!readNotificationIds.has(n.id) && <span className="unread-dot" aria-label="Chưa đọc" />}
                    {n.title}
                  </span>
                  {n.body && <span className="master-body">{n.body}</span>}
                  <span className="master-meta">
                    {n.source ?? "Hệ thống"} · {formatTime(n.published_at)}
                  </span>
                </button>
              </li>
            ))}
          </ul>
          {selectedNotification && (
            <article className="card detail-card">
              <p className="detail-meta">
                {selectedNotification.source ?? "Hệ thống"} · {formatTime(selectedNotification.published_at)}
              </p>
              <h2>{selectedNotification.title}</h2>
              <p className="detail-body">{selectedNotification.body}</p>
              {selectedNotification.url && (
                <a href={selectedNotification.url} target="_blank" rel="noopener noreferrer" className="btn">
                  <ExternalLink size={14} aria-hidden="true" /> Mở liên kết chi tiết
                </a>
              )}
            </article>
          )}
        </div>
      )}
    </section>
  );
}
