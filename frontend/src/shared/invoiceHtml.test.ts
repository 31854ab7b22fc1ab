import { describe, expect, it } from "vitest";

import { buildInvoiceHtml, escapeHtml, fillInvoiceTemplate, longDateHtml, taxSummary, TEXT_NO_ITEMS, type InvoiceRow } from "./invoiceHtml";

const row: InvoiceRow = {
  ky_hieu_mau: "1",
  ky_hieu_hd: "C25TAA",
  so_hd: "123",
  ten_nguoi_ban: "Công ty A & B <Việt>",
  mst_nguoi_ban: "0101234567",
  ten_nguoi_mua: null,
  mst_nguoi_mua: "0309876543",
  tien_truoc_thue: 1000000,
  thue_suat: "10%",
  tien_thue: 100000,
  tong_tien: 1100000,
  hinh_thuc_tt: "TM/CK",
};
const origin = "http://127.0.0.1:1234";
const template =
  "<p>{{TEN_NGUOI_BAN}}|{{HINH_THUC_TT}}|{{NGAY_LAP}}|{{TONG_TIEN}}|{{UNKNOWN_NAME}}|{{SIGN_CHECK_URL}}</p>" +
  "<table><tbody>{{ITEM_ROWS}}</tbody></table><table><tbody>{{TAX_ROWS}}</tbody></table>";

describe("invoice document", () => {
  it("escapes, formats and falls back to the row when the detail is missing", () => {
    const html = fillInvoiceTemplate(template, row, null, origin);
    expect(html).toContain("Công ty A &amp; B &lt;Việt&gt;|TM/CK|—|1.100.000||http://127.0.0.1:1234/invoice-template/assets/sign-check.jpg");
    expect(html).toContain(TEXT_NO_ITEMS);
    expect(taxSummary(row, null)).toEqual([{ rate: "10%", before: 1000000, tax: 100000 }]);
  });

  it("groups tax rows by rate in order of first occurrence, with an unrated line under Khác", () => {
    const detail = {
      ntao: "2025-03-04T08:00:00",
      hdhhdvu: [
        { ten: "A", thtien: 100, tsuat: "8%", tgtthue: 8 },
        { ten: "B", thtien: 200, ltsuat: "10%", thue: 20 },
        { ten: "C", thtien: 300, tsuat: "8%", tgtthue: 24 },
        { ten: "D", thtien: 50 },
      ],
    };
    expect(taxSummary({ ...row, thue_suat: "" }, detail)).toEqual([
      { rate: "8%", before: 400, tax: 32 },
      { rate: "10%", before: 200, tax: 20 },
      { rate: "Khác", before: 50, tax: 0 },
    ]);
    const html = fillInvoiceTemplate(template, row, { ...detail, thtttoan: "CK" }, origin);
    expect(html).toContain("|CK|Ngày 04 tháng 03 năm 2025|");
  });

  it("builds a complete built-in document", () => {
    const html = buildInvoiceHtml(row, { tgtttbso: 1234567.6, hdhhdvu: "not a list" }, origin);
    expect(html).toContain("<title>Hóa đơn 123</title>");
    expect(html).toContain("1.234.568 đ");
    expect(html).toContain(TEXT_NO_ITEMS);
    expect(html).not.toContain("<Việt>");
  });

  it("formats long dates and escapes quotes", () => {
    expect(longDateHtml("")).toBe("—");
    expect(longDateHtml("hôm qua <b>")).toBe("hôm qua &lt;b&gt;");
    expect(escapeHtml(`"'`)).toBe("&quot;&#039;");
  });
});
