// Notices of the service backend as the frame keeps them: reading the reply of `lay_thong_bao_app`, normalising
// each entry, and the set of read ids kept in the web view's storage.
import { readStored, STORAGE_KEYS, writeStored } from "../shared/storage";

export type Severity = "success" | "warning" | "info";

export interface AppNotification {
  id: string;
  title: string;
  body: string;
  source: string | null;
  url: string | null;
  severity: Severity;
  published_at: string;
}

const EPOCH_ISO = new Date(0).toISOString();

/** One entry at position `index`, or null when it has no title. */
export function normaliseNotification(entry: unknown, index: number): AppNotification | null {
  if (entry === null || typeof entry !== "object") return null;
  const e = entry as Record<string, unknown>;
  const title = typeof e.title === "string" ? e.title.trim() : "";
  if (!title) return null;
  const textId = typeof e.id === "string" ? e.id.trim() : "";
  const id = textId || (typeof e.id === "number" && Number.isFinite(e.id) ? String(e.id) : `notif-${index}`);
  const severity = e.severity === "success" || e.severity === "warning" || e.severity === "info" ? e.severity : "info";
  return {
    id,
    title,
    body: typeof e.body === "string" ? e.body : "",
    source: typeof e.source === "string" ? e.source : null,
    url: typeof e.url === "string" ? e.url : null,
    severity,
    published_at: typeof e.published_at === "string" && e.published_at !== "" ? e.published_at : EPOCH_ISO,
  };
}

/** The notices of a reply's `data`: the list itself, or its `items`; entries without a title dropped. */
export function notificationsOf(data: unknown): AppNotification[] {
  const list = Array.isArray(data)
    ? data
    : data && typeof data === "object" && Array.isArray((data as { items?: unknown }).items)
      ? ((data as { items: unknown[] }).items)
      : [];
  return list.map(normaliseNotification).filter((n): n is AppNotification => n !== null);
}

/** The stored set of read ids; an unreadable value counts as empty. */
export function loadReadIds(): Set<string> {
  try {
    const parsed: unknown = JSON.parse(readStored(STORAGE_KEYS.readNotifications) ?? "[]");
    return new Set(Array.isArray(parsed) ? parsed.filter((x): x is string => typeof x === "string") : []);
  } catch {
    return new Set();
  }
}

export function storeReadIds(ids: Set<string>): void {
  writeStored(STORAGE_KEYS.readNotifications, JSON.stringify([...ids]));
}

/** "9+" above 9, nothing at 0. */
export function badgeText(count: number): string | null {
  if (count <= 0) return null;
  return count > 9 ? "9+" : String(count);
}
