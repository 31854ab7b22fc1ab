import { describe, expect, it } from "vitest";

import type { HoaDon } from "../../ipc/commands.generated";
import { buildWorkbook, sheetDate } from "./sheetData";

const hd = (i: number): HoaDon =>
  ({ id: i, loai_hd: "1", so_hd: String(i), ngay_hd: "2025-03-05", tien_truoc_thue: 1000, ty_gia: null, ten_nguoi_mua: null }) as HoaDon;

describe("the sheet view's workbook", () => {
  it.each([
    [3, 50],
    [60, 62],
  ])("with %i invoices it has %i rows", (n, rows) => {
    const wb = buildWorkbook("ban_ra", Array.from({ length: n }, (_, i) => hd(i + 1)));
    expect(wb.sheets["hoa-don-sheet"].rowCount).toBe(rows);
  });

  it("writes codes, labels, typed values and the shading of every other invoice", () => {
    const wb = buildWorkbook("mua_vao", [hd(1), hd(2)]);
    const sheet = wb.sheets["hoa-don-sheet"];
    expect(wb.name).toBe("HOA_DON_MUA_VAO");
    expect(sheet.columnCount).toBe(24);
    expect(sheet.cellData[0][13]).toEqual({ v: "HDM_TIEN_TRUOC_THUE", t: 1, s: "head" });
    expect(sheet.cellData[1][5].v).toBe("Ngày hóa đơn");
    expect(sheet.cellData[2][1].v).toBe("GTGT"); // the type's label, not its stored code
    expect(sheet.cellData[2][0]).toEqual({ v: 1, t: 2, s: "shade" });
    expect(sheet.cellData[2][5].v).toBe("05/03/2025");
    expect(sheet.cellData[2][11]).toEqual({ v: "", t: 1, s: "shade" });
    expect(sheet.cellData[2][18]).toEqual({ v: 0, t: 2, s: "shade" });
    expect(sheet.cellData[3][0].s).toBeUndefined();
  });

  it("reads dates only when they start YYYY-MM-DD", () => {
    expect(sheetDate("2025-03-05T10:00:00")).toBe("05/03/2025");
    expect(sheetDate("05/03/2025")).toBe("05/03/2025");
    expect(sheetDate(null)).toBe("");
  });
});
