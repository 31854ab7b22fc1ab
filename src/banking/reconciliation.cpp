#include "banking/reconciliation.h"

#include <cmath>
#include <optional>
#include <string_view>

#include "banking/text_match.h"
#include "core/utf8.h"
#include "db/tolerant_rows.h"
#include "invoices/party_reads.h"

namespace sokara::banking {

namespace {

// How close an invoice total must be to the transaction amount (strictly less).
constexpr double kToleranceVnd = 100;
constexpr double kLargeInvoiceVnd = 20'000'000;

// A partner name as it is looked for in a description: lower-cased, every "công ty" taken out, trimmed; a name made
// of those words alone becomes empty and is never looked for.
std::string searchable_name(std::string_view name) {
  static constexpr std::string_view kCompanyWords = "công ty";
  const std::string lower = to_lower_full(name);
  std::string out;
  size_t pos = 0;
  for (;;) {
    const size_t found = lower.find(kCompanyWords, pos);
    out.append(lower, pos, found == std::string::npos ? std::string::npos : found - pos);
    if (found == std::string::npos) break;
    pos = found + kCompanyWords.size();
  }
  return std::string(trim_unicode_space(out));
}

// An invoice of one direction with the texts it is looked for by, lower-cased once.
struct Candidate {
  const ReconciliationInvoice* invoice;
  bool sales;
  std::string so_hd;
  std::string mst;
  std::string name;
};

HoaDonKhop matched(const Candidate& c, double amount) {
  const ReconciliationInvoice& h = *c.invoice;
  return HoaDonKhop{.id = h.id,
                    .chieu = h.chieu,
                    .so_hd = h.so_hd,
                    .ky_hieu_hd = h.ky_hieu_hd,
                    .ngay_hd = h.ngay_hd,
                    .mst_doi_tac = c.sales ? h.mst_nguoi_mua : h.mst_nguoi_ban,
                    .ten_doi_tac = c.sales ? h.ten_nguoi_mua : h.ten_nguoi_ban,
                    .tong_tien = h.tong_tien,
                    .lech_tien = std::fabs(h.tong_tien - amount),
                    .tren_20_trieu = h.tong_tien >= kLargeInvoiceVnd};
}

// What a voucher of the bank names, for handing vouchers to transactions: the invoice a transaction matched, some
// invoice or partner, or nothing (a capital contribution, a loan, a transfer).
enum class Naming { MatchedInvoice, InvoiceOrPartner, Nothing };

// `matched_invoice`: the id of the invoice the transaction matched, or null.
Naming naming_of(const books::BankPosting& p, const int64_t* matched_invoice) {
  if (matched_invoice && p.hoa_don_id && *p.hoa_don_id == *matched_invoice) return Naming::MatchedInvoice;
  return p.hoa_don_id || p.names_partner ? Naming::InvoiceOrPartner : Naming::Nothing;
}

// The first voucher not yet taken that books the transaction (of its date and its amount into, or out of, the bank
// to the đồng, whatever its other account) and whose naming `accepts`, best naming first; taken.
template <typename Accepts>
const books::BankPosting* take_booking(const ReconciliationTransaction& gd, bool received, double amount,
                                       const int64_t* matched_invoice, const std::vector<books::BankPosting>& postings,
                                       std::vector<bool>& taken, Accepts accepts) {
  std::optional<size_t> best;
  for (size_t i = 0; i < postings.size(); ++i) {
    const books::BankPosting& p = postings[i];
    if (taken[i] || p.ngay_ct != gd.ngay_gd) continue;
    if (!(std::fabs((received ? p.vao : p.ra) - amount) < 0.5)) continue;
    const Naming naming = naming_of(p, matched_invoice);
    if (!accepts(naming)) continue;
    if (!best || naming < naming_of(postings[*best], matched_invoice)) best = i;
  }
  if (!best) return nullptr;
  taken[*best] = true;
  return &postings[*best];
}

}  // namespace

std::string booked_text(const std::string& so_ct) { return "Đã ghi sổ: chứng từ " + so_ct; }

std::vector<DoiSoatGoiY> suggest_reconciliations(const std::vector<ReconciliationTransaction>& giao_dich,
                                                 const std::vector<ReconciliationInvoice>& hoa_don,
                                                 const std::vector<books::BankPosting>& postings) {
  // Each direction's invoices in their given order, their texts lower-cased once rather than per transaction.
  std::vector<Candidate> sales, purchases;
  for (const ReconciliationInvoice& h : hoa_don) {
    const bool is_sales = h.chieu == "ban_ra";
    if (!is_sales && h.chieu != "mua_vao") continue;
    Candidate c{&h, is_sales, to_lower_full(h.so_hd), to_lower_full(is_sales ? h.mst_nguoi_mua : h.mst_nguoi_ban),
                searchable_name(is_sales ? h.ten_nguoi_mua : h.ten_nguoi_ban)};
    (is_sales ? sales : purchases).push_back(std::move(c));
  }

  std::vector<DoiSoatGoiY> out;
  out.reserve(giao_dich.size());
  for (const ReconciliationTransaction& gd : giao_dich) {
    const bool received = gd.phat_sinh_co > 0;
    const double amount = received ? gd.phat_sinh_co : gd.phat_sinh_no;
    const std::string description = to_lower_full(gd.dien_giai);
    DoiSoatGoiY suggestion{.gd_id = gd.id,
                           .ngay_gd = gd.ngay_gd,
                           .so_tien = amount,
                           .loai_gd = received ? "thu_tien" : "chi_tien",
                           .dien_giai = gd.dien_giai,
                           .da_khop = false,
                           .hoa_don_khop = std::nullopt,
                           .goi_y_dinh_khoan = received ? kDinhKhoanThuTien : kDinhKhoanChiTien};
    for (const Candidate& c : received ? sales : purchases) {
      if (!(std::fabs(c.invoice->tong_tien - amount) < kToleranceVnd)) continue;
      if (occurs_in(description, c.so_hd) || occurs_in(description, c.mst) || occurs_in(description, c.name)) {
        suggestion.da_khop = true;
        suggestion.hoa_don_khop = matched(c, amount);
        break;
      }
    }
    out.push_back(std::move(suggestion));
  }

  // The vouchers that already book transactions, handed out in three rounds, each over the transactions in order:
  // those that matched an invoice take a voucher naming it, or some invoice or partner; those that matched none take
  // a voucher naming nothing; then every transaction still without one takes any voucher left.
  std::vector<bool> taken(postings.size(), false);
  std::vector<const books::BankPosting*> booking(giao_dich.size(), nullptr);
  const auto hand_out = [&](auto wants, auto accepts) {
    for (size_t i = 0; i < giao_dich.size(); ++i) {
      if (booking[i] || !wants(out[i])) continue;
      const ReconciliationTransaction& gd = giao_dich[i];
      const bool received = gd.phat_sinh_co > 0;
      const int64_t* matched_invoice = out[i].hoa_don_khop ? &out[i].hoa_don_khop->id : nullptr;
      booking[i] = take_booking(gd, received, out[i].so_tien, matched_invoice, postings, taken, accepts);
    }
  };
  hand_out([](const DoiSoatGoiY& s) { return s.hoa_don_khop.has_value(); },
           [](Naming n) { return n != Naming::Nothing; });
  hand_out([](const DoiSoatGoiY& s) { return !s.hoa_don_khop; }, [](Naming n) { return n == Naming::Nothing; });
  hand_out([](const DoiSoatGoiY&) { return true; }, [](Naming) { return true; });

  for (size_t i = 0; i < out.size(); ++i) {
    const books::BankPosting* booked = booking[i];
    if (!booked) continue;
    DoiSoatGoiY& suggestion = out[i];
    suggestion.da_khop = true;
    suggestion.goi_y_dinh_khoan = booked_text(booked->so_ct);
    for (const Candidate& c : suggestion.loai_gd == "thu_tien" ? sales : purchases) {
      if (booked->hoa_don_id && c.invoice->id == *booked->hoa_don_id) {
        suggestion.hoa_don_khop = matched(c, suggestion.so_tien);
      }
    }
  }
  return out;
}

Result<ReconciliationData> read_reconciliation_data(db::Connection& conn, const std::string& mst) {
  auto giao_dich = db::query_all_tolerant<ReconciliationTransaction>(
      conn,
      "SELECT id, ngay_gd, dien_giai, phat_sinh_no, phat_sinh_co FROM giao_dich_ngan_hang"
      " WHERE mst_cty = ? AND COALESCE(trang_thai_doi_soat, 'chua_khop') = 'chua_khop'"
      " ORDER BY ngay_gd DESC LIMIT 200",
      mst);
  if (!giao_dich) return giao_dich.err();
  auto hoa_don = invoices::latest_invoices_with_parties(conn, mst, 500);
  if (!hoa_don) return hoa_don.err();
  // The vouchers of the days the transactions name.
  std::string first, last;
  for (const ReconciliationTransaction& gd : *giao_dich) {
    if (gd.ngay_gd.empty()) continue;
    if (first.empty() || gd.ngay_gd < first) first = gd.ngay_gd;
    if (last.empty() || gd.ngay_gd > last) last = gd.ngay_gd;
  }
  std::vector<books::BankPosting> postings;
  if (!first.empty()) {
    auto read = books::bank_postings(conn, mst, first, last);
    if (!read) return read.err();
    postings = std::move(*read);
  }
  return ReconciliationData{std::move(*giao_dich), std::move(*hoa_don), std::move(postings)};
}

Result<std::vector<DoiSoatGoiY>> ke_toan_doi_soat_ngan_hang(db::Pool& pool, const std::string& mst) {
  auto conn = pool.acquire();
  if (!conn) return conn.err();
  auto rows = read_reconciliation_data(**conn, mst);
  if (!rows) return rows.err();
  return suggest_reconciliations(rows->giao_dich, rows->hoa_don, rows->postings);
}

}  // namespace sokara::banking
