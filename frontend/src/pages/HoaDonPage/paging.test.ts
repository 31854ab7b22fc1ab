import { describe, expect, it } from "vitest";

import { applyPageReply, pageCount, virtualWindow } from "./paging";

describe("keyset paging", () => {
  it("remembers the next page's cursor and keeps the last total when the reply did not count", () => {
    const first = applyPageReply({ total: 25, next_cursor_ngay: "2025-03-10", next_cursor_id: 41 }, 1, 0, new Map());
    expect(first.total).toBe(25);
    expect(first.cursors.get(2)).toEqual({ cursor_ngay: "2025-03-10", cursor_id: 41 });
    const third = applyPageReply({ total: -1, next_cursor_ngay: null, next_cursor_id: null }, 3, first.total, first.cursors);
    expect(third.total).toBe(25);
    expect(third.cursors.size).toBe(1);
    expect(pageCount(third.total, 10)).toBe(3);
    expect(pageCount(0, 10)).toBe(1);
  });
});

describe("virtual rows", () => {
  it.each([
    ["before measuring", 100, 0, null, { start: 0, end: 20 }],
    ["at the top", 100, 0, 480, { start: 0, end: 18 }],
    ["scrolled", 100, 48 * 30, 480, { start: 26, end: 44 }],
    ["at the end", 30, 48 * 25, 480, { start: 21, end: 30 }],
  ] as const)("%s", (_name, rows, top, box, expected) => {
    expect(virtualWindow(rows, top, box)).toEqual(expected);
  });
});
