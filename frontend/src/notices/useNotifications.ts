// The notices of the frame: loaded once at start (page 1, 10 items), the read set kept in storage, the unread
// count, the selected notice and the bell's menu. A load that fails keeps the notices shown and carries its failure
// with a retry, so the bell never says "no notice" for notices it could not read.
import { useCallback, useMemo, useState } from "react";

import { callApi } from "../ipc/call";
import { formatNotificationTime } from "../shared/format";
import type { ListFailure } from "../shared/listKit";
import { readFailure } from "../shared/useRead";
import { type AppNotification, loadReadIds, notificationsOf, storeReadIds } from "./notifications";

export const TEXT_NOTIFICATIONS_FAILED = "Không tải được thông báo";

export function useNotifications() {
  const [notifications, setNotifications] = useState<AppNotification[]>([]);
  const [readIds, setReadIds] = useState<Set<string>>(() => loadReadIds());
  const [selectedId, setSelectedId] = useState<string | null>(null);
  const [menuOpen, setMenuOpen] = useState(false);
  const [failure, setFailure] = useState<ListFailure | null>(null);

  const load = useCallback(async (): Promise<AppNotification[]> => {
    const outcome = await callApi("lay_thong_bao_app", { page: 1, size: 10 });
    if (outcome.kind !== "ok") {
      if (outcome.error) console.warn("[Notifications]", outcome.error);
      setFailure(readFailure(outcome, TEXT_NOTIFICATIONS_FAILED, () => void load()));
      return [];
    }
    const list = outcome.data !== null ? notificationsOf(outcome.data) : [];
    setFailure(null);
    setNotifications(list);
    setSelectedId(list[0]?.id ?? null);
    return list;
  }, []);

  const markNotificationsRead = useCallback((list: AppNotification[]) => {
    if (list.length === 0) return;
    setReadIds((old) => {
      const next = new Set(old);
      for (const n of list) next.add(n.id);
      storeReadIds(next);
      return next;
    });
  }, []);

  const openNotifications = useCallback(() => {
    setMenuOpen((open) => !open);
    if (notifications.length > 0) markNotificationsRead(notifications);
  }, [notifications, markNotificationsRead]);

  const selectNotification = useCallback(
    (n: AppNotification) => {
      setSelectedId(n.id);
      markNotificationsRead([n]);
    },
    [markNotificationsRead],
  );

  const unreadCount = useMemo(() => notifications.filter((n) => !readIds.has(n.id)).length, [notifications, readIds]);
  const selectedNotification = notifications.find((n) => n.id === selectedId) ?? notifications[0] ?? null;

  return {
    notifications,
    failure,
    readIds,
    unreadCount,
    selectedNotification,
    menuOpen,
    setMenuOpen,
    load,
    markNotificationsRead,
    openNotifications,
    selectNotification,
    formatTime: formatNotificationTime,
  };
}
