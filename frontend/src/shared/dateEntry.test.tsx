// @vitest-environment happy-dom
// The check a form makes of its date fields, and a field whose day a page keeps elsewhere.
import { act, useState } from "react";
import { describe, expect, it } from "vitest";

import { type DateCheck, type DateEntry, dateEntry, dateProblem, periodProblem, TEXT_DATE_REQUIRED, useEntryOver } from "./dateEntry";
import { DateInput, TEXT_NOT_A_DATE } from "./DateInput";
import { type as typeInto, useMountedRoot } from "./dom.test-support";

const notADay = { iso: "", problem: TEXT_NOT_A_DATE, text: "32/12/2026" };

describe("dateProblem", () => {
  const cases: [string, DateCheck[], string][] = [
    ["every field a day", [{ label: "Từ ngày", entry: dateEntry("2026-12-01"), required: true }], ""],
    ["an optional field left blank is none", [{ label: "Ngày hết hạn", entry: dateEntry("") }], ""],
    ["a required field left blank", [{ label: "Ngày chứng từ", entry: dateEntry(""), required: true }], `Ngày chứng từ: ${TEXT_DATE_REQUIRED}`],
    ["a text that is no day, even where blank would do", [{ label: "Ngày hết hạn", entry: notADay }], `Ngày hết hạn: ${TEXT_NOT_A_DATE}`],
    [
      "the first field that stops the form",
      [
        { label: "Từ ngày", entry: dateEntry("2026-12-01"), required: true },
        { label: "Đến ngày", entry: notADay, required: true },
        { label: "Khác", entry: dateEntry(""), required: true },
      ],
      `Đến ngày: ${TEXT_NOT_A_DATE}`,
    ],
  ];
  it.each(cases)("%s", (_, fields, expected) => expect(dateProblem(fields)).toBe(expected));
});

describe("periodProblem", () => {
  const day = (iso: string) => dateEntry(iso);
  it.each([
    ["a period in order", day("2026-11-01"), day("2026-11-30"), ""],
    ["one day", day("2026-11-18"), day("2026-11-18"), ""],
    ["a start after the end holds no day", day("2026-11-30"), day("2026-11-01"), "Từ ngày 30/11/2026 sau Đến ngày 01/11/2026: hãy chọn Từ ngày trước hoặc bằng Đến ngày"],
    ["a field's own reason first", { iso: "", problem: TEXT_NOT_A_DATE, text: "32/12/2026" }, day("2026-11-01"), `Từ ngày: ${TEXT_NOT_A_DATE}`],
  ])("%s", (_, from, to, expected) => expect(periodProblem(from, to)).toBe(expected));
});

describe("useEntryOver", () => {
  const mounted = useMountedRoot();
  const field = () => mounted.host.querySelector('input[type="text"]') as HTMLInputElement;

  // A page's filter day, kept by a keeper that either takes a blank (`takesBlank`) or keeps its day until a day
  // comes; `preset` sets a day from outside as a preset button does.
  let preset: (iso: string) => void = () => undefined;
  let kept = "";
  function Keeper({ takesBlank }: { takesBlank: boolean }) {
    const [day, setDay] = useState("2026-12-01");
    kept = day;
    preset = setDay;
    const [entry, report] = useEntryOver(day);
    return (
      <DateInput
        value={entry}
        onChange={(v) => {
          report(v);
          if (v.iso || takesBlank) setDay(v.iso);
        }}
      />
    );
  }

  // The keeper that took the blank is set back to the day it had before: that day shows too.
  it.each([
    ["a keeper that keeps its day", false, "2026-12-01", "2026-11-01", "01/11/2026"],
    ["a keeper that takes the blank", true, "", "2026-12-01", "01/12/2026"],
  ])("keeps a text that is no day on screen with %s, and shows a preset over it", async (_, takesBlank, keptDay, day, shown) => {
    await act(async () => mounted.root.render(<Keeper takesBlank={takesBlank} />));
    await typeInto(field(), "31/02/2025");
    expect(field().value).toBe("31/02/2025");
    expect(field().getAttribute("aria-invalid")).toBe("true");
    expect(kept).toBe(keptDay);
    await act(async () => preset(day));
    expect(field().value).toBe(shown);
    expect(field().getAttribute("aria-invalid")).toBeNull();
    await typeInto(field(), "15/11/2026");
    expect(kept).toBe("2026-11-15");
    expect(field().value).toBe("15/11/2026");
  });
});

describe("a date field whose entry a form keeps (a draft)", () => {
  const mounted = useMountedRoot();
  const field = () => mounted.host.querySelector('input[type="text"]') as HTMLInputElement;
  let kept: DateEntry = dateEntry();
  function Form({ start }: { start: DateEntry }) {
    const [entry, setEntry] = useState(start);
    kept = entry;
    return <DateInput value={entry} onChange={setEntry} />;
  }

  it("keeps the last text that is no day, not the first one, and shows it again when the form comes back", async () => {
    await act(async () => mounted.root.render(<Form start={dateEntry("2026-12-01")} />));
    for (const text of ["32/12/2026", "33/12/2026", "33/12/202"]) {
      await typeInto(field(), text);
      expect(kept.text, text).toBe(text);
    }
    await act(async () => mounted.root.render(<></>));
    await act(async () => mounted.root.render(<Form start={kept} />));
    expect([field().value, field().getAttribute("aria-invalid")]).toEqual(["33/12/202", "true"]);
    await typeInto(field(), "31/12/2026");
    expect(kept).toEqual(dateEntry("2026-12-31"));
  });
});
