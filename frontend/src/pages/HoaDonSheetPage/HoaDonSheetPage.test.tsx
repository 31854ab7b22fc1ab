// @vitest-environment happy-dom
// The sheet view over a back end in memory (the spreadsheet component itself stays out): the rows it keeps, its
// failures, and "Xuất Excel" saving where the user chose.
import { act } from "react";
import { beforeEach, describe, expect, it, vi } from "vitest";

vi.mock("../../ipc/index", async () => (await import("../../shared/fakeBackend.test-support")).fakeIpcModule());
vi.mock("./univerSheet", () => ({ mountWorkbook: () => () => {} }));

import type { HoaDon } from "../../ipc/commands.generated";
import { settle, useMountedRoot } from "../../shared/dom.test-support";
import { backend, fail, ok } from "../../shared/fakeBackend.test-support";
import HoaDonSheetPage from "./HoaDonSheetPage";
import { S } from "./texts";

const mounted = useMountedRoot();
// The type as the portal's invoices store it: its code ("1" is a VAT invoice).
const FILTERS = { chieu: "mua_vao", tuNgay: "2025-03-01", denNgay: "2025-03-31", loaiHd: "1" };
const hd = (id: number, over: Partial<HoaDon> = {}) => ({ id, chieu: "mua_vao", loai_hd: "1", so_hd: String(id), ...over });

async function mount(mst = "0101234567") {
  await act(async () => mounted.root.render(<HoaDonSheetPage activeMST={mst} filters={FILTERS} onBack={() => {}} />));
  await settle();
}
const text = () => mounted.host.textContent ?? "";
const exportButton = () => [...mounted.host.querySelectorAll("button")].find((b) => b.textContent?.includes(S.export)) as HTMLButtonElement;

beforeEach(() => {
  backend.reset();
});

describe("the sheet view", () => {
  it("keeps only the rows of the direction and type, and names the window", async () => {
    backend.set("lay_hoa_don", () => ok([hd(1), hd(2, { chieu: "ban_ra" }), hd(3, { loai_hd: "2" })]));
    await mount();
    expect(text()).toContain(S.title("mua_vao"));
    expect(text()).toContain("01/03/2025 → 31/03/2025 · Loại GTGT · 1 dòng");
    expect(backend.called("lay_hoa_don")[0]).toEqual({
      params: { mst: "0101234567", loai: "mua_vao", tu_ngay: "2025-03-01", den_ngay: "2025-03-31", loai_hd: "1" },
    });
  });

  it.each([
    ["no company", "", () => ok([]), S.noCompany],
    ["a reply without success", "0101234567", () => fail("Hỏng CSDL"), "Hỏng CSDL"],
    ["a reply without success or text", "0101234567", () => fail(""), S.loadFailed],
    ["no rows", "0101234567", () => ok([]), S.emptyHint],
  ])("%s", async (_name, mst, reply, expected) => {
    backend.set("lay_hoa_don", reply);
    await mount(mst);
    expect(text()).toContain(expected);
    // A read that failed counts no rows.
    if (expected !== S.emptyHint) expect(text()).not.toMatch(/\d+ dòng/);
  });

  it.each([
    ["a reply without success", () => fail(""), S.exportFailed],
    ["a rejected call", () => Promise.reject("mất kết nối"), S.exportFailed],
    ["a success", () => ok({ rows: 1 }), S.exported("/home/kt/Tải về")],
  ])("Xuất Excel: %s", async (_name, reply, expected) => {
    backend.set("lay_hoa_don", () => ok([hd(1)]));
    backend.set("plugin:dialog|save", () => "/home/kt/Tải về/hoa_don_mua_vao_2025-03-01_2025-03-31.xlsx");
    backend.set("export_excel", reply);
    await mount();
    await act(async () => exportButton().click());
    await settle();
    expect(text()).toContain(expected);
    // A failed export says so in red until it is closed.
    const failedNotice = mounted.host.querySelector('.sheet-hint[role="alert"]');
    expect(failedNotice !== null).toBe(expected === S.exportFailed);
    const save = backend.called("plugin:dialog|save")[0].options as Record<string, unknown>;
    expect(save.defaultPath).toBe("hoa_don_mua_vao_2025-03-01_2025-03-31.xlsx");
    expect(backend.called("export_excel")[0].duongDanLuu).toBe("/home/kt/Tải về/hoa_don_mua_vao_2025-03-01_2025-03-31.xlsx");
  });
});
