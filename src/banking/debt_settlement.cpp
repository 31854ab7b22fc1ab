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

Result<std::map<int64_t, InvoiceDebt>> open_debts(db::Connection& conn, const std::string& mst,
                                                  const std::string& tai_khoan,
                                                  const std::vector<ReconciliationInvoice>& invoices,
                                                  const std::vector<ReconciliationInvoice>& uncounted,
                                                  const std::string& den_ngay) {
  const bool receivable = tai_khoan == kReceivableAccount;
  const books::SettlingSide settles = receivable ? books::SettlingSide::Credit : books::SettlingSide::Debit;
  const books::SettlingSide raises = receivable ? books::SettlingSide::Debit : books::SettlingSide::Credit;
  const auto partner_of = [&](const ReconciliationInvoice& h) {
    return partner_key(receivable ? h.mst_nguoi_mua : h.mst_nguoi_ban);
  };
  std::map<int64_t, std::string> partner_of_invoice;
  for (const auto* list : {&invoices, &uncounted}) {
    for (const ReconciliationInvoice& h : *list) partner_of_invoice.emplace(h.id, partner_of(h));
  }

  // What each partner paid: its own lines, and the lines linked to one of its invoices that name no partner.
  auto lines = books::settling_lines(conn, mst, tai_khoan, settles, den_ngay);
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
  auto raised = books::raised_by_invoice(conn, mst, tai_khoan, raises, den_ngay);
  if (!raised) return raised.err();
  std::map<int64_t, double> booked;
  for (const books::RaisedDebt& r : *raised) booked.emplace(r.hoa_don_id, r.so_tien);

  std::map<int64_t, InvoiceDebt> out;
  std::map<std::string, double> credited;  // what adjustments lowered, by partner
  std::vector<const ReconciliationInvoice*> oldest_first;
  oldest_first.reserve(invoices.size() + uncounted.size());
  for (const auto* list : {&invoices, &uncounted}) {
    for (const ReconciliationInvoice& h : *list) {
      const auto in_books = booked.find(h.id);
      const double owed = in_books != booked.end() ? in_books->second : list == &invoices ? h.tong_tien : 0.0;
      out[h.id].owed = owed;
      oldest_first.push_back(&h);
      if (owed < 0) credited[partner_of(h)] -= owed;
    }
  }
  std::stable_sort(oldest_first.begin(), oldest_first.end(), [](const auto* a, const auto* b) {
    return std::tie(a->ngay_hd, a->id) < std::tie(b->ngay_hd, b->id);
  });
  std::map<std::string, double> left;  // payments and credits not yet taken, by partner
  for (const auto& [partner, amount] : paid) left[partner] += amount;
  for (const auto& [partner, amount] : credited) left[partner] += amount;
  for (const ReconciliationInvoice* h : oldest_first) {
    InvoiceDebt& debt = out[h->id];
    if (debt.owed <= 0) continue;
    double& available = left[partner_of(*h)];
    const double settled = std::clamp(available, 0.0, debt.owed);
    available -= settled;
    debt.con_lai = debt.owed - settled;
  }
  // What the adjustments lowered and no invoice took: payments are taken first, so what is left is credit up to what
  // was credited, kept by the latest adjustments.
  for (auto& [partner, amount] : credited) amount = std::clamp(left[partner], 0.0, amount);
  for (auto it = oldest_first.rbegin(); it != oldest_first.rend(); ++it) {
    InvoiceDebt& debt = out[(*it)->id];
    if (!(debt.owed < 0)) continue;
    double& credit = credited[partner_of(**it)];
    const double kept = std::min(credit, -debt.owed);
    credit -= kept;
    debt.con_lai = -kept;
  }
  return out;
}

}  // namespace sokara::banking
