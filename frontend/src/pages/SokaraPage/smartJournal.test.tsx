// @vitest-environment happy-dom
// The smart journal over a back end in memory: the accounts a user typed over the proposals stay through a switch of
// direction and a new analysis, and are posted as typed; closing with some not posted asks first (Escape, the close
// button, the backdrop); a posting that fails is said inside the dialog, never in a browser alert, and the dialog
// stays.
import { act } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

vi.mock("../../ipc/index", async () => (await import("../../shared/fakeBackend.test-support")).fakeIpcModule());

import type { PreviewJournalLine } from "../../ipc/commands.generated";
import { button, click, settle, type, useMountedRoot } from "../../shared/dom.test-support";
import { backend, fail, ok } from "../../shared/fakeBackend.test-support";
import { confirmCloseWithEdits, SmartJournalDialog } from "./SmartJournalDialog";

const MST = "0101234567";
const mounted = useMountedRoot();

const line = (hd: number, chieu: "mua_vao" | "ban_ra", tk_no: string, tk_co: string): PreviewJournalLine => ({
  id: `${hd}_0`,
  hd_id: hd,
  so_hd: `HD${hd}`,
  ky_hieu_hd: "C25TAA",
  ngay_hd: "2025-03-05",
  mst_doi_tac: "0309999999",
  ten_doi_tac: chieu === "mua_vao" ? "Nhà cung cấp" : "Khách hàng",
  ten_hang: "Xăng RON95",
  dvt: "Lít",
  so_luong: 10,
  don_gia: 25000,
  tien_hang: 250000,
  tien_thue: 25000,
  thue_suat: "10%",
  tk_no,
  tk_co,
  tk_thue: "1331",
  confidence: "medium",
  match_source: "Quy tắc",
  dien_giai: "Mua xăng",
});
const PROPOSALS = { mua_vao: [line(1, "mua_vao", "1561", "331"), line(2, "mua_vao", "1561", "331")], ban_ra: [line(3, "ban_ra", "131", "511")] };

let closed = 0;
let successes: string[] = [];
async function open() {
  await act(async () =>
    mounted.root.render(<SmartJournalDialog mst={MST} onClose={() => (closed += 1)} onSuccess={(t) => successes.push(t)} />),
  );
  await settle();
}
const debit = (hd: number) => document.querySelector(`input[aria-label="TK Nợ HD${hd}"]`) as HTMLInputElement;
const escape = async () => {
  await act(async () => document.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true })));
  await settle();
};

beforeEach(() => {
  backend.reset();
  closed = 0;
  successes = [];
  backend.set("ke_toan_preview_auto_journal", (args) => ok(PROPOSALS[(args as { chieu: "mua_vao" | "ban_ra" }).chieu]));
});
afterEach(() => vi.restoreAllMocks());

describe("the smart journal", () => {
  it("keeps the accounts typed over a proposal through a switch of direction and a new analysis, and posts them", async () => {
    backend.set("ke_toan_confirm_auto_journal", () => ok({ created_chung_tu: 2, created_but_toan: 2 }));
    await open();
    await type(debit(1), "6421");
    expect(debit(1).className).toContain("high");

    await click(button("Hóa đơn bán ra"));
    expect(debit(3).value).toBe("131");
    await click(button("Hóa đơn mua vào"));
    expect([debit(1).value, debit(1).className.includes("high"), debit(2).value]).toEqual(["6421", true, "1561"]);
    await click(button("Phân tích & Xem trước"));
    expect(debit(1).value).toBe("6421");
    expect(backend.called("ke_toan_preview_auto_journal")).toHaveLength(4);

    await click(button("Ghi sổ kế toán (2)"));
    const posted = backend.called("ke_toan_confirm_auto_journal")[0].params as { lines: PreviewJournalLine[] };
    expect(posted.lines.map((l) => [l.id, l.tk_no, l.confidence])).toEqual([
      ["1_0", "6421", "high"],
      ["2_0", "1561", "medium"],
    ]);
    // Posted: the accounts are learned, so closing asks nothing.
    expect(closed).toBe(1);
    expect(successes).toHaveLength(1);
  });

  it.each([
    { name: "Escape", close: escape },
    { name: "the close button", close: () => click(document.querySelector('.modal button[aria-label="Đóng"]') as HTMLButtonElement) },
    { name: "the backdrop", close: () => click(document.querySelector(".modal-backdrop") as HTMLElement) },
  ])("asks before $name drops the accounts typed, and closes at once when none was typed", async ({ close }) => {
    await open();
    const confirm = vi.spyOn(window, "confirm").mockReturnValueOnce(false).mockReturnValueOnce(true);
    await close();
    expect([confirm.mock.calls.length, closed]).toEqual([0, 1]);
    await type(debit(2), "6422");
    await close();
    expect(confirm.mock.calls).toEqual([[confirmCloseWithEdits(1)]]);
    expect(closed).toBe(1);
    expect(debit(2).value).toBe("6422");
    await close();
    expect(closed).toBe(2);
  });

  it.each([
    { name: "a refusal", reply: () => fail("Kỳ 03/2025 đã khóa sổ"), said: "Kỳ 03/2025 đã khóa sổ" },
    { name: "a failure without words", reply: () => fail(""), said: "Có lỗi khi ghi sổ" },
    {
      name: "a rejection",
      reply: () => {
        throw "Mất kết nối tới máy chủ";
      },
      said: "Mất kết nối tới máy chủ",
    },
  ])("says $name of the posting inside the dialog, never in a browser alert, and stays open", async ({ reply, said }) => {
    const alert = vi.spyOn(window, "alert").mockImplementation(() => undefined);
    backend.set("ke_toan_confirm_auto_journal", reply);
    await open();
    await type(debit(1), "6421");
    await click(button("Ghi sổ kế toán (2)"));
    const notice = document.querySelector(".modal .notice-error") as HTMLElement;
    expect([notice?.textContent, notice?.getAttribute("role")]).toEqual([said, "alert"]);
    expect(alert).not.toHaveBeenCalled();
    expect([closed, successes, debit(1).value]).toEqual([0, [], "6421"]);
    await click(notice.querySelector("button") as HTMLButtonElement);
    expect(document.querySelector(".modal .notice-error")).toBeNull();
  });
});
