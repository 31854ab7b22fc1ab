// The printable document of one invoice: the embedded template filled with the invoice row and the portal's detail,
// or, when the template cannot be fetched, a built-in document of the same content. The detail is the tax portal's
// own invoice object, read here once and defensively (any key may be missing). Every text that goes into the
// document is HTML-escaped.
import type { HoaDon } from "../ipc/commands.generated";
import { formatLongDateVN, formatMoney } from "./format";

export type InvoiceRow = Pick<
  HoaDon,
  | "ky_hieu_mau"
  | "ky_hieu_hd"
  | "so_hd"
  | "ten_nguoi_ban"
  | "mst_nguoi_ban"
  | "ten_nguoi_mua"
  | "mst_nguoi_mua"
  | "tien_truoc_thue"
  | "thue_suat"
  | "tien_thue"
  | "tong_tien"
  | "hinh_thuc_tt"
>;
export type InvoiceDetail = Record<string, unknown>;

/** The detail of a reply as the documents read it: the portal's object, or none when it is anything else. */
export function invoiceDetail(value: unknown): InvoiceDetail | null {
  return value !== null && typeof value === "object" && !Array.isArray(value) ? (value as InvoiceDetail) : null;
}

export const TEXT_NO_ITEMS = "Không có chi tiết hàng hóa; số tiền lấy từ thông tin hóa đơn.";
export const TEMPLATE_PATH = "/invoice-template/invoice.html";

export function escapeHtml(value: unknown): string {
  return String(value ?? "")
    .replace(/&/g, "&amp;")
    .replace(/</g, "&lt;")
    .replace(/>/g, "&gt;")
    .replace(/"/g, "&quot;")
    .replace(/'/g, "&#039;");
}

/** "Ngày DD tháng MM năm YYYY"; "—" for an empty value; an unreadable value unchanged (escaped). */
export function longDateHtml(value: unknown): string {
  const text = value === null || value === undefined ? "" : String(value);
  if (text.trim() === "") return "—";
  return escapeHtml(formatLongDateVN(text) || text);
}

const present = (v: unknown): boolean => v !== undefined && v !== null;
const text = (v: unknown): string => (present(v) ? String(v) : "");
/** The first value that is not an empty text, as text; "" when none. */
const firstText = (...values: unknown[]): string => {
  for (const v of values) if (text(v).trim() !== "") return text(v);
  return "";
};
const amount = (v: unknown): number => {
  const n = typeof v === "number" ? v : typeof v === "string" && v.trim() !== "" ? Number(v) : NaN;
  return Number.isFinite(n) ? n : 0;
};
/** The detail key when present, else the row's field, else 0. */
const amountOf = (detail: InvoiceDetail, key: string, fallback: unknown): number =>
  amount(present(detail[key]) ? detail[key] : fallback);

function lines(detail: InvoiceDetail): Record<string, unknown>[] {
  const list = detail.hdhhdvu;
  return Array.isArray(list) ? list.map((l) => (l && typeof l === "object" ? (l as Record<string, unknown>) : {})) : [];
}

const rateOf = (line: Record<string, unknown>, hd: InvoiceRow): string => firstText(line.ltsuat, line.tsuat, hd.thue_suat);

/** The values both documents show, already escaped or formatted. */
function values(hd: InvoiceRow, detail: InvoiceDetail | null) {
  const d = detail ?? {};
  return {
    MA_CQT: escapeHtml(firstText(d.mccqt, d.ma_cqt)),
    MAU_SO: escapeHtml(firstText(d.khmshdon, hd.ky_hieu_mau)),
    KY_HIEU: escapeHtml(firstText(d.khhdon, hd.ky_hieu_hd)),
    SO_HOA_DON: escapeHtml(firstText(d.shdon, hd.so_hd)),
    NGAY_LAP: longDateHtml(d.ntao),
    TEN_NGUOI_BAN: escapeHtml(firstText(d.nbten, hd.ten_nguoi_ban)),
    MST_NGUOI_BAN: escapeHtml(firstText(d.nbmst, hd.mst_nguoi_ban)),
    DIA_CHI_NGUOI_BAN: escapeHtml(firstText(d.nbdchi)),
    TEN_NGUOI_MUA: escapeHtml(firstText(d.nmten, hd.ten_nguoi_mua)),
    MST_NGUOI_MUA: escapeHtml(firstText(d.nmmst, hd.mst_nguoi_mua)),
    DIA_CHI_NGUOI_MUA: escapeHtml(firstText(d.nmdchi)),
    HINH_THUC_TT: escapeHtml(firstText(d.thtttoan, hd.hinh_thuc_tt)),
    TIEN_TRUOC_THUE: formatMoney(amountOf(d, "tgtcthue", hd.tien_truoc_thue)),
    TIEN_THUE: formatMoney(amountOf(d, "tgtthue", hd.tien_thue)),
    TONG_TIEN: formatMoney(amountOf(d, "tgtttbso", hd.tong_tien)),
    TIEN_BANG_CHU: escapeHtml(firstText(d.tgtttbchu)),
  };
}

/** The tax summary: one row per rate, in the order each rate first occurs. */
export function taxSummary(hd: InvoiceRow, detail: InvoiceDetail | null): { rate: string; before: number; tax: number }[] {
  const items = lines(detail ?? {});
  if (items.length === 0) {
    const d = detail ?? {};
    return [{ rate: text(hd.thue_suat), before: amountOf(d, "tgtcthue", hd.tien_truoc_thue), tax: amountOf(d, "tgtthue", hd.tien_thue) }];
  }
  const groups = new Map<string, { rate: string; before: number; tax: number }>();
  for (const line of items) {
    const rate = rateOf(line, hd) || "Khác";
    const g = groups.get(rate) ?? { rate, before: 0, tax: 0 };
    g.before += amount(line.thtien);
    g.tax += amount(present(line.tgtthue) ? line.tgtthue : line.thue);
    groups.set(rate, g);
  }
  return [...groups.values()];
}

function itemRows(hd: InvoiceRow, detail: InvoiceDetail | null): string {
  const items = lines(detail ?? {});
  if (items.length === 0) return `<tr><td colspan="10" style="text-align:center">${TEXT_NO_ITEMS}</td></tr>`;
  return items
    .map((line, i) => {
      const cells = [
        `<td style="text-align:center">${escapeHtml(firstText(line.stt) || i + 1)}</td>`,
        "<td>Hàng hóa, dịch vụ</td>",
        "<td></td>",
        `<td>${escapeHtml(firstText(line.ten) || "—")}</td>`,
        `<td style="text-align:center">${escapeHtml(firstText(line.dvtinh))}</td>`,
        `<td style="text-align:right">${escapeHtml(firstText(line.sluong))}</td>`,
        `<td style="text-align:right">${formatMoney(amount(line.dgia))}</td>`,
        '<td style="text-align:right">0</td>',
        `<td style="text-align:center">${escapeHtml(rateOf(line, hd))}</td>`,
        `<td style="text-align:right">${formatMoney(amount(line.thtien))}</td>`,
      ];
      return `<tr>${cells.join("")}</tr>`;
    })
    .join("\n");
}

function taxRows(hd: InvoiceRow, detail: InvoiceDetail | null): string {
  return taxSummary(hd, detail)
    .map(
      (g) =>
        `<tr><td style="text-align:center">${escapeHtml(g.rate)}</td><td style="text-align:right">${formatMoney(g.before)}</td>` +
        `<td style="text-align:right">${formatMoney(g.tax)}</td></tr>`,
    )
    .join("\n");
}

/** The template with every "{{NAME}}" replaced; a name without a value becomes empty. */
export function fillInvoiceTemplate(template: string, hd: InvoiceRow, detail: InvoiceDetail | null, origin: string): string {
  const table: Record<string, string> = {
    ...values(hd, detail),
    BACKGROUND_URL: escapeHtml(`${origin}/invoice-template/assets/viewinvoice-bg.jpg`),
    SIGN_CHECK_URL: escapeHtml(`${origin}/invoice-template/assets/sign-check.jpg`),
    ITEM_ROWS: itemRows(hd, detail),
    TAX_ROWS: taxRows(hd, detail),
  };
  return template.replace(/\{\{([A-Z_]+)\}\}/g, (_all, name: string) => table[name] ?? "");
}

/** The document built without the template. */
export function buildInvoiceHtml(hd: InvoiceRow, detail: InvoiceDetail | null, origin: string): string {
  const v = values(hd, detail);
  const items = lines(detail ?? {});
  const body =
    items.length === 0
      ? `<tr><td colspan="7" style="text-align:center">${TEXT_NO_ITEMS}</td></tr>`
      : items
          .map(
            (line, i) =>
              `<tr><td class="c">${escapeHtml(firstText(line.stt) || i + 1)}</td><td>${escapeHtml(firstText(line.ten) || "—")}</td>` +
              `<td class="c">${escapeHtml(firstText(line.dvtinh))}</td><td class="r">${escapeHtml(firstText(line.sluong))}</td>` +
              `<td class="r">${formatMoney(amount(line.dgia))}</td><td class="r">${formatMoney(amount(line.thtien))}</td>` +
              `<td class="c">${escapeHtml(rateOf(line, hd))}</td></tr>`,
          )
          .join("\n");
  return `<!doctype html>
<html lang="vi"><head><meta charset="UTF-8" /><title>Hóa đơn ${escapeHtml(hd.so_hd)}</title>
<style>
@page { size: A4; margin: 12mm; }
body { margin: 0; font: 13px Arial, sans-serif; color: #111; }
.frame { border: 2px double #915715; padding: 18px; min-height: 273mm; box-sizing: border-box; }
.top { display: flex; justify-content: space-between; }
.cqt { color: #6b7280; font-size: 11px; }
h1 { font-size: 22px; text-align: center; margin: 12px 0 4px; }
.date { text-align: center; font-style: italic; }
hr { border: 0; border-top: 1px solid #d6c3a5; margin: 10px 0; }
table.items { width: 100%; border-collapse: collapse; margin-top: 10px; }
table.items th, table.items td { border: 1px solid #b9a17e; padding: 4px 6px; }
table.items th { background: #f4eadc; text-align: center; }
.c { text-align: center; } .r { text-align: right; white-space: nowrap; }
.totals { width: 48%; margin: 10px 0 0 auto; }
.totals div { display: flex; justify-content: space-between; padding: 2px 0; }
.totals .grand { font-weight: bold; font-size: 15px; }
.signs { display: flex; justify-content: space-around; margin-top: 24px; text-align: center; }
@media print { .frame { border: 0; padding: 0; min-height: 0; } }
</style></head>
<body><div class="frame">
<div class="top"><div class="cqt">Mã CQT: ${v.MA_CQT}</div>
<div><div><b>Mẫu số:</b> ${v.MAU_SO}</div><div><b>Ký hiệu:</b> ${v.KY_HIEU}</div><div><b>Số:</b> ${v.SO_HOA_DON}</div></div></div>
<h1>HÓA ĐƠN GIÁ TRỊ GIA TĂNG</h1><div class="date">${v.NGAY_LAP}</div><hr />
<div><b>Tên người bán:</b> ${v.TEN_NGUOI_BAN}</div><div><b>Mã số thuế:</b> ${v.MST_NGUOI_BAN}</div><div><b>Địa chỉ:</b> ${v.DIA_CHI_NGUOI_BAN}</div><hr />
<div><b>Tên người mua:</b> ${v.TEN_NGUOI_MUA}</div><div><b>Mã số thuế:</b> ${v.MST_NGUOI_MUA}</div><div><b>Địa chỉ:</b> ${v.DIA_CHI_NGUOI_MUA}</div>
<table class="items"><thead><tr><th>STT</th><th>Tên hàng hóa, dịch vụ</th><th>ĐVT</th><th>SL</th><th>Đơn giá</th><th>Thành tiền</th><th>Thuế suất</th></tr></thead>
<tbody>
${body}
</tbody></table>
<div class="totals"><div><span>Cộng tiền hàng:</span><span>${v.TIEN_TRUOC_THUE} đ</span></div>
<div><span>Tiền thuế GTGT:</span><span>${v.TIEN_THUE} đ</span></div>
<div class="grand"><span>Tổng cộng tiền thanh toán:</span><span>${v.TONG_TIEN} đ</span></div>
<div><span>Số tiền viết bằng chữ:</span><span>${v.TIEN_BANG_CHU}</span></div></div>
<div class="signs"><div><b>Người mua hàng</b><div><i>(Ký, ghi rõ họ tên)</i></div></div>
<div><b>Người bán hàng</b><div><i>(Ký, ghi rõ họ tên)</i></div><img src="${escapeHtml(`${origin}/invoice-assets/sign-check.jpg`)}" width="72" height="72" alt="Dấu xác thực chữ ký" /></div></div>
</div></body></html>`;
}
