import { describe, expect, it } from "vitest";

import { badgeText, normaliseNotification, notificationsOf } from "./notifications";

describe("notices", () => {
  it("normalises entries: ids, titles, severities and times", () => {
    expect(normaliseNotification({ id: " a1 ", title: " Tin ", body: 3, source: "BE", url: "https://x", severity: "warning", published_at: "2024-01-02T03:04:05Z" }, 0)).toEqual({
      id: "a1",
      title: "Tin",
      body: "",
      source: "BE",
      url: "https://x",
      severity: "warning",
      published_at: "2024-01-02T03:04:05Z",
    });
    expect(normaliseNotification({ id: 42, title: "T", severity: "critical" }, 3)).toMatchObject({
      id: "42",
      severity: "info",
      source: null,
      url: null,
      published_at: "1970-01-01T00:00:00.000Z",
    });
    expect(normaliseNotification({ title: "T", published_at: "" }, 3)?.id).toBe("notif-3");
    expect(normaliseNotification({ id: "x", title: "   " }, 0)).toBeNull();
    expect(normaliseNotification("text", 0)).toBeNull();
  });

  it("reads a bare list or its items, dropping entries without a title", () => {
    expect(notificationsOf([{ title: "A" }, { body: "no title" }]).map((n) => n.title)).toEqual(["A"]);
    expect(notificationsOf({ items: [{ title: "B" }] }).map((n) => n.id)).toEqual(["notif-0"]);
    expect(notificationsOf({ items: "x" })).toEqual([]);
    expect(notificationsOf(null)).toEqual([]);
  });

  it("badges the unread count", () => {
    expect(badgeText(0)).toBeNull();
    expect(badgeText(9)).toBe("9");
    expect(badgeText(10)).toBe("9+");
  });
});
