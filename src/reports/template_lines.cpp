#include "reports/template_lines.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <exception>
#include <iterator>
#include <system_error>
#include <thread>

#include "core/thread.h"
#include "goods_lines/goods_lines.h"
#include "reports/vat_groups.h"

namespace sokara::reports {

namespace {

TemplateItemLine whole_invoice_line(const TemplateInvoice& h) {
  TemplateItemLine line;
  line.invoice = &h;
  line.item_name = kWholeInvoiceItemName;
  line.rate_text = h.thue_suat;
  line.quantity = 1;
  line.unit_price = h.tien_truoc_thue;
  line.amount = h.tien_truoc_thue;
  line.tax_amount = h.tien_thue;
  line.whole_invoice = true;
  return line;
}

TemplateItemLine goods_line(const TemplateInvoice& h, const Json& element, bool discount) {
  using goods_lines::line_number_from_keys;
  using goods_lines::line_text_from_keys;
  TemplateItemLine line;
  line.invoice = &h;
  line.item_name = line_text_from_keys(element, {"ten", "tchat", "ten_hang", "thhdvu"});
  line.unit = line_text_from_keys(element, {"dvtinh", "dvt", "don_vi_tinh"});
  line.rate_text = line_text_from_keys(element, {"ltsuat", "tsuat", "thue_suat"});
  line.quantity = line_number_from_keys(element, {"sluong", "so_luong", "sl"});
  line.unit_price = line_number_from_keys(element, {"dgia", "don_gia", "dg"});
  line.amount = line_number_from_keys(element, {"thtien", "tien", "tgtcthue"});
  line.tax_amount = line_number_from_keys(element, {"tthue", "tien_thue", "thue"});
  if (discount) {
    line.amount = -std::fabs(line.amount);
    line.tax_amount = -std::fabs(line.tax_amount);
  }
  // A line's own tax stands when it has the sign of the line's amount (an adjustment that lowers its original lowers
  // its VAT too), or when the line has no amount to share by.
  const bool own_tax = line.tax_amount != 0 && std::isfinite(line.tax_amount) &&
                       (line.amount == 0 || std::signbit(line.amount) == std::signbit(line.tax_amount));
  if (!own_tax) {
    // A line without its own tax takes its share of the invoice's tax, signed as the invoice's amounts are; a line
    // not subject to VAT or taxed at 0% has none to take, even when the invoice's other lines do.
    line.tax_amount = !is_untaxed_rate(line.rate_text) && h.tien_truoc_thue != 0 && std::isfinite(h.tien_thue)
                          ? h.tien_thue * line.amount / h.tien_truoc_thue
                          : 0;
  }
  return line;
}

// The lines of the invoices in [first, last), in order.
std::vector<TemplateItemLine> lines_of(std::vector<TemplateInvoice>::const_iterator first,
                                       std::vector<TemplateInvoice>::const_iterator last) {
  std::vector<TemplateItemLine> lines;
  lines.reserve(static_cast<std::size_t>(last - first));
  for (; first != last; ++first) {
    const TemplateInvoice& h = *first;
    Result<Json> elements =
        h.detail_json ? goods_lines::read_goods_line_array(*h.detail_json, goods_lines::DetailForms::ObjectOnly)
                      : Result<Json>(Json::array());
    if (!elements || elements->empty()) {
      lines.push_back(whole_invoice_line(h));
      continue;
    }
    const std::size_t before = lines.size();
    for (const Json& element : *elements) {
      // A note is no line of goods; a trade discount lowers the invoice's value.
      const goods_lines::LineKind kind = goods_lines::read_goods_line(element).kind;
      if (kind == goods_lines::LineKind::Note) continue;
      TemplateItemLine line = goods_line(h, element, kind == goods_lines::LineKind::Discount);
      lines.push_back(std::move(line));
    }
    if (lines.size() == before) lines.push_back(whole_invoice_line(h));
  }
  return lines;
}

}  // namespace

TemplateInvoice template_invoice(invoices::HoaDonKemChiTiet&& row) {
  return TemplateInvoice{.id = row.id,
                         .ky_hieu_mau = std::move(row.ky_hieu_mau),
                         .ky_hieu_hd = std::move(row.ky_hieu_hd),
                         .so_hd = std::move(row.so_hd),
                         .ngay_hd = std::move(row.ngay_hd),
                         .mst_nguoi_ban = std::move(row.mst_nguoi_ban),
                         .ten_nguoi_ban = std::move(row.ten_nguoi_ban),
                         .dia_chi_nguoi_ban = std::move(row.dia_chi_nguoi_ban),
                         .mst_nguoi_mua = std::move(row.mst_nguoi_mua),
                         .ten_nguoi_mua = std::move(row.ten_nguoi_mua),
                         .dia_chi_nguoi_mua = std::move(row.dia_chi_nguoi_mua),
                         .tien_truoc_thue = row.tien_truoc_thue,
                         .thue_suat = std::move(row.thue_suat),
                         .tien_thue = row.tien_thue,
                         .dong_tien = std::move(row.dong_tien),
                         .ty_gia = row.ty_gia,
                         .hinh_thuc_tt = std::move(row.hinh_thuc_tt),
                         .trang_thai = std::move(row.trang_thai),
                         .ket_qua_kiem_tra = std::move(row.ket_qua_kiem_tra),
                         .detail_json = std::move(row.detail_json)};
}

std::vector<TemplateItemLine> invoice_lines_from_detail(const std::vector<TemplateInvoice>& invoices) {
  // Reading the goods-line JSON is nearly all the work, and an invoice's lines depend on that invoice alone: a long
  // list is read in parts on threads of their own, and the parts are joined in order.
  constexpr std::size_t kInvoicesPerPart = 2000;
  constexpr std::size_t kMaxParts = 4;
  const std::size_t parts = std::clamp<std::size_t>(invoices.size() / kInvoicesPerPart, 1, kMaxParts);
  std::vector<std::vector<TemplateItemLine>> part_lines(parts);
  std::vector<std::exception_ptr> thrown(parts);
  const auto read_part = [&](std::size_t part) {
    try {
      const std::size_t first = invoices.size() * part / parts;
      const std::size_t last = invoices.size() * (part + 1) / parts;
      part_lines[part] = lines_of(invoices.begin() + static_cast<std::ptrdiff_t>(first),
                                  invoices.begin() + static_cast<std::ptrdiff_t>(last));
    } catch (...) {
      thrown[part] = std::current_exception();
    }
  };
  std::vector<std::thread> threads;
  for (std::size_t part = 1; part < parts; ++part) {
    // Without a thread to be had, the part is read here instead.
    try {
      threads.push_back(start_thread("sokara-lines", [&read_part, part] { read_part(part); }));
    } catch (const std::system_error&) {
      read_part(part);
    }
  }
  read_part(0);
  for (std::thread& t : threads) t.join();
  for (const std::exception_ptr& e : thrown) {
    if (e) std::rethrow_exception(e);
  }
  if (parts == 1) return std::move(part_lines.front());
  std::size_t total = 0;
  for (const auto& lines : part_lines) total += lines.size();
  std::vector<TemplateItemLine> lines;
  lines.reserve(total);
  for (auto& part : part_lines) {
    lines.insert(lines.end(), std::make_move_iterator(part.begin()), std::make_move_iterator(part.end()));
  }
  return lines;
}

}  // namespace sokara::reports
