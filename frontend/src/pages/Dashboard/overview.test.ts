import { describe, expect, it } from "vitest";

import type { HoSoThueDienTu } from "../../ipc/commands.generated";
import { cashForecast, dossierProgress, forecastRises, healthLabel, healthNote, netTax, readStats } from "./overview";

describe("statistics", () => {
  it("reads missing numbers as 0 and the net tax may be negative", () => {
    const s = readStats({ tong_hoa_don: 3, thue_dau_ra: 100, thue_dau_vao: 250, thue_phai_nop: 999 });
    expect(s.ban_ra).toBe(0);
    expect(netTax(s)).toBe(-150);
  });
});

const dossier = (code: string, steps: string | null, status: string | null = null): HoSoThueDienTu => ({
  id: 0, mst_cty: "1", ma_ho_so: code, ten_tthc: "Tờ khai 01/GTGT", to_khai: null, ky_tinh_thue: null,
  loai_to_khai: null, lan_nop_bo_sung: null, lan_nop: null, co_quan_tiep_nhan: null, ngay_nop: null,
  trang_thai: status, ho_so_dinh_kem: null, chi_tiet_json: null, tien_trinh_json: steps, file_path: null, synced_at: "",
});

describe("dossier progress", () => {
  it("counts dossiers with steps, lists the first six, and falls back to the procedure name", () => {
    const rows = [
      dossier("bad", "not json"),
      dossier("blank", '["  "]'),
      ...Array.from({ length: 7 }, (_, i) => dossier(`d${i}`, '["1. Tiếp nhận: đã nhận", "Duyệt – xong"]', i === 0 ? "Đã chấp nhận" : null)),
    ];
    const p = dossierProgress(rows);
    expect(p.withSteps).toBe(7);
    expect(p.list.map((d) => d.ma_ho_so)).toEqual(["d0", "d1", "d2", "d3", "d4", "d5"]);
    expect(p.list[0]).toEqual({ ma_ho_so: "d0", count: 2, title: "Duyệt", body: "xong", status: "Đã chấp nhận" });
    expect(p.list[1].status).toBe("Tờ khai 01/GTGT");
  });
});

describe("director radar", () => {
  it("forecasts seven points from available money and receivables", () => {
    const p = cashForecast(100, 50);
    expect(p.map((x) => x.label)).toEqual(["Hôm nay", "+5 ngày", "+10 ngày", "+15 ngày", "+20 ngày", "+25 ngày", "+30 ngày"]);
    expect(p.map((x) => Math.round(x.value * 100) / 100)).toEqual([100, 95, 102, 108, 110, 117, 120]);
    expect(forecastRises(p)).toBe(true);
    expect(forecastRises(cashForecast(100, 0))).toBe(false);
  });

  it("names the verdict and reassures only under a good one", () => {
    expect(healthLabel("NGUY_HIEM")).toBe("🚨 Báo Động Đỏ");
    expect(healthLabel("LA")).toBe("LA");
    expect(healthLabel("")).toBe("Đang rà soát");
    expect(healthNote("ON_DINH")).toBe("Thanh khoản an toàn, dòng tiền ổn định");
    expect(healthNote("NGUY_HIEM")).not.toContain("an toàn,");
  });
});
