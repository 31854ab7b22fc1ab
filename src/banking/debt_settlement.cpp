#include "banking/debt_settlement.h"

#include <algorithm>
#include <tuple>
#include <utility>

#include "books/settling_lines.h"

namespace sokara::banking {

namespace {

constexpr std::string_view kReceivableAccount = "131";

// A tax code as partners are told apart: without any white space.
std::string partner_key(std::string_view mst) {
  std::string out;
  out.reserve(mst.size());
  for (const char c : mst) {
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') out.push_back(c);
  }
  return out;
}

}  // namespace

std::string direction_of_account(std::string_view tai_khoan) {
  return tai_khoan == kReceivableAccount ? "ban_ra" : "mua_vao";
}

Result<std::map<int64_t, double>> settled_by_invoice(db::Connection& conn, const std::string& mst,
                                                     const std::string& tai_khoan,
                                                     const std::vector<ReconciliationInvoice>& invoices,
                                                     const std::string& den_ngay) {
  const bool receivable = tai_khoan == kReceivableAccount;
  const auto partner_of = [&](const ReconciliationInvoice& h) {
    return partner_key(receivable ? h.mst_nguoi_mua : h.mst_nguoi_ban);
  };
  std::map<int64_t, std::string> partner_of_invoice;
  for (const ReconciliationInvoice& h : invoices) partner_of_invoice.emplace(h.id, partner_of(h));

  // What each partner paid: its own lines, and the lines linked to one of its invoices that name no partner.
  auto lines = books::settling_lines(conn, mst, tai_khoan,
                                     receivable ? books::SettlingSide::Credit : books::SettlingSide::Debit, den_ngay);
  if (!lines) return lines.err();
  std::map<std::string, double> paid;
  for (const books::SettlingLine& line : *lines) {
    if (line.partner_mst) {
      paid[partner_key(*line.partner_mst)] += line.so_tien;
    } else if (line.hoa_don_id) {
      if (auto it = partner_of_invoice.find(*line.hoa_don_id); it != partner_of_invoice.end()) {
        paid[it->second] += line.so_tien;
      }
    }
  }

  std::vector<const ReconciliationInvoice*> oldest_first;
  oldest_first.reserve(invoices.size());
  for (const ReconciliationInvoice& h : invoices) {
    oldest_first.push_back(&h);
    if (h.tong_tien < 0) paid[partner_of(h)] -= h.tong_tien;
  }
  std::stable_sort(oldest_first.begin(), oldest_first.end(), [](const auto* a, const auto* b) {
    return std::tie(a->ngay_hd, a->id) < std::tie(b->ngay_hd, b->id);
  });
  std::map<int64_t, double> out;
  for (const ReconciliationInvoice* h : oldest_first) {
    double& left = paid[partner_of(*h)];
    const double settled = h->tong_tien > 0 ? std::clamp(left, 0.0, h->tong_tien) : 0.0;
    left -= settled;
    out[h->id] = settled;
  }
  return out;
}

}  // namespace sokara::banking
