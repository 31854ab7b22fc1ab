// @vitest-environment happy-dom
// The overview over a back end in memory: a read that fails is said in red with "Thử lại" and never shows as a zero,
// in the accountant's overview and in the director's radar; "Thử lại" reads again and shows the figures.
import { act } from "react";
import { beforeEach, describe, expect, it, vi } from "vitest";

vi.mock("../../ipc/index", async () => (await import("../../shared/fakeBackend.test-support")).fakeIpcModule());

import type { RadarCeo } from "../../ipc/commands.generated";
import { button, click, settle, useMountedRoot } from "../../shared/dom.test-support";
import { backend, fail, ok } from "../../shared/fakeBackend.test-support";
import { EMPTY_CELL, TEXT_RETRY } from "../../shared/listKit";
import Dashboard from "./Dashboard";
import { C, T } from "./texts";

const MST = "0101234567";
const mounted = useMountedRoot();

async function mount(mode: "ceo" | "accountant") {
  localStorage.setItem("skr_view_mode", mode);
  await act(async () => mounted.root.render(<Dashboard activeMST={MST} onOpenTaxPortal={() => undefined} />));
  await settle();
}
const failure = () => document.querySelector(".list-failure") as HTMLElement | null;
const text = () => mounted.host.textContent ?? "";

const radar: RadarCeo = {
  ten_cty: "Công ty Alpha",
  mst_cty: MST,
  thoi_diem_tinh: "2025-03-20 08:00:00",
  tien_kha_dung: 626_995_200,
  tien_ngan_hang: 600_000_000,
  tien_mat: 26_995_200,
  khoan_phai_thu: 0,
  runway_so_ngay: 45,
  burn_rate_ngay: 1_000_000,
  loi_nhuan_thang_nay: 5_000_000,
  doanh_thu_thang_nay: 10_000_000,
  chi_phi_thang_nay: 5_000_000,
  danh_gia_suc_khoe: "ON_DINH",
  loi_khuyen_ceo: null,
  top_no_phai_thu: [],
} as unknown as RadarCeo;

beforeEach(() => {
  localStorage.clear();
  backend.reset();
  backend.set("health_check", () => ok({ status: "ok" }));
  backend.set("report_frontend_crash", () => null);
  backend.set("thue_dien_tu_lay_danh_sach", () => ok([]));
});

describe("the accountant's overview", () => {
  it("shows a failed statistics read in red with Thử lại and no figure, then the figures after Thử lại", async () => {
    backend.set("thong_ke", () => fail("Không mở được cơ sở dữ liệu"));
    backend.set("thue_dien_tu_lay_danh_sach", () => fail("Bảng hồ sơ không đọc được"));
    await mount("accountant");
    const notices = [...document.querySelectorAll(".list-failure")].map((n) => n.querySelector("span")?.textContent);
    expect(notices).toEqual([`${T.statsFailed}: Không mở được cơ sở dữ liệu`, `${T.dossiersFailed}: Bảng hồ sơ không đọc được`]);
    expect(document.querySelector('[data-figure="tong_hoa_don"]')?.textContent).toBe(EMPTY_CELL);
    expect(text()).not.toMatch(/\b0 bán ra/);
    expect(text()).not.toContain(T.noDossiers);

    backend.set("thong_ke", () => ok({ tong_hoa_don: 12, ban_ra: 7, mua_vao: 5, thue_dau_ra: 3_000_000, thue_dau_vao: 1_000_000 }));
    await click(button(TEXT_RETRY, failure()!));
    expect(document.querySelector('[data-figure="tong_hoa_don"]')?.textContent).toBe("12");
    expect(text()).toContain(T.sales(7));
  });
});

describe("the director's radar", () => {
  it("never shows 0 đ nor the all-clear on debtors for a radar it could not read; Thử lại shows the radar", async () => {
    backend.set("ceo_lay_du_lieu_radar", () => fail("Không đọc được số dư ngân hàng"));
    await mount("ceo");
    expect(failure()?.textContent).toContain(`${C.radarFailed}: Không đọc được số dư ngân hàng`);
    expect(text()).not.toContain("0 đ");
    expect(text()).not.toContain(C.noDebtors);
    expect(button(C.sendDigest).disabled).toBe(true);
    expect(text()).toContain(`Cập nhật lúc ${C.notUpdated}`);
    expect(text()).not.toContain(C.justNow);

    backend.set("ceo_lay_du_lieu_radar", () => ok(radar));
    await click(button(TEXT_RETRY, failure()!));
    expect(failure()).toBeNull();
    expect(text()).toContain("626.995.200 đ");
    expect(text()).toContain(C.noDebtors);
  });

  it("says a debt not yet due has days left, never that it is overdue by minus days", async () => {
    const debtor = (ten: string, days: number) => ({ ma_doi_tuong: ten, ten_doi_tuong: ten, so_tien: 50_000_000, so_ngay_qua_han: days });
    backend.set("ceo_lay_du_lieu_radar", () =>
      ok({ ...radar, top_no_phai_thu: [debtor("Quá hạn", 12), debtor("Hôm nay", 0), debtor("Chưa tới", -45)] }),
    );
    await mount("ceo");
    const lines = [...document.querySelectorAll(".ceo-debtors li .muted")].map((el) => el.textContent);
    expect(lines).toEqual(["Quá hạn: ~12 ngày", "Đến hạn hôm nay", "Chưa đến hạn: còn ~45 ngày"]);
    // The stamp of the radar reads dd/mm/yyyy.
    expect(text()).toContain("Cập nhật lúc 20/03/2025 08:00:00");
  });
});
