// Local calendar dates are checked in Ho Chi Minh City's time zone, seven hours ahead of UTC, around midnight.
process.env.TZ = "Asia/Ho_Chi_Minh";

import { describe, expect, it } from "vitest";

import {
  firstOfYearLocal,
  formatBytes,
  formatDateRangeVN,
  formatDateTimeVN,
  formatDateVN,
  formatLongDateVN,
  formatMonthVN,
  formatMoney,
  formatNotificationTime,
  formatQuantity,
  formatShortMoney,
  groupAmountInput,
  parseAmountVN,
  localDateISO,
  parseDateVN,
  parseMonthVN,
  utcDateISO,
  wholeMebibytes,
} from "./format";

describe("short amounts", () => {
  it.each([
    ["billions, one decimal after a comma", 1_250_000_000, "1,3 tỷ"],
    ["negative billions", -2_000_000_000, "-2,0 tỷ"],
    ["thousands of billions grouped", 1_234_500_000_000, "1.234,5 tỷ"],
    ["millions", 821_800_000, "821,8 tr"],
    ["millions rounded", 12_340_000, "12,3 tr"],
    ["thousands, no decimal", 45_600, "46k"],
    ["below a thousand, full", 999, "999"],
    ["not a number", NaN, "0"],
  ])("%s", (_name, value, want) => {
    expect(formatShortMoney(value)).toBe(want);
  });
});

describe("periods and months", () => {
  it("shows a period of two dates day first", () => {
    expect(formatDateRangeVN("2026-12-01", "2026-12-31")).toBe("01/12/2026 → 31/12/2026");
  });
  it.each([
    ["a month", "2026-03", "03/2026"],
    ["a text that is no month stays", "tháng 3", "tháng 3"],
    ["nothing", null, ""],
  ])("shows %s as mm/yyyy", (_name, value, want) => {
    expect(formatMonthVN(value)).toBe(want);
  });
  it.each([
    ["two digits", "03/2026", "2026-03"],
    ["one digit", "3/2026", "2026-03"],
    ["dashes and spaces", " 12 - 2026 ", "2026-12"],
    ["year first", "2026-03", "2026-03"],
    ["month 13", "13/2026", null],
    ["month 0", "0/2026", null],
    ["a year of three digits", "03/202", null],
    ["a date", "01/03/2026", null],
    ["a year no book holds", "12/1026", null],
    ["the last year the books hold", "12/2099", "2099-12"],
  ])("reads %s", (_name, text, want) => {
    expect(parseMonthVN(text)).toBe(want);
  });
});

describe("money", () => {
  it.each([
    ["rounds and groups", 1234567.89, "1.234.568"],
    ["a round half goes up", 2.5, "3"],
    ["below a thousand", 999, "999"],
    ["exactly a thousand", 1000, "1.000"],
    ["zero", 0, "0"],
    ["negative", -1500000.4, "-1.500.000"],
    ["a negative that rounds to zero", -0.4, "0"],
    ["billions", 12345678901, "12.345.678.901"],
    ["a numeric text", "2500000", "2.500.000"],
    ["not a number", NaN, "0"],
    ["null", null, "0"],
    ["a blank text", " ", "0"],
  ])("%s", (_name, value, expected) => {
    expect(formatMoney(value)).toBe(expected);
  });
});

describe("dates", () => {
  it("runs in the +07:00 zone", () => {
    expect(new Date("2024-01-01T00:00:00Z").getTimezoneOffset()).toBe(-420);
  });

  it.each([
    ["just after local midnight is already the next local day", "2024-03-31T17:00:00Z", "2024-04-01", "2024-03-31"],
    ["just before local midnight", "2024-03-31T16:59:59Z", "2024-03-31", "2024-03-31"],
    ["new year's first local minute", "2023-12-31T17:00:30Z", "2024-01-01", "2023-12-31"],
  ])("%s", (_name, instant, local, utc) => {
    const d = new Date(instant);
    expect(localDateISO(d)).toBe(local);
    expect(utcDateISO(d)).toBe(utc);
  });

  it("takes the first of the year from the local year", () => {
    expect(firstOfYearLocal(new Date("2023-12-31T17:00:30Z"))).toBe("2024-01-01");
  });

  it.each([
    ["a date", "2024-03-05", "05/03/2024", "Ngày 05 tháng 03 năm 2024"],
    ["a date with time", "2024-12-31T23:59:00", "31/12/2024", "Ngày 31 tháng 12 năm 2024"],
    ["an unreadable text", "hôm nay", "hôm nay", ""],
    ["empty", "", "", ""],
  ])("%s", (_name, iso, short, long) => {
    expect(formatDateVN(iso)).toBe(short);
    expect(formatLongDateVN(iso)).toBe(long);
  });

  it("shows a notice time in local time with its year, or nothing when unreadable", () => {
    expect(formatNotificationTime("2024-03-31T17:05:00Z")).toBe("00:05 01/04/2024");
    expect(formatNotificationTime("not a time")).toBe("");
    expect(formatNotificationTime("")).toBe("");
  });
});

describe("time stamps as dd/mm/yyyy HH:MM:SS", () => {
  it.each([
    ["a local stamp of the back end", "2026-12-24 17:06:13", "24/12/2026 17:06:13"],
    ["with a T and no seconds", "2026-12-24T17:06", "24/12/2026 17:06"],
    ["with a fraction of a second", "2026-12-24 17:06:13.250", "24/12/2026 17:06:13"],
    ["in UTC, shown in local time across midnight", "2026-12-31T17:30:00Z", "01/01/2027 00:30:00"],
    ["with an offset", "2026-12-24T17:06:13+07:00", "24/12/2026 17:06:13"],
    ["a bare date", "2027-01-31", "31/01/2027"],
    ["any other text, as it is", "Vừa xong", "Vừa xong"],
    ["empty", "", ""],
  ])("%s", (_name, stamp, shown) => {
    expect(formatDateTimeVN(stamp)).toBe(shown);
  });
});

describe("dates typed as day/month/year", () => {
  it.each([
    ["the one form", "17/12/2026", "2026-12-17"],
    ["single digits", "1/2/2026", "2026-02-01"],
    ["dashes and dots", "17-12-2026", "2026-12-17"],
    ["blanks around", " 17 / 12 / 2026 ", "2026-12-17"],
    ["eight digits", "17122026", "2026-12-17"],
    ["a leap day", "29/02/2024", "2024-02-29"],
    ["no leap day", "29/02/2026", null],
    ["a 31st of a short month", "31/04/2026", null],
    ["month thirteen", "01/13/2026", null],
    ["the American order", "12/17/2026", null],
    ["a short year", "17/12/26", null],
    ["the stored form", "2026-12-17", null],
    ["nothing", "", null],
  ])("%s", (_name, text, iso) => {
    expect(parseDateVN(text)).toBe(iso);
  });

  it("reads back what it shows", () => {
    expect(parseDateVN(formatDateVN("2026-01-05"))).toBe("2026-01-05");
  });
});

describe("byte counts", () => {
  it.each([
    [0, "0 B"],
    [1023, "1023 B"],
    [1024, "1.0 KB"],
    [1536, "1.5 KB"],
    [1024 * 1024 - 1, "1024.0 KB"],
    [1024 * 1024, "1.0 MB"],
    [5.25 * 1024 * 1024, "5.3 MB"],
  ])("%d bytes", (bytes, text) => {
    expect(formatBytes(bytes)).toBe(text);
  });

  it("rounds to whole mebibytes", () => {
    expect(wholeMebibytes(1.6 * 1024 * 1024)).toBe(2);
    expect(wholeMebibytes(0)).toBe(0);
  });
});

describe("quantities and typed amounts", () => {
  it.each([
    [12.5, "12,5"],
    [1234.567, "1.234,57"],
    [0.004, "0"],
    [-3, "-3"],
    [1000000, "1.000.000"],
  ])("formatQuantity(%s) = %s", (n, text) => {
    expect(formatQuantity(n)).toBe(text);
  });

  it.each([
    ["1.234.568", 1234568],
    ["1 234 568", 1234568],
    ["", 0],
    ["1,5", null],
    ["-5", null],
    ["9007199254740993", null],
  ])("parseAmountVN(%j) = %s", (text, n) => {
    expect(parseAmountVN(text)).toBe(n);
  });

  it("groups an amount while it is typed and keeps what it cannot read", () => {
    expect(groupAmountInput("1234568")).toBe("1.234.568");
    expect(groupAmountInput("1.2345")).toBe("12.345");
    expect(groupAmountInput("12a")).toBe("12a");
    expect(groupAmountInput("")).toBe("");
  });
});
