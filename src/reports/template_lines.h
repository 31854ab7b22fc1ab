// The goods lines of a template workbook: every sheet of it works on lines, not invoices. Each invoice gives the
// lines of its goods-line JSON, or, when those are missing, one line made from its totals.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "invoices/records.h"

namespace sokara::reports {

inline constexpr const char* kWholeInvoiceItemName = "Theo tổng hóa đơn (chưa có chi tiết hàng hóa)";

// What the sheets show of an invoice: the columns some sheet prints, named as the invoice's, and its goods-line JSON
// until its lines are read. An export holds every invoice of its period at once, so it keeps no more of each.
struct TemplateInvoice {
  std::optional<int64_t> id;
  std::string ky_hieu_mau;
  std::string ky_hieu_hd;
  std::string so_hd;
  std::optional<std::string> ngay_hd;
  std::string mst_nguoi_ban;
  std::string ten_nguoi_ban;
  std::optional<std::string> dia_chi_nguoi_ban;
  std::optional<std::string> mst_nguoi_mua;
  std::optional<std::string> ten_nguoi_mua;
  std::optional<std::string> dia_chi_nguoi_mua;
  double tien_truoc_thue = 0;
  std::string thue_suat;
  double tien_thue = 0;
  std::string dong_tien;
  std::optional<double> ty_gia;
  std::optional<std::string> hinh_thuc_tt;
  std::string trang_thai;
  std::optional<std::string> ket_qua_kiem_tra;
  std::optional<std::string> detail_json;
};

// The invoice's columns that the sheets show, moved out of `row`.
TemplateInvoice template_invoice(invoices::HoaDonKemChiTiet&& row);

// One goods line of the export, with its invoice (which the caller keeps alive while the lines are used).
struct TemplateItemLine {
  const TemplateInvoice* invoice = nullptr;
  std::string item_name;
  std::string unit;
  std::string rate_text;  // as written on the line: 8%, 8, 0.08, KCT ...
  double quantity = 0;
  double unit_price = 0;
  double amount = 0;  // before tax
  double tax_amount = 0;
  bool whole_invoice = false;  // made from the invoice's totals, its goods lines missing
};

// What the VAT of one goods line is worked out from: its amount, its rate in percent (none when neither the line nor
// its invoice names one) and the VAT the line gives itself (none when it gives none that can stand).
struct LineVatBasis {
  double amount = 0;
  std::optional<double> percent;
  std::optional<double> own_vat;
};

// The VAT an invoice lists for one of its rates (its "thttltsuat"), the rate in percent.
struct ListedRateVat {
  double percent = 0;
  double vat = 0;
};

// The VAT of each line of one invoice, in whole đồng, adding up to the invoice's own VAT `invoice_vat` (rounded to
// whole đồng). Each line first gets the VAT it gives itself, else its amount at its own rate (amount × percent ÷
// 100), rounded half away from zero, so a lowering adjustment carries exactly minus what its original did. Then:
// - when the invoice lists its VAT by rate (`listed`, a rate listed twice counting once with both) and the listed
//   VATs add up to its VAT, each rate above 0 that has lines gets its listed VAT: a rounding difference (at most half
//   a đồng for each of its lines and once more) to its line with the largest amount (by absolute value, the first of
//   them on a tie; a line at the rate before one that gives its own VAT), a larger one in proportion to its lines'
//   VAT, else to their amounts;
// - what the invoice's VAT still differs from the lines' sum by then goes:
//   - when the lines miss part of the invoice's value (their amounts are a đồng or more from `invoice_amount`), or
//     some line has an amount but no rate, to that part and to those lines in proportion to their amounts: the lines
//     at a rate keep their VAT at it, and the part missing is shown on no line;
//   - when it is a rounding difference (at most half a đồng for each line bearing VAT and for each of its rates):
//     where the invoice rounded each rate's VAT once over that rate's lines, each rate's own difference to that
//     rate's largest line; otherwise all of it to the largest line bearing VAT;
//   - any larger difference (an adjustment of the VAT alone) in proportion to the lines' VAT, else to their amounts,
//     over the lines that may bear VAT (not those at 0% or not subject to it; when none may, it stays unplaced).
// Every share is whole; a VAT that is not a finite number places nothing. Pure.
std::vector<double> vat_of_lines(const std::vector<LineVatBasis>& lines, double invoice_amount, double invoice_vat,
                                 const std::vector<ListedRateVat>& listed = {});

// The lines of `invoices`, invoice by invoice and within an invoice in the order of its goods lines. The goods lines
// are the elements of the array under "hdhhdvu" of the invoice's `detail_json` object (read as written: names under
// "ten", "tchat", "ten_hang", "thhdvu"; units "dvtinh", "dvt", "don_vi_tinh"; rates "ltsuat", "tsuat", "thue_suat";
// quantities "sluong", "so_luong", "sl"; prices "dgia", "don_gia", "dg"; amounts "thtien", "tien", "tgtcthue"; taxes
// "tthue", "tien_thue", "thue"). A note line (tchat 4) makes no line; a trade discount (tchat 3) makes a line of
// minus its amount and tax, as it lowers the invoice's value. A line's own tax stands when it is not 0 and has the
// sign of the line's amount (or the line has no amount); the lines' VAT is vat_of_lines of their amounts, their rates
// (a line without one at its invoice's `thue_suat`) and the taxes that stand, against the invoice's `tien_truoc_thue`,
// `tien_thue` and the VAT by rate its object lists under "thttltsuat" ({"tsuat", "tthue"}). An invoice all of whose
// lines are notes, or any other `detail_json` (absent, not JSON, not such an object, an empty array) gives the
// whole-invoice line: kWholeInvoiceItemName, the invoice's rate, quantity 1, its amount as price and amount, its tax.
// Never fails. A long list is read in parts on a few threads at once.
std::vector<TemplateItemLine> invoice_lines_from_detail(const std::vector<TemplateInvoice>& invoices);

}  // namespace sokara::reports
