// @vitest-environment happy-dom
// The shared Dialog and DateInput as a user meets them: focus and keys, and the dd/mm/yyyy field.
import { act, useState } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it } from "vitest";

import { TEXT_TODAY } from "./Calendar";
import { type DateEntry, dateEntry } from "./dateEntry";
import { DateInput, TEXT_NOT_A_DATE, TEXT_PICK_DATE } from "./DateInput";
import { button } from "./dom.test-support";
import { Dialog } from "./Dialog";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let root: Root;
let host: HTMLElement;

beforeEach(() => {
  host = document.createElement("div");
  document.body.append(host);
  root = createRoot(host);
});
afterEach(async () => {
  await act(async () => root.unmount());
  host.remove();
});

const key = (k: string, shiftKey = false) =>
  act(async () => {
    document.activeElement?.dispatchEvent(new KeyboardEvent("keydown", { key: k, shiftKey, bubbles: true }));
  });

function Harness({ closable = true }: { closable?: boolean }) {
  const [open, setOpen] = useState(true);
  return (
    <>
      <button type="button" id="opener">
        Mở
      </button>
      {open && (
        <Dialog label="Hộp thử" onClose={() => setOpen(false)} closable={closable}>
          <input id="first" data-autofocus />
          <button type="button" id="last">
            Lưu
          </button>
        </Dialog>
      )}
    </>
  );
}

describe("Dialog", () => {
  it("takes the focus, keeps Tab inside and closes on Escape, giving the focus back", async () => {
    const opener = document.createElement("button");
    document.body.append(opener);
    opener.focus();
    await act(async () => root.render(<Harness />));
    const dialog = document.querySelector('[role="dialog"]');
    expect(dialog?.getAttribute("aria-label")).toBe("Hộp thử");
    expect(dialog?.getAttribute("aria-modal")).toBe("true");
    expect(document.activeElement?.id).toBe("first");

    document.getElementById("last")?.focus();
    await key("Tab");
    expect(document.activeElement?.id).toBe("first");
    await key("Tab", true);
    expect(document.activeElement?.id).toBe("last");

    await key("Escape");
    expect(document.querySelector('[role="dialog"]')).toBeNull();
    expect(document.activeElement).toBe(opener);
    opener.remove();
  });

  it("stays while its work runs: Escape and the backdrop do nothing", async () => {
    await act(async () => root.render(<Harness closable={false} />));
    await key("Escape");
    await act(async () => (document.querySelector(".modal-backdrop") as HTMLElement).click());
    expect(document.querySelector('[role="dialog"]')).not.toBeNull();
  });

  it("keeps the focus when the control that held it is disabled while its work runs, or taken away", async () => {
    let setBusy: (busy: boolean) => void = () => undefined;
    let setShown: (shown: boolean) => void = () => undefined;
    function Working() {
      const [busy, busyNow] = useState(false);
      const [shown, shownNow] = useState(true);
      setBusy = busyNow;
      setShown = shownNow;
      return (
        <Dialog label="Hộp chạy" onClose={() => undefined} closable={!busy}>
          <button type="button" id="close" disabled={busy}>
            Đóng
          </button>
          {shown && (
            <button type="button" id="send">
              Gửi
            </button>
          )}
          <input id="from" />
        </Dialog>
      );
    }
    await act(async () => root.render(<Working />));
    expect(document.activeElement?.id).toBe("close");
    await act(async () => setBusy(true));
    await act(async () => new Promise((r) => setTimeout(r, 0)));
    expect(document.activeElement?.id).toBe("send");
    await act(async () => setShown(false));
    await act(async () => new Promise((r) => setTimeout(r, 0)));
    expect(document.activeElement?.id).toBe("from");
  });

  it("closes on a click on the backdrop itself, not inside", async () => {
    await act(async () => root.render(<Harness />));
    await act(async () => (document.querySelector(".modal") as HTMLElement).click());
    expect(document.querySelector('[role="dialog"]')).not.toBeNull();
    await act(async () => (document.querySelector(".modal-backdrop") as HTMLElement).click());
    expect(document.querySelector('[role="dialog"]')).toBeNull();
  });
});

describe("DateInput", () => {
  function type(input: HTMLInputElement, text: string) {
    const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!;
    setter.call(input, text);
    input.dispatchEvent(new Event("input", { bubbles: true }));
  }

  it("shows dd/mm/yyyy, reports YYYY-MM-DD, and keeps what the user typed", async () => {
    const reported: string[] = [];
    function Field() {
      const [value, setValue] = useState(dateEntry("2026-12-17"));
      return (
        <DateInput
          value={value}
          ariaLabel="Từ ngày"
          onChange={(v) => {
            reported.push(v.iso);
            setValue(v);
          }}
        />
      );
    }
    await act(async () => root.render(<Field />));
    const input = host.querySelector('input[type="text"]') as HTMLInputElement;
    expect(input.value).toBe("17/12/2026");

    await act(async () => type(input, "1/2/202"));
    expect(input.value).toBe("1/2/202");
    expect(input.getAttribute("aria-invalid")).toBe("true");
    await act(async () => type(input, "1/2/2027"));
    expect(reported).toEqual(["", "2027-02-01"]);
    expect(input.getAttribute("aria-invalid")).toBeNull();
    await act(async () => input.dispatchEvent(new FocusEvent("blur")));
  });

  it("takes a new value from outside", async () => {
    function Field({ value }: { value: string }) {
      return <DateInput value={dateEntry(value)} onChange={() => undefined} />;
    }
    await act(async () => root.render(<Field value="2024-01-01" />));
    await act(async () => root.render(<Field value="2024-03-31" />));
    expect((host.querySelector('input[type="text"]') as HTMLInputElement).value).toBe("31/03/2024");
  });

  it("opens its calendar: month and year lists, days outside the bounds disabled, Hôm nay, Escape closes only it", async () => {
    const reported: string[] = [];
    let dialogOpen = true;
    function Field() {
      const [value, setValue] = useState(dateEntry("2025-03-10"));
      return (
        <Dialog label="Hộp" onClose={() => (dialogOpen = false)}>
          <DateInput
            value={value}
            ariaLabel="Đến ngày"
            min="2025-03-05"
            max="2025-04-20"
            onChange={(v) => {
              reported.push(v.iso);
              setValue(v);
            }}
          />
        </Dialog>
      );
    }
    await act(async () => root.render(<Field />));
    const input = host.querySelector('input[type="text"]') as HTMLInputElement;
    const pick = host.querySelector(`button[aria-label="${TEXT_PICK_DATE}"]`) as HTMLButtonElement;
    await act(async () => pick.click());
    const calendar = () => host.querySelector(".calendar") as HTMLElement | null;
    expect(calendar()).not.toBeNull();
    const day = (label: string) => calendar()!.querySelector(`button[aria-label="${label}"]`) as HTMLButtonElement;
    expect(day("04/03/2025").disabled).toBe(true);
    expect(day("05/03/2025").disabled).toBe(false);
    const [month, year] = [...calendar()!.querySelectorAll("select")] as HTMLSelectElement[];
    expect(month.value).toBe("2");
    expect([...year.options].map((o) => o.value)).toEqual(["2025"]);
    await act(async () => {
      month.value = "3";
      month.dispatchEvent(new Event("change", { bubbles: true }));
    });
    expect(day("21/04/2025").disabled).toBe(true);
    await act(async () => day("20/04/2025").click());
    expect(calendar()).toBeNull();
    expect(input.value).toBe("20/04/2025");
    expect(reported).toEqual(["2025-04-20"]);

    await act(async () => pick.click());
    expect(button(TEXT_TODAY, calendar()!).disabled).toBe(true);
    await act(async () => {
      input.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true }));
    });
    expect(calendar()).toBeNull();
    expect(dialogOpen).toBe(true);
  });

  it("refuses a day outside its bounds as it refuses a text that is no day: it reports none and says why", async () => {
    const reported: string[] = [];
    await act(async () =>
      root.render(
        <DateInput value={dateEntry("2025-03-10")} min="2025-03-01" max="2025-03-31" onChange={(v) => reported.push(v.iso)} />,
      ),
    );
    const input = host.querySelector('input[type="text"]') as HTMLInputElement;
    await act(async () => type(input, "01/04/2025"));
    expect(reported).toEqual([""]);
    expect(input.getAttribute("aria-invalid")).toBe("true");
    expect(host.querySelector(".date-input-reason")?.textContent).toBe("Chọn ngày từ 01/03/2025 đến 31/03/2025");
    await act(async () => type(input, "1/4"));
    expect(host.querySelector(".date-input-reason")?.textContent).toBe(TEXT_NOT_A_DATE);
    await act(async () => type(input, "31/03/2025"));
    // Each new reason is a report of its own: the form always holds the reason the field shows.
    expect(reported).toEqual(["", "", "2025-03-31"]);
    expect(host.querySelector(".date-input-reason")).toBeNull();
  });

  it.each([
    ["a year of no book, typed in full", "01/12/1026", "Năm 1026 nằm ngoài sổ sách: chỉ nhận năm từ 1900 đến 2099", ""],
    ["the year before the first", "31/12/1899", "Năm 1899 nằm ngoài sổ sách: chỉ nhận năm từ 1900 đến 2099", ""],
    ["the year after the last, as digits", "01012100", "Năm 2100 nằm ngoài sổ sách: chỉ nhận năm từ 1900 đến 2099", ""],
    ["the first year", "01/01/1900", null, "1900-01-01"],
    ["the last year", "31/12/2099", null, "2099-12-31"],
  ])("takes only years the books hold: %s", async (_name, text, reason, iso) => {
    const reported: DateEntry[] = [];
    await act(async () => root.render(<DateInput value={dateEntry("2025-03-10")} onChange={(v) => reported.push(v)} />));
    const input = host.querySelector('input[type="text"]') as HTMLInputElement;
    await act(async () => type(input, text));
    expect(reported.at(-1)?.iso).toBe(iso);
    expect(reported.at(-1)?.problem).toBe(reason ?? "");
    expect(host.querySelector(".date-input-reason")?.textContent ?? null).toBe(reason);
    expect(input.getAttribute("aria-invalid")).toBe(reason ? "true" : null);
  });

  // A form learns from the entry what the field shows: the day, none (blank), or why the text is none.
  it("reports why its text is no day, a blank as none without a reason, and holds typed text to bounds that move", async () => {
    const reported: DateEntry[] = [];
    let setMin: (v: string) => void = () => undefined;
    function Field() {
      const [value, setValue] = useState(dateEntry("2025-03-10"));
      const [min, setMinState] = useState("2025-03-01");
      setMin = setMinState;
      return (
        <DateInput
          value={value}
          min={min}
          onChange={(v) => {
            reported.push(v);
            setValue(v);
          }}
        />
      );
    }
    await act(async () => root.render(<Field />));
    const input = host.querySelector('input[type="text"]') as HTMLInputElement;
    await act(async () => type(input, "32/12/2026"));
    await act(async () => type(input, ""));
    await act(async () => type(input, "05/03/2025"));
    expect(reported).toEqual([
      { iso: "", problem: TEXT_NOT_A_DATE, text: "32/12/2026" },
      { iso: "", problem: "" },
      { iso: "2025-03-05", problem: "" },
    ]);
    // The other field of the period moved this one's bound past the day typed: the field says so and the form knows.
    await act(async () => setMin("2025-03-06"));
    expect(reported.at(-1)).toEqual({ iso: "", problem: "Chọn ngày từ 06/03/2025 trở đi", text: "05/03/2025" });
    expect(host.querySelector(".date-input-reason")?.textContent).toBe("Chọn ngày từ 06/03/2025 trở đi");
    await act(async () => setMin("2025-03-01"));
    expect(reported.at(-1)).toEqual({ iso: "2025-03-05", problem: "" });
  });

  it("shows a reset from outside over a text that was no day, and a kept entry's typed text again", async () => {
    function Field({ value }: { value: DateEntry }) {
      const [own, setOwn] = useState(value);
      const [last, setLast] = useState(value);
      if (value !== last) {
        setLast(value);
        setOwn(value);
      }
      return <DateInput value={own} onChange={setOwn} />;
    }
    await act(async () => root.render(<Field value={dateEntry("2025-03-10")} />));
    const input = () => host.querySelector('input[type="text"]') as HTMLInputElement;
    await act(async () => type(input(), "31/02/2025"));
    await act(async () => root.render(<Field value={dateEntry("")} />));
    expect(input().value).toBe("");
    expect(host.querySelector(".date-input-reason")).toBeNull();
    await act(async () => root.unmount());
    root = createRoot(host);
    await act(async () => root.render(<Field value={{ iso: "", problem: TEXT_NOT_A_DATE, text: "31/13/2027" }} />));
    expect(input().value).toBe("31/13/2027");
    expect(host.querySelector(".date-input-reason")?.textContent).toBe(TEXT_NOT_A_DATE);
  });
});
