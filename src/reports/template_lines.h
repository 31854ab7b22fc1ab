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

// The lines of `invoices`, invoice by invoice and within an invoice in the order of its goods lines. The goods lines
// are the elements of the array under "hdhhdvu" of the invoice's `detail_json` object (read as written: names under
// "ten", "tchat", "ten_hang", "thhdvu"; units "dvtinh", "dvt", "don_vi_tinh"; rates "ltsuat", "tsuat", "thue_suat";
// quantities "sluong", "so_luong", "sl"; prices "dgia", "don_gia", "dg"; amounts "thtien", "tien", "tgtcthue"; taxes
// "tthue", "tien_thue", "thue"). A note line (tchat 4) makes no line; a trade discount (tchat 3) makes a line of
// minus its amount and tax, as it lowers the invoice's value. A line's own tax stands when it is not 0 and has the
// sign of the line's amount (or the line has no amount); any other is the line's share of the invoice's tax by
// amount, `tien_thue` × amount ÷ `tien_truoc_thue` (0 when the invoice's amount is 0), so an adjusting invoice that
// lowers its original gives its lines their part of its negative VAT; a line whose rate is KCT or reads as 0 takes
// no share and keeps 0. An invoice all of whose lines are notes, or any
// other `detail_json` (absent, not JSON, not such an object, an empty array) gives the whole-invoice line:
// kWholeInvoiceItemName, the invoice's rate, quantity 1, its amount as price and amount, its tax. Never fails. A long
// list is read in parts on a few threads at once.
std::vector<TemplateItemLine> invoice_lines_from_detail(const std::vector<TemplateInvoice>& invoices);

}  // namespace sokara::reports
