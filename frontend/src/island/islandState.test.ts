import { describe, expect, it } from "vitest";

import {
  defaultDuration,
  failChanges,
  type IslandInput,
  type IslandItem,
  progressPercent,
  showItem,
  succeedChanges,
  topItem,
  updateItem,
} from "./islandState";

const item = (id: string, extra: Partial<IslandInput> = {}): IslandInput => ({ id, title: id, variant: "info", ...extra });

function showAll(inputs: IslandInput[]): IslandItem[] {
  let items: IslandItem[] = [];
  inputs.forEach((input, i) => (items = showItem(items, input, 1000 + i).items));
  return items;
}

describe("show", () => {
  it.each([
    ["success", 4500],
    ["info", 5500],
    ["warning", null],
    ["error", null],
    ["loading", null],
  ] as const)("takes the default duration of %s", (variant, ms) => {
    expect(defaultDuration(variant)).toBe(ms);
    expect(showItem([], item("a", { variant }), 1).item.duration).toBe(ms);
  });

  it("keeps a given duration", () => {
    expect(showItem([], item("a", { duration: 3500 }), 1).item.duration).toBe(3500);
  });

  it("replaces an item of the same id, keeps its creation time and moves it to the front", () => {
    let items = showAll([item("a", { message: "cũ" }), item("b")]);
    items = showItem(items, item("a", { title: "mới" }), 5000).items;
    expect(items.map((i) => i.id)).toEqual(["a", "b"]);
    expect(items[0]).toMatchObject({ title: "mới", message: "cũ", createdAt: 1000, updatedAt: 5000 });
  });

  it("keeps at most 20 items: a 21st drops the oldest", () => {
    const items = showAll(Array.from({ length: 21 }, (_, i) => item(`n${i}`)));
    expect(items).toHaveLength(20);
    expect(items[0].id).toBe("n20");
    expect(items.some((i) => i.id === "n0")).toBe(false);
  });
});

describe("update", () => {
  const base = () => showAll([item("load", { variant: "loading", progress: { kind: "indeterminate" } }), item("b")]);

  it("merges in place, keeps the update time and restarts the timer only for a duration or variant", () => {
    const items = base();
    const r = updateItem(items, "load", { message: "đang chạy" });
    expect(r.restartTimer).toBe(false);
    expect(r.items.map((i) => i.id)).toEqual(["b", "load"]);
    expect(r.item).toMatchObject({ message: "đang chạy", updatedAt: 1000, duration: null });
  });

  it("a new variant takes its default duration; succeed and fail drop the progress", () => {
    const ok = updateItem(base(), "load", succeedChanges("xong"));
    expect(ok.item).toMatchObject({ variant: "success", message: "xong", duration: 4500, progress: undefined });
    expect(ok.restartTimer).toBe(true);
    const bad = updateItem(base(), "load", failChanges("lỗi", "chi tiết"));
    expect(bad.item).toMatchObject({ variant: "error", duration: null, dismissible: true, details: "chi tiết" });
    expect(bad.restartTimer).toBe(true);
    expect(updateItem(base(), "load", { variant: "warning" }).item?.duration).toBeNull();
  });

  it("leaves the list untouched for an unknown id", () => {
    const items = base();
    expect(updateItem(items, "khác", { title: "x" }).items).toBe(items);
  });
});

describe("the item shown", () => {
  it("prefers a higher priority over a newer item, then the newest update", () => {
    const items = showAll([
      item("crit", { priority: "critical" }),
      item("low1", { priority: "low" }),
      item("low2", { priority: "low" }),
    ]);
    expect(topItem(items)?.id).toBe("crit");
    expect(topItem(items.filter((i) => i.id !== "crit"))?.id).toBe("low2");
    expect(topItem([])).toBeNull();
  });

  it("clamps determinate progress and has none for indeterminate", () => {
    expect(progressPercent({ kind: "determinate", value: 30 })).toBe(30);
    expect(progressPercent({ kind: "determinate", value: 5, max: 10 })).toBe(50);
    expect(progressPercent({ kind: "determinate", value: 250 })).toBe(100);
    expect(progressPercent({ kind: "determinate", value: -3 })).toBe(0);
    expect(progressPercent({ kind: "indeterminate" })).toBeNull();
  });
});
