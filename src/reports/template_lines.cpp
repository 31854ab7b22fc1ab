#include "reports/template_lines.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <exception>
#include <iterator>
#include <optional>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

#include "core/rounding.h"
#include "core/thread.h"
#include "core/utf8.h"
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

// A goods line as the invoice writes it, and whether the tax it gives stands as its VAT.
struct ReadLine {
  TemplateItemLine line;
  bool own_tax = false;
};

ReadLine goods_line(const TemplateInvoice& h, const goods_lines::LineValues& element, bool discount) {
  using goods_lines::line_number_from_keys;
  using goods_lines::line_text_from_keys;
  using K = goods_lines::LineKey;
  TemplateItemLine line;
  line.invoice = &h;
  line.item_name = line_text_from_keys(element, {K::ten, K::tchat, K::ten_hang, K::thhdvu});
  line.unit = line_text_from_keys(element, {K::dvtinh, K::dvt, K::don_vi_tinh});
  line.rate_text = line_text_from_keys(element, {K::ltsuat, K::tsuat, K::thue_suat});
  line.quantity = line_number_from_keys(element, {K::sluong, K::so_luong, K::sl});
  line.unit_price = line_number_from_keys(element, {K::dgia, K::don_gia, K::dg});
  line.amount = line_number_from_keys(element, {K::thtien, K::tien, K::tgtcthue});
  line.tax_amount = line_number_from_keys(element, {K::tthue, K::tien_thue, K::thue});
  if (discount) {
    line.amount = -std::fabs(line.amount);
    line.tax_amount = -std::fabs(line.tax_amount);
  }
  // A line's own tax stands when it has the sign of the line's amount (an adjustment that lowers its original lowers
  // its VAT too), or when the line has no amount to tax.
  const bool own_tax = line.tax_amount != 0 && std::isfinite(line.tax_amount) &&
                       (line.amount == 0 || std::signbit(line.amount) == std::signbit(line.tax_amount));
  return {std::move(line), own_tax};
}

// The VAT of `amount` at `percent`, in whole đồng. The amount is multiplied by the whole percent before dividing, so
// an amount in whole đồng lands exactly on a half where it is one.
double vat_at(double amount, double percent) { return round_half_away_from_zero(amount * percent / 100); }

// The index of the line of `candidates` with the largest amount by absolute value, the first of them on a tie.
std::size_t largest(const std::vector<LineVatBasis>& lines, const std::vector<std::size_t>& candidates) {
  std::size_t best = candidates.front();
  for (const std::size_t i : candidates) {
    if (std::fabs(lines[i].amount) > std::fabs(lines[best].amount)) best = i;
  }
  return best;
}

// `difference` spread over `targets` in proportion to their VAT, or to their amounts when none has any, in whole đồng.
void add_in_proportion_of_vat(std::vector<double>& vat, double difference, const std::vector<std::size_t>& targets,
                              const std::vector<LineVatBasis>& lines) {
  std::vector<double> weights;
  for (const std::size_t i : targets) weights.push_back(std::fabs(vat[i]));
  if (std::all_of(weights.begin(), weights.end(), [](double w) { return w == 0; })) {
    weights.clear();
    for (const std::size_t i : targets) weights.push_back(std::fabs(lines[i].amount));
  }
  const std::vector<double> shares = goods_lines::spread_in_proportion(difference, weights);
  for (std::size_t k = 0; k < targets.size(); ++k) vat[targets[k]] += shares[k];
}

// The VAT by rate an invoice's object lists ({"tsuat", "tthue"} each); none when an entry names no rate or VAT.
std::vector<ListedRateVat> listed_rates(const std::vector<goods_lines::RateValues>& rates) {
  std::vector<ListedRateVat> out;
  for (const goods_lines::RateValues& entry : rates) {
    const std::optional<double> percent = vat_rate_percent(goods_lines::line_text_of(entry.tsuat).value_or(""));
    const std::optional<double> vat = goods_lines::number_if_given(entry.tthue);
    if (!percent || !vat) return {};
    out.push_back({*percent, *vat});
  }
  return out;
}

// The lines of the invoices in [first, last), in order.
std::vector<TemplateItemLine> lines_of(std::vector<TemplateInvoice>::const_iterator first,
                                       std::vector<TemplateInvoice>::const_iterator last) {
  std::vector<TemplateItemLine> lines;
  lines.reserve(static_cast<std::size_t>(last - first));
  for (; first != last; ++first) {
    const TemplateInvoice& h = *first;
    Result<goods_lines::GoodsValues> read =
        h.detail_json ? goods_lines::read_goods_values(*h.detail_json, goods_lines::DetailForms::ObjectOnly)
                      : Result<goods_lines::GoodsValues>(goods_lines::GoodsValues{});
    if (!read || read->lines.empty()) {
      lines.push_back(whole_invoice_line(h));
      continue;
    }
    const std::size_t before = lines.size();
    std::vector<LineVatBasis> bases;
    for (const goods_lines::LineValues& element : read->lines) {
      // A note is no line of goods; a trade discount lowers the invoice's value.
      const goods_lines::LineKind kind = goods_lines::line_kind(element);
      if (kind == goods_lines::LineKind::Note) continue;
      ReadLine line = goods_line(h, element, kind == goods_lines::LineKind::Discount);
      // A line without a rate of its own is at its invoice's.
      const std::string_view rate = trim_unicode_space(line.line.rate_text).empty()
                                        ? std::string_view(h.thue_suat)
                                        : std::string_view(line.line.rate_text);
      bases.push_back({.amount = line.line.amount,
                       .percent = vat_rate_percent(rate),
                       .own_vat = line.own_tax ? std::optional<double>(line.line.tax_amount) : std::nullopt});
      lines.push_back(std::move(line.line));
    }
    if (lines.size() == before) {
      lines.push_back(whole_invoice_line(h));
      continue;
    }
    const std::vector<double> vat = vat_of_lines(bases, h.tien_truoc_thue, h.tien_thue, listed_rates(read->rates));
    for (std::size_t k = 0; k < vat.size(); ++k) lines[before + k].tax_amount = vat[k];
  }
  return lines;
}

}  // namespace

std::vector<double> vat_of_lines(const std::vector<LineVatBasis>& lines, double invoice_amount, double invoice_vat,
                                 const std::vector<ListedRateVat>& listed) {
  std::vector<double> vat(lines.size(), 0.0);
  std::vector<std::size_t> unrated;   // an amount, and neither a rate nor a VAT of its own
  std::vector<std::size_t> at_rate;   // VAT at a rate above 0
  std::vector<std::size_t> given;     // VAT of its own
  std::vector<std::size_t> may_bear;  // every line but those at 0% or not subject to VAT
  std::vector<double> percents;       // the rates above 0 of at_rate, each once, in order of first use
  double amounts = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const LineVatBasis& line = lines[i];
    amounts += line.amount;
    if (line.own_vat) {
      vat[i] = round_half_away_from_zero(*line.own_vat);
      given.push_back(i);
    } else if (line.percent) {
      vat[i] = vat_at(line.amount, *line.percent);
      if (*line.percent == 0) continue;
      at_rate.push_back(i);
      if (std::find(percents.begin(), percents.end(), *line.percent) == percents.end()) {
        percents.push_back(*line.percent);
      }
    } else if (line.amount != 0) {
      unrated.push_back(i);
    }
    may_bear.push_back(i);
  }
  if (lines.empty() || !std::isfinite(invoice_vat)) return vat;
  const double target = round_half_away_from_zero(invoice_vat);

  // The invoice's own VAT of each rate, when it lists one that adds up to its VAT.
  std::vector<ListedRateVat> by_rate;
  double listed_sum = 0;
  for (const ListedRateVat& entry : listed) {
    if (!std::isfinite(entry.percent) || !std::isfinite(entry.vat)) {
      by_rate.clear();
      listed_sum = NAN;
      break;
    }
    listed_sum += entry.vat;
    const auto same = std::find_if(by_rate.begin(), by_rate.end(),
                                   [&](const ListedRateVat& r) { return r.percent == entry.percent; });
    if (same == by_rate.end()) {
      by_rate.push_back(entry);
    } else {
      same->vat += entry.vat;
    }
  }
  if (!by_rate.empty() && round_half_away_from_zero(listed_sum) == target) {
    for (const ListedRateVat& rate : by_rate) {
      if (rate.percent <= 0) continue;
      std::vector<std::size_t> of_rate, computed, own;
      double lines_vat = 0;
      for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].percent != rate.percent) continue;
        of_rate.push_back(i);
        (lines[i].own_vat ? own : computed).push_back(i);
        lines_vat += vat[i];
      }
      const double difference = round_half_away_from_zero(rate.vat) - lines_vat;
      if (of_rate.empty() || difference == 0) continue;
      if (std::fabs(difference) <= 0.5 * static_cast<double>(of_rate.size() + 1)) {
        vat[largest(lines, computed.empty() ? own : computed)] += difference;
      } else {
        add_in_proportion_of_vat(vat, difference, of_rate, lines);
      }
    }
  }

  double sum = 0;
  for (const double v : vat) sum += v;
  const double difference = target - sum;
  if (difference == 0) return vat;

  // Goods lines that miss part of the invoice's value leave the VAT of that part to it: it counts as one more line
  // without a rate, whose VAT no sheet shows.
  std::vector<double> weights;
  for (const std::size_t i : unrated) weights.push_back(std::fabs(lines[i].amount));
  if (const double missing = invoice_amount - amounts; std::isfinite(missing) && std::fabs(missing) >= 1) {
    weights.push_back(std::fabs(missing));
  }
  if (!weights.empty()) {
    const std::vector<double> shares = goods_lines::spread_in_proportion(difference, weights);
    for (std::size_t k = 0; k < unrated.size(); ++k) vat[unrated[k]] += shares[k];
    return vat;
  }

  const std::size_t taxed = at_rate.size() + given.size();
  if (taxed > 0 && std::fabs(difference) <= 0.5 * static_cast<double>(taxed + percents.size())) {
    // Each rate's VAT rounded once over that rate's lines, less what the lines got one by one.
    std::vector<std::pair<std::size_t, double>> per_rate;
    double rounding = 0;
    for (const double percent : percents) {
      std::vector<std::size_t> of_rate;
      double amount = 0, lines_vat = 0;
      for (const std::size_t i : at_rate) {
        if (*lines[i].percent != percent) continue;
        of_rate.push_back(i);
        amount += lines[i].amount;
        lines_vat += vat[i];
      }
      per_rate.emplace_back(largest(lines, of_rate), vat_at(amount, percent) - lines_vat);
      rounding += per_rate.back().second;
    }
    if (rounding == difference) {
      for (const auto& [i, share] : per_rate) vat[i] += share;
    } else {
      vat[largest(lines, at_rate.empty() ? given : at_rate)] += difference;
    }
    return vat;
  }

  // A larger difference: the invoice's VAT is not its lines' at their rates (an adjustment of the VAT alone). Lines at
  // 0% or not subject to VAT take none of it.
  if (!may_bear.empty()) add_in_proportion_of_vat(vat, difference, may_bear, lines);
  return vat;
}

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
