import { describe, expect, it } from "vitest";

import { endOfMonthOf, localPreset, pickSyncFrom, previousMonth, sameMonth, syncWindowValid } from "./invoiceDates";

describe("the one-month sync window", () => {
  const today = "2025-03-15";
  it.each([
    ["an empty end date within this month becomes today", "2025-03-05", "", "2025-03-15"],
    ["a start in an earlier month caps at that month's end", "2025-02-10", "", "2025-02-28"],
    ["an end date in another month moves to today for a start this month", "2025-03-02", "2025-02-20", "2025-03-15"],
    ["an end date in another month moves to the month end for an earlier start", "2025-01-10", "2025-03-01", "2025-01-31"],
    ["an end before the start moves to the cap", "2025-02-20", "2025-02-10", "2025-02-28"],
    ["an end after today moves to today", "2025-03-01", "2025-03-30", "2025-03-15"],
    ["an end inside the window stays", "2025-02-03", "2025-02-17", "2025-02-17"],
    ["a leap February ends on the 29th", "2024-02-10", "", "2024-02-29"],
  ])("%s", (_name, from, to, expected) => {
    expect(pickSyncFrom(from, to, today)).toEqual({ from, to: expected });
  });

  it("accepts only ordered windows inside one month", () => {
    expect(syncWindowValid("2025-03-01", "2025-03-15")).toBe(true);
    expect(syncWindowValid("2025-03-16", "2025-03-15")).toBe(false);
    expect(syncWindowValid("2025-02-28", "2025-03-01")).toBe(false);
    expect(syncWindowValid("", "2025-03-01")).toBe(false);
  });

  it("offers the local window as a preset only when it lies in one month", () => {
    expect(localPreset("2025-03-01", "2025-03-31", "2025-03-15")).toEqual({ from: "2025-03-01", to: "2025-03-15" });
    expect(localPreset("2025-02-01", "2025-03-31", "2025-03-15")).toBeNull();
  });
});

describe("month helpers", () => {
  it("reads months on the local calendar", () => {
    expect(endOfMonthOf("2025-12-05")).toBe("2025-12-31");
    expect(endOfMonthOf("2025-00-05")).toBe("");
    expect(sameMonth("2025-03-01", "")).toBe(false);
    expect(previousMonth(new Date(2025, 0, 15))).toEqual({ from: "2024-12-01", to: "2024-12-31" });
  });
});
