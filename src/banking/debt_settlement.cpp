#include "banking/debt_settlement.h"

#include <algorithm>
#include <tuple>
#include <utility>

#include "books/settling_lines.h"

namespace sokara::banking {

namespace {

constexpr std::string_view kReceivableAccount = "131";

// One debt to settle: an invoice or another debt, in the order payments take them.
struct Debt {
  const std::string* ngay;
  int kind;  // 0 an invoice, 1 another debt: an invoice goes first on its day
  int64_t id;
  double owed;
  double* con_lai;
  const std::string* partner;
};

}  // namespace

std::string partner_key(std::string_view mst) {
  std::string out;
  out.reserve(mst.size());
  for (const char c : mst) {
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') out.push_back(c);
  }
  return out;
}

std::string direction_of_account(std::string_view tai_khoan) {
  return tai_khoan == kReceivableAccount ? "ban_ra" : "mua_vao";
}

Result<OpenDebts> open_debts(db::Connection& conn, const std::string& mst, const std::string& tai_khoan,
                             const std::vector<ReconciliationInvoice>& invoices,
                             const std::vector<ReconciliationInvoice>& uncounted, const std::string& den_ngay) {
  const bool receivable = tai_khoan == kReceivableAccount;
  const books::SettlingSide settles = receivable ? books::SettlingSide::Credit : books::SettlingSide::Debit;
  const books::SettlingSide raises = receivable ? books::SettlingSide::Debit : books::SettlingSide::Credit;
  const auto partner_of = [&](const ReconciliationInvoice& h) {
    return partner_key(receivable ? h.mst_nguoi_mua : h.mst_nguoi_ban);
  };
  std::map<int64_t, std::string> partner_of_invoice;
  std::map<std::string, std::string> names;  // by partner: its name on its first invoice, else on its row
  for (const auto* list : {&invoices, &uncounted}) {
    for (const ReconciliationInvoice& h : *list) {
      partner_of_invoice.emplace(h.id, partner_of(h));
      names.emplace(partner_of(h), receivable ? h.ten_nguoi_mua : h.ten_nguoi_ban);
    }
  }

  // What each partner paid: its own lines, and the lines linked to one of its invoices that name no partner.
  auto lines = books::settling_lines(conn, mst, tai_khoan, settles, den_ngay);
  if (!lines) return lines.err();
  std::map<std::string, double> left;  // payments and credits not yet taken, by partner
  for (const books::SettlingLine& line : *lines) {
    if (line.partner_mst) {
      const std::string partner = partner_key(*line.partner_mst);
      left[partner] += line.so_tien;
      names.emplace(partner, line.partner_ten.value_or(""));
    } else if (line.hoa_don_id) {
      if (auto it = partner_of_invoice.find(*line.hoa_don_id); it != partner_of_invoice.end()) {
        left[it->second] += line.so_tien;
      }
    }
  }
  auto raised = books::raised_by_invoice(conn, mst, tai_khoan, raises, den_ngay);
  if (!raised) return raised.err();
  std::map<int64_t, double> booked;
  for (const books::RaisedDebt& r : *raised) booked.emplace(r.hoa_don_id, r.so_tien);

  OpenDebts out;
  // What a partner's account is raised by outside the invoices: each voucher's lines naming it, linked to none of
  // them. One that lowers the account (below 0) is taken as a payment.
  auto raising = books::settling_lines(conn, mst, tai_khoan, raises, den_ngay);
  if (!raising) return raising.err();
  for (const books::SettlingLine& line : *raising) {
    if (line.hoa_don_id && partner_of_invoice.contains(*line.hoa_don_id)) continue;  // the invoice's own
    if (!line.partner_mst) continue;
    const std::string partner = partner_key(*line.partner_mst);
    names.emplace(partner, line.partner_ten.value_or(""));
    if (!out.others.empty() && out.others.back().partner == partner && out.others.back().so_ct == line.so_ct &&
        out.others.back().ngay_ct == line.ngay_ct) {
      out.others.back().owed += line.so_tien;
    } else {
      out.others.push_back(OtherDebt{partner, "", line.so_ct, line.ngay_ct, line.so_tien, 0});
    }
  }

  std::map<std::string, double> credited;  // what adjustments lowered, by partner
  std::vector<Debt> oldest_first;
  oldest_first.reserve(invoices.size() + uncounted.size() + out.others.size());
  for (const auto* list : {&invoices, &uncounted}) {
    for (const ReconciliationInvoice& h : *list) {
      const auto in_books = booked.find(h.id);
      const double owed = in_books != booked.end() ? in_books->second : list == &invoices ? h.tong_tien : 0.0;
      InvoiceDebt& debt = out.invoices[h.id];
      debt.owed = owed;
      debt.con_lai = owed;
      oldest_first.push_back(Debt{&h.ngay_hd, 0, h.id, owed, &debt.con_lai, &partner_of_invoice.at(h.id)});
      if (owed < 0) credited[partner_of(h)] -= owed;
    }
  }
  for (size_t i = 0; i < out.others.size(); ++i) {
    OtherDebt& other = out.others[i];
    other.partner_ten = names[other.partner];
    other.con_lai = other.owed;
    if (other.owed < 0) {
      left[other.partner] -= other.owed;
      other.con_lai = 0;
      continue;
    }
    oldest_first.push_back(
        Debt{&other.ngay_ct, 1, static_cast<int64_t>(i), other.owed, &other.con_lai, &other.partner});
  }
  std::stable_sort(oldest_first.begin(), oldest_first.end(), [](const Debt& a, const Debt& b) {
    return std::tie(*a.ngay, a.kind, a.id) < std::tie(*b.ngay, b.kind, b.id);
  });
  for (const auto& [partner, amount] : credited) left[partner] += amount;
  for (const Debt& debt : oldest_first) {
    if (debt.owed <= 0) continue;
    double& available = left[*debt.partner];
    const double settled = std::clamp(available, 0.0, debt.owed);
    available -= settled;
    *debt.con_lai = debt.owed - settled;
  }
  // What the adjustments lowered and no debt took: payments are taken first, so what is left is credit up to what
  // was credited, kept by the latest adjustments. What is left beyond it was paid beyond every debt.
  std::map<std::string, double> kept_by_adjustments;
  for (const auto& [partner, amount] : credited) kept_by_adjustments[partner] = std::clamp(left[partner], 0.0, amount);
  std::map<std::string, double> to_keep = kept_by_adjustments;
  for (auto it = oldest_first.rbegin(); it != oldest_first.rend(); ++it) {
    if (it->kind != 0 || !(it->owed < 0)) continue;
    double& credit = to_keep[*it->partner];
    const double kept = std::min(credit, -it->owed);
    credit -= kept;
    *it->con_lai = -kept;
  }
  for (const auto& [partner, amount] : left) {
    const double beyond = amount - kept_by_adjustments[partner];
    if (beyond != 0) out.remainders.push_back(PartnerRemainder{partner, names[partner], -beyond});
  }
  return out;
}

}  // namespace sokara::banking
