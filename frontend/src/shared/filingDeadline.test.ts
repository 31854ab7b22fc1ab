import { describe, expect, it } from "vitest";

import { deadlineCountdown } from "./filingDeadline";

describe("filing deadline countdown", () => {
  it.each([
    ["16 days: green", 16, "green", "Còn 16 ngày"],
    ["15 days: orange", 15, "orange", "Còn 15 ngày"],
    ["6 days: orange", 6, "orange", "Còn 6 ngày"],
    ["5 days: red", 5, "red", "Còn 5 ngày"],
    ["the day itself: red", 0, "red", "Còn 0 ngày"],
    ["3 days past", -3, "red", "Quá hạn 3 ngày"],
  ])("%s", (_name, days, tone, badge) => {
    expect(deadlineCountdown(days, "chua_nop")).toEqual({ badge, tone, status: "Chưa nộp", statusTone: "amber" });
  });

  it("a filed return is done whatever the days left", () => {
    expect(deadlineCountdown(-10, "da_nop")).toEqual({
      badge: "✓ Đã nộp CQT",
      tone: "green",
      status: "Hoàn thành",
      statusTone: "green",
    });
  });
});
