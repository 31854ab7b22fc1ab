// A plain form's draft read back from the storage, whatever was kept there (an older form, a hand-edited value).
import { describe, expect, it } from "vitest";

import { dateEntry } from "./dateEntry";
import { plainIsBlank, restorePlain } from "./drafts";

const blank = () => ({ open: false, ma: "", so_thang: "36", ngay: dateEntry("2026-11-18") });
const restore = restorePlain(blank);

describe("restorePlain", () => {
  it.each([
    ["a draft as it was kept", { open: true, ma: "TS01", so_thang: "60", ngay: { iso: "", problem: "Ngày không hợp lệ", text: "33/12" } }, { open: true, ma: "TS01", so_thang: "60", ngay: { iso: "", problem: "Ngày không hợp lệ", text: "33/12" } }],
    ["a field it lacks stays blank", { ma: "TS01" }, { ...blank(), ma: "TS01" }],
    ["a field of another kind stays blank", { ma: 7, so_thang: 60, open: "yes" }, blank()],
    ["a date that is no date entry stays blank", { ngay: "2026-01-01" }, blank()],
    ["a field the form does not have is left out", { ma: "TS01", gia: "1" }, { ...blank(), ma: "TS01" }],
  ])("%s", (_, stored, expected) => expect(restore(stored)).toEqual(expected));

  it.each([["a text", "TS01"], ["a list", ["TS01"]], ["null", null]])("gives none for %s", (_, stored) => expect(restore(stored)).toBeNull());
});

describe("plainIsBlank", () => {
  it.each([
    ["the blank form, shown", { ...blank(), open: true }, true],
    ["a text typed", { ...blank(), ma: "T" }, false],
    ["a default changed", { ...blank(), so_thang: "60" }, false],
    ["another day", { ...blank(), ngay: dateEntry("2026-11-19") }, false],
    ["a text that is no day", { ...blank(), ngay: { iso: "", problem: "x", text: "33/12" } }, false],
  ])("%s: %s", (_, draft, expected) => expect(plainIsBlank(draft, blank())).toBe(expected));
});
