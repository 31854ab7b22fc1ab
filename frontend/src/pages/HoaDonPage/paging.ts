// Keyset paging of the invoice list: the cursor that starts each page is remembered from the reply of the page
// before it, so "Sau" continues from the last row shown; a page without a known cursor is asked for by offset. A
// reply that did not count (`total` -1) keeps the last known total.
import type { TrangHoaDon } from "../../ipc/commands.generated";

export type Cursor = { cursor_ngay: string; cursor_id: number };
export type CursorMap = ReadonlyMap<number, Cursor>;

export const pageCount = (total: number, pageSize: number): number => Math.max(1, Math.ceil(total / pageSize));

/** What a successful reply for `page` changes: the total (when counted) and the cursor of the next page. */
export function applyPageReply(
  reply: Pick<TrangHoaDon, "total" | "next_cursor_ngay" | "next_cursor_id">,
  page: number,
  total: number,
  cursors: CursorMap,
): { total: number; cursors: CursorMap } {
  const next = new Map(cursors);
  if (reply.next_cursor_ngay && reply.next_cursor_id !== null) {
    next.set(page + 1, { cursor_ngay: reply.next_cursor_ngay, cursor_id: reply.next_cursor_id });
  }
  return { total: reply.total === -1 ? total : reply.total, cursors: next };
}

/** The rows of the virtual window: rows of 48 px and 4 rows of overscan above and below. */
export const ROW_HEIGHT = 48;
const OVERSCAN = 4;

export function virtualWindow(rows: number, scrollTop: number, boxHeight: number | null): { start: number; end: number } {
  if (boxHeight === null) return { start: 0, end: Math.min(rows, 20) };
  const start = Math.max(0, Math.floor(scrollTop / ROW_HEIGHT) - OVERSCAN);
  const count = Math.ceil((boxHeight || 400) / ROW_HEIGHT) + 2 * OVERSCAN;
  return { start, end: Math.min(rows, start + count) };
}
