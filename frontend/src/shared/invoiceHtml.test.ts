// @vitest-environment happy-dom
import { describe, expect, it } from "vitest";

import embedded from "../../public/invoice-template/invoice.html?raw";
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

const PLACEHOLDERS = [
  "BACKGROUND_URL", "SIGN_CHECK_URL", "MA_CQT", "MAU_SO", "KY_HIEU", "SO_HOA_DON", "NGAY_LAP", "TEN_NGUOI_BAN",
  "MST_NGUOI_BAN", "DIA_CHI_NGUOI_BAN", "TEN_NGUOI_MUA", "MST_NGUOI_MUA", "DIA_CHI_NGUOI_MUA", "HINH_THUC_TT",
  "ITEM_ROWS", "TAX_ROWS", "TIEN_TRUOC_THUE", "TIEN_THUE", "TONG_TIEN", "TIEN_BANG_CHU",
];

function parse(html: string): Document {
  return new DOMParser().parseFromString(html, "text/html");
}
const texts = (doc: Document, selector: string) => [...doc.querySelectorAll(selector)].map((e) => e.textContent?.trim());
const squeeze = (s: string | null | undefined) => (s ?? "").replace(/\s+/g, " ").trim();

// The embedded template as the view fills it: every placeholder known and filled, the goods table's ten columns, the
// tax summary and totals, the signature box, and outside texts shown literally wherever they land.
describe("embedded invoice template", () => {
  const seller = { ...row, ten_nguoi_ban: `Công ty "A" & B <img src=x onerror=alert(1)>` };

  it("names exactly the placeholders the view fills, and has no script", () => {
    const names = new Set([...embedded.matchAll(/\{\{([A-Z_]+)\}\}/g)].map((m) => m[1]));
    expect([...names].sort()).toEqual([...PLACEHOLDERS].sort());
    const doc = parse(embedded);
    expect(doc.title).toBe("Hóa Đơn Điện Tử");
    expect(doc.querySelectorAll("script")).toHaveLength(0);
    expect(doc.querySelectorAll("style")).toHaveLength(1);
  });

  it("fills every placeholder: goods, tax summary, totals and signature", () => {
    const detail = {
      ntao: "2025-03-04T08:00:00",
      mccqt: "M1-25-ABC",
      tgtttbchu: "Một triệu ba trăm nghìn đồng",
      hdhhdvu: [
        { ten: "Gạo", dvtinh: "kg", sluong: 10, dgia: 10000, thtien: 100000, tsuat: "8%", tgtthue: 8000 },
        { ten: "Bàn", dvtinh: "cái", sluong: 1, dgia: 1000000, thtien: 1000000, ltsuat: "10%", tgtthue: 100000 },
        { stt: 7, ten: "Muối", thtien: 200000, tsuat: "8%", thue: 16000 },
      ],
    };
    const html = fillInvoiceTemplate(embedded, seller, detail, origin);
    expect(html).not.toContain("{{");
    const doc = parse(html);

    const goods = doc.querySelector("table.goods")!;
    expect(texts(goods as unknown as Document, "thead th")).toEqual([
      "STT", "Tính chất", "Loại hàng hoá đặc trưng", "Tên hàng hóa, dịch vụ", "Đơn vị tính", "Số lượng", "Đơn giá",
      "Chiết khấu", "Thuế suất", "Thành tiền chưa có thuế GTGT",
    ]);
    const goodsRows = [...goods.querySelectorAll("tbody tr")].map((tr) => [...tr.children].map((td) => td.textContent));
    expect(goodsRows).toEqual([
      ["1", "Hàng hóa, dịch vụ", "", "Gạo", "kg", "10", "10.000", "0", "8%", "100.000"],
      ["2", "Hàng hóa, dịch vụ", "", "Bàn", "cái", "1", "1.000.000", "0", "10%", "1.000.000"],
      ["7", "Hàng hóa, dịch vụ", "", "Muối", "", "", "0", "0", "8%", "200.000"],
    ]);

    const summary = doc.querySelector("table.tax-summary")!;
    expect(texts(summary as unknown as Document, "thead th")).toEqual(["Thuế suất", "Tổng tiền chưa thuế", "Tổng tiền thuế"]);
    expect([...summary.querySelectorAll("tbody tr")].map((tr) => [...tr.children].map((td) => td.textContent))).toEqual([
      ["8%", "300.000", "24.000"],
      ["10%", "1.000.000", "100.000"],
    ]);

    const totals = [...doc.querySelectorAll("table.totals tr")].map((tr) => [...tr.children].map((td) => squeeze(td.textContent)));
    expect(totals).toEqual([
      ["Tổng tiền chưa thuế(Tổng cộng thành tiền chưa có thuế)", "1.000.000"],
      ["Tổng tiền thuế (Tổng cộng tiền thuế)", "100.000"],
      ["Tổng tiền phí", "0"],
      ["Tổng tiền chiết khấu thương mại", "0"],
      ["Tổng tiền thanh toán bằng số", "1.100.000"],
      ["Tổng tiền thanh toán bằng chữ", "Một triệu ba trăm nghìn đồng"],
    ]);

    const body = squeeze(doc.body.textContent);
    expect(body).toContain("HOÁ ĐƠN GIÁ TRỊ GIA TĂNG Ngày 04 tháng 03 năm 2025 MCCQT: M1-25-ABC");
    expect(body).toContain("Mẫu số: 1 Ký hiệu: C25TAA Số: 123");
    expect(body).toContain("Hình thức thanh toán: TM/CK");
    expect(body).toContain("NGƯỜI MUA HÀNG (Chữ ký số (nếu có)) NGƯỜI BÁN HÀNG (Chữ ký điện tử, chữ ký số)");
    expect(body).toContain("(Cần kiểm tra, đối chiếu khi lập, nhận hóa đơn)");

    const sign = doc.querySelector(".sign-box")!;
    expect([...sign.querySelectorAll("div")].map((d) => d.textContent)).toEqual([
      "Signature Valid",
      `Ký bởi\u00a0CN=${seller.ten_nguoi_ban}, UID=MST:0101234567`,
      "Ký ngày:\u00a0Ngày 04 tháng 03 năm 2025",
    ]);
    expect(sign.querySelector("img")!.getAttribute("src")).toBe(`${origin}/invoice-template/assets/sign-check.jpg`);
    expect(html).toContain(`url("${origin}/invoice-template/assets/viewinvoice-bg.jpg")`);
    // The seller's name shows as written, in both places, and makes no element of its own.
    expect(doc.querySelectorAll("img")).toHaveLength(1);
    expect(body).toContain(`Tên người bán: ${seller.ten_nguoi_ban}`);
  });

  it("without goods lines: one explanatory row across the ten columns and one tax row from the invoice", () => {
    const doc = parse(fillInvoiceTemplate(embedded, row, { hdhhdvu: null }, origin));
    const cells = doc.querySelectorAll("table.goods tbody td");
    expect(cells).toHaveLength(1);
    expect(cells[0].getAttribute("colspan")).toBe("10");
    expect(cells[0].textContent).toBe(TEXT_NO_ITEMS);
    expect([...doc.querySelectorAll("table.tax-summary tbody td")].map((td) => td.textContent)).toEqual([
      "10%", "1.000.000", "100.000",
    ]);
    expect(squeeze(doc.body.textContent)).toContain("HOÁ ĐƠN GIÁ TRỊ GIA TĂNG — MCCQT: Tên người bán:");
  });
});
