// @vitest-environment happy-dom
// The amount field's rules: which texts are a number (against the browser's own Vietnamese, German and French
// number formats, for amounts drawn at random), what a keystroke does to the text and the caret, the form's check,
// and the field itself as a user types into it.
import { act, useState } from "react";
import { describe, expect, it } from "vitest";

import { type AmountCheck, amountProblem, editAmount, TEXT_AMOUNT_NOT_POSITIVE, TEXT_AMOUNT_REQUIRED, tidyAmount } from "./amount";
import { AmountField } from "./AmountField";
import { type as typeInto, useMountedRoot } from "./dom.test-support";
import {
  readAmount,
  TEXT_AMOUNT_COMMAS,
  TEXT_AMOUNT_FRACTION,
  TEXT_AMOUNT_GROUPS,
  TEXT_AMOUNT_NEGATIVE,
  TEXT_AMOUNT_TOO_LARGE,
  TEXT_AMOUNT_UNREADABLE,
} from "./format";

/** Amounts of every size a user types, from 0 to hundreds of billions, drawn from a fixed seed. */
function amounts(count: number): number[] {
  let seed = 20261118;
  const next = () => (seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648;
  const out = [0, 7, 999, 1000, 1_234_567, 150_000_000, 300_000, Number.MAX_SAFE_INTEGER];
  while (out.length < count) out.push(Math.floor(next() * 10 ** (1 + Math.floor(next() * 12))));
  return out;
}

describe("readAmount", () => {
  it.each([
    ["grouped by full stops", "1.234.567", 1_234_567],
    ["not grouped", "1234567", 1_234_567],
    ["grouped by spaces", "1 234 567", 1_234_567],
    ["grouped by no-break spaces", "1\u00a0234\u00a0567", 1_234_567],
    ["with blanks around", "  150.000.000 ", 150_000_000],
    ["followed by the app's own đ", "150.000.000 đ", 150_000_000],
    ["followed by ₫", "1.234.567₫", 1_234_567],
    ["followed by VNĐ", "300.000 VNĐ", 300_000],
    ["a zero", "0", 0],
    ["under a thousand", "999", 999],
  ])("%s: %j reads %d", (_, text, amount) => expect(readAmount(text)).toEqual({ amount, problem: "" }));

  it.each([
    ["a group cut short is never taken for a smaller amount", "1.5", TEXT_AMOUNT_GROUPS],
    ["a group too long", "1.2345", TEXT_AMOUNT_GROUPS],
    ["an amount short of its last digit", "150.000.00", TEXT_AMOUNT_GROUPS],
    ["grouped two ways at once", "1.234 567", TEXT_AMOUNT_GROUPS],
    ["a trailing full stop", "150.", TEXT_AMOUNT_GROUPS],
    ["grouped by commas", "1,234,567", TEXT_AMOUNT_COMMAS],
    ["a decimal comma", "12,5", TEXT_AMOUNT_FRACTION],
    ["a grouped amount with a decimal comma", "1.234,5", TEXT_AMOUNT_FRACTION],
    ["a negative amount", "-5", TEXT_AMOUNT_NEGATIVE],
    ["a negative grouped amount", "-1.000", TEXT_AMOUNT_NEGATIVE],
    ["letters", "12a", TEXT_AMOUNT_UNREADABLE],
    ["words", "một triệu", TEXT_AMOUNT_UNREADABLE],
    ["past the largest exact whole number", "9.007.199.254.740.993", TEXT_AMOUNT_TOO_LARGE],
  ])("%s: %j is refused", (_, text, problem) => expect(readAmount(text)).toEqual({ amount: null, problem }));

  it("reads a blank field as none, without a reason", () => {
    expect(readAmount("")).toEqual({ amount: null, problem: "" });
    expect(readAmount("   ")).toEqual({ amount: null, problem: "" });
  });

  it("reads back every amount as the browser writes it in Vietnamese, German and French, and plain", () => {
    const writers = [
      new Intl.NumberFormat("vi-VN", { maximumFractionDigits: 0 }),
      new Intl.NumberFormat("de-DE", { maximumFractionDigits: 0 }),
      new Intl.NumberFormat("fr-FR", { maximumFractionDigits: 0 }),
    ];
    for (const n of amounts(300)) {
      for (const w of writers) expect(readAmount(w.format(n)), `${w.resolvedOptions().locale} ${n}`).toEqual({ amount: n, problem: "" });
      expect(readAmount(String(n))).toEqual({ amount: n, problem: "" });
    }
  });
});

describe("editAmount", () => {
  it.each([
    ["digits typed are grouped", "", "1234", 4, "1.234", 5],
    ["typing on at the end regroups", "1.234", "1.2345", 6, "12.345", 6],
    ["a digit typed in the middle keeps the caret after it", "1.234", "1.2934", 4, "12.934", 4],
    ["a digit removed in the middle regroups", "12.345", "12.45", 3, "1.245", 3],
    ["a separator removed comes back, the caret before it", "1.234", "1234", 1, "1.234", 1],
    ["a well-grouped paste is taken", "", "150.000.000", 11, "150.000.000", 11],
    ["a paste grouped by spaces is shown with full stops", "", "1 234 567", 9, "1.234.567", 9],
    ["leading zeros go", "", "007", 3, "7", 1],
    ["everything deleted is blank", "5", "", 0, "", 0],
    ["a paste of a short group stays as typed", "", "1.5", 3, "1.5", 3],
    ["a full stop typed stays as typed", "150", "150.", 4, "150.", 4],
    ["a letter stays as typed", "1.234", "1.234a", 6, "1.234a", 6],
    ["an amount past the largest exact number stays as typed", "", "90071992547409930", 17, "90071992547409930", 17],
  ])("%s", (_, before, typed, caret, text, after) => expect(editAmount(before, typed, caret)).toEqual({ text, caret: after }));

  it("typed one digit at a time, gives what the browser writes in Vietnamese, the caret at the end", () => {
    const vi = new Intl.NumberFormat("vi-VN", { maximumFractionDigits: 0 });
    for (const n of amounts(120).filter((a) => a > 0)) {
      let text = "";
      for (const digit of String(n)) {
        const edited = editAmount(text, text + digit, text.length + 1);
        expect(edited.caret).toBe(edited.text.length);
        text = edited.text;
      }
      expect(text).toBe(vi.format(n));
      expect(readAmount(text).amount).toBe(n);
    }
  });

  it("typed with its full stops by hand, reads the amount once it is whole", () => {
    let text = "";
    for (const ch of "150.000.000") text = editAmount(text, text + ch, text.length + 1).text;
    expect(text).toBe("150.000.000");
    expect(readAmount(text).amount).toBe(150_000_000);
  });

  it("tidies a readable amount once the field is left, and keeps an unreadable one as typed", () => {
    expect(tidyAmount("1.234.567 đ")).toBe("1.234.567");
    expect(tidyAmount("1.5")).toBe("1.5");
    expect(tidyAmount("")).toBe("");
  });
});

describe("amountProblem", () => {
  const cases: [string, AmountCheck[], string][] = [
    ["every field readable", [{ label: "Nguyên giá", text: "150.000.000", required: true, positive: true }], ""],
    ["an optional field left blank", [{ label: "Hạn mức", text: "" }], ""],
    ["a required field left blank", [{ label: "Nguyên giá", text: "", required: true }], `Nguyên giá: ${TEXT_AMOUNT_REQUIRED}`],
    ["a field that must be above 0", [{ label: "Số tháng", text: "0", positive: true }], `Số tháng: ${TEXT_AMOUNT_NOT_POSITIVE}`],
    ["an unreadable field, even where blank would do", [{ label: "Hạn mức", text: "1,000" }], `Hạn mức: ${TEXT_AMOUNT_COMMAS}`],
    [
      "the first field that stops the form",
      [
        { label: "Nguyên giá", text: "150.000.000" },
        { label: "Số tháng", text: "3,5" },
        { label: "Khác", text: "", required: true },
      ],
      `Số tháng: ${TEXT_AMOUNT_FRACTION}`,
    ],
  ];
  it.each(cases)("%s", (_, fields, expected) => expect(amountProblem(fields)).toBe(expected));
});

describe("AmountField", () => {
  const mounted = useMountedRoot();
  let kept = "";
  function Form({ start = "" }: { start?: string }) {
    const [text, setText] = useState(start);
    kept = text;
    return <AmountField ariaLabel="Nguyên giá" value={text} onChange={setText} />;
  }
  const input = () => mounted.host.querySelector("input") as HTMLInputElement;
  const reason = () => mounted.host.querySelector('[role="alert"]')?.textContent ?? "";

  it("is a text field that groups what is typed, and says under itself why it cannot read a text", async () => {
    await act(async () => mounted.root.render(<Form />));
    expect(input().type).toBe("text");
    expect(input().inputMode).toBe("numeric");
    await typeInto(input(), "150000000");
    expect([input().value, kept, reason()]).toEqual(["150.000.000", "150.000.000", ""]);
    await typeInto(input(), "1.5");
    expect([input().value, reason(), input().getAttribute("aria-invalid")]).toEqual(["1.5", TEXT_AMOUNT_GROUPS, "true"]);
    await typeInto(input(), "300.000");
    expect([input().value, reason(), input().getAttribute("aria-invalid")]).toEqual(["300.000", "", null]);
  });

  it("shows a readable amount in its one form once it is left", async () => {
    await act(async () => mounted.root.render(<Form />));
    await typeInto(input(), "1.234.567 đ");
    expect(reason()).toBe("");
    await act(async () => {
      input().focus();
      input().blur();
    });
    expect([input().value, kept]).toEqual(["1.234.567", "1.234.567"]);
  });
});
