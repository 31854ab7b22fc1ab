// @vitest-environment happy-dom
// The stock dialogs over a back end in memory when their read fails: the negative-stock review never gives its
// all-clear, the smart journal never says nothing is left to post, the stock card never says the item had no
// movement; each says in red what failed, with "Thử lại", and shows the answer once it comes. The average-cost run
// says its failure inside its dialog, never in a browser alert.
import { act, type ReactNode } from "react";
import { beforeEach, describe, expect, it, vi } from "vitest";

vi.mock("../../ipc/index", async () => (await import("../../shared/fakeBackend.test-support")).fakeIpcModule());

import { button, click, settle, useMountedRoot } from "../../shared/dom.test-support";
import { backend, fail, ok } from "../../shared/fakeBackend.test-support";
import { TEXT_RETRY } from "../../shared/listKit";
import { AverageCostDialog, TEXT_RUN_POST } from "./AverageCostDialog";
import { NegativeStockDialog, TEXT_ALL_CLEAR, TEXT_SCAN_FAILED } from "./NegativeStockDialog";
import { SmartJournalDialog, TEXT_PREVIEW_FAILED } from "./SmartJournalDialog";
import { StockCardDialog, TEXT_CARD_FAILED } from "./StockCardDialog";

const MST = "0101234567";
const mounted = useMountedRoot();
const text = () => document.body.textContent ?? "";
const failure = () => document.querySelector(".list-failure") as HTMLElement | null;

beforeEach(() => backend.reset());

async function show(dialog: ReactNode) {
  await act(async () => mounted.root.render(dialog));
  await settle();
}

describe("a stock dialog whose read fails", () => {
  it.each([
    {
      name: "the negative-stock review",
      command: "ke_toan_check_xuat_am_kho",
      dialog: <NegativeStockDialog mst={MST} onClose={() => undefined} />,
      failed: TEXT_SCAN_FAILED,
      nothing: TEXT_ALL_CLEAR,
    },
    {
      name: "the smart journal",
      command: "ke_toan_preview_auto_journal",
      dialog: <SmartJournalDialog mst={MST} onClose={() => undefined} onSuccess={() => undefined} />,
      failed: TEXT_PREVIEW_FAILED,
      nothing: "Không tìm thấy hóa đơn nào cần hạch toán",
    },
    {
      name: "the stock card",
      command: "ke_toan_the_kho",
      dialog: <StockCardDialog mst={MST} maVt="VT01" onClose={() => undefined} />,
      failed: TEXT_CARD_FAILED,
      nothing: "Chưa có dữ liệu phát sinh cho mặt hàng này.",
    },
  ])("$name says so with Thử lại, never that there is nothing", async ({ command, dialog, failed, nothing }) => {
    backend.set(command, () => fail("Cơ sở dữ liệu đang bận"));
    await show(dialog);
    expect(failure()?.textContent).toContain(`${failed}: Cơ sở dữ liệu đang bận`);
    expect(failure()?.getAttribute("role")).toBe("alert");
    expect(text()).not.toContain(nothing);

    backend.set(command, () => ok(command === "ke_toan_the_kho" ? null : []));
    await click(button(TEXT_RETRY, failure()!));
    expect(failure()).toBeNull();
    expect(text()).toContain(nothing);
  });
});

describe("the average-cost dialog", () => {
  it.each([
    { name: "a refusal", reply: () => fail("Kỳ kế toán đã khóa — không thể ghi chứng từ"), text: "Kỳ kế toán đã khóa — không thể ghi chứng từ" },
    { name: "a failure without words", reply: () => fail(""), text: "Có lỗi khi tính giá vốn" },
    {
      name: "a rejection",
      reply: () => {
        throw "Mất kết nối tới máy chủ";
      },
      text: "Mất kết nối tới máy chủ",
    },
  ])("says $name inside the dialog in red, never in a browser alert, until the next run", async ({ reply, text: said }) => {
    const alert = vi.spyOn(window, "alert").mockImplementation(() => undefined);
    const reports: string[] = [];
    backend.set("ke_toan_tinh_gia_xuat_kho_binh_quan", reply);
    await show(<AverageCostDialog mst={MST} onClose={() => undefined} onSuccess={(t) => reports.push(t)} />);
    await click(button(TEXT_RUN_POST));
    const notice = document.querySelector('[role="dialog"] .notice') as HTMLElement;
    expect(notice.textContent).toBe(said);
    expect(notice.classList.contains("notice-error")).toBe(true);
    expect(alert).not.toHaveBeenCalled();
    expect(reports).toEqual([]);

    backend.set("ke_toan_tinh_gia_xuat_kho_binh_quan", () => ok([]));
    await click(button(TEXT_RUN_POST));
    expect(document.querySelector('[role="dialog"] .notice')).toBeNull();
    expect(reports).toHaveLength(1);
    alert.mockRestore();
  });
});
