#include "auto_journal/proposal.h"

#include <fmt/format.h>

#include <map>
#include <string_view>

#include "auto_journal/matching.h"
#include "auto_journal/memory.h"
#include "auto_journal/records.h"
#include "auto_journal/rules.h"
#include "books/invoice_booking.h"
#include "books/left_out.h"
#include "books/voucher_checks.h"
#include "goods_lines/goods_lines.h"
#include "invoices/counting.h"
#include "invoices/posting_reads.h"

namespace sokara::auto_journal {

namespace {

using goods_lines::DongHangHoa;
using records::field;

using InvoiceRow = invoices::InvoiceToPropose;

// The goods lines of an invoice with their VAT (from their rate when they give none, made to add up to the invoice's),
// or the one line of its whole value when its detail gives none.
std::vector<DongHangHoa> invoice_lines(const InvoiceRow& invoice, bool ban_ra) {
  if (invoice.detail_json) {
    auto read = goods_lines::read_invoice_goods(*invoice.detail_json, invoice.thue_suat);
    if (read) {
      std::vector<DongHangHoa> lines;
      for (DongHangHoa& line : *read) {
        if (!line.ten.empty()) lines.push_back(std::move(line));
      }
      if (!lines.empty()) {
        goods_lines::spread_invoice_vat(lines, invoice.tien_thue, invoice.thue_suat);
        return lines;
      }
    }
  }
  DongHangHoa whole;
  whole.ten = ban_ra ? fmt::format("Doanh thu HĐ {}/{}", invoice.ky_hieu_hd, invoice.so_hd)
                     : fmt::format("Mua hàng/dịch vụ HĐ {}/{}", invoice.ky_hieu_hd, invoice.so_hd);
  whole.so_luong = 1;
  whole.don_gia = invoice.tien_truoc_thue;
  whole.thanh_tien = invoice.tien_truoc_thue;
  whole.tien_thue = invoice.tien_thue;
  whole.thue_suat = invoice.thue_suat;
  return {std::move(whole)};
}

// What a line of an invoice whose goods are in the books already (a stock receipt brought them in) says in place of
// its match.
constexpr std::string_view kValueInBooks = "📦 Giá trị hàng đã có trong sổ: chỉ ghi thuế GTGT";

bool is_whole_invoice_name(std::string_view ten) {
  return ten.starts_with("Doanh thu HĐ") || ten.starts_with("Mua hàng/dịch vụ HĐ");
}

}  // namespace

Result<records::ApiReply<std::vector<PreviewJournalLine>>> ke_toan_preview_auto_journal(
    const AppState& state, const std::string& mst, const std::string& chieu, const std::string& tu_ngay,
    const std::string& den_ngay, const std::optional<std::vector<int64_t>>& hoa_don_ids) {
  const bool ban_ra = chieu == "ban_ra";
  auto conn = state.db->acquire();
  if (!conn) return conn.err();
  auto invoices = invoices::invoices_to_propose(**conn, mst, chieu, tu_ngay, den_ngay, hoa_don_ids);
  if (!invoices) return invoices.err();
  auto booked = books::booked_parts_of_company(**conn, mst, ban_ra);
  if (!booked) return booked.err();
  auto rules = read_rules(**conn, mst, RuleOrder::OldestFirst);
  if (!rules) return rules.err();
  auto memory = lay_bo_nho_but_toan(**conn, mst);
  if (!memory) return memory.err();
  invoices::InvoiceScope scope = invoices::InvoiceScope::window(chieu, tu_ngay, den_ngay);
  scope.ids = hoa_don_ids;
  auto left_out = books::count_left_out(**conn, mst, scope);
  if (!left_out) return left_out.err();
  // Each proposed account fitted to the company's chart and regime, so the writer takes what the system proposes;
  // asked once per account.
  auto postable = books::PostableAccounts::of(**conn, mst);
  if (!postable) return postable.err();
  const AccountMatcher matcher(std::move(*memory), *rules, postable->regime());
  std::map<std::string, std::string, std::less<>> fitted;
  const auto fit = [&](std::string& tk) -> Status {
    auto known = fitted.find(tk);
    if (known == fitted.end()) {
      auto account = postable->fit(tk);
      if (!account) return account.err();
      known = fitted.emplace(tk, std::move(*account)).first;
    }
    tk = known->second;
    return {};
  };

  std::vector<PreviewJournalLine> proposal;
  for (const InvoiceRow& invoice : *invoices) {
    // What the books hold of the invoice already is not proposed again: a purchase a stock receipt brought in is
    // proposed for its VAT only.
    books::BookedParts parts;
    if (auto found = booked->find(invoice.id); found != booked->end()) parts = found->second;
    if (books::booking_complete(parts, invoice.tien_truoc_thue, invoice.tien_thue)) continue;
    const std::string& mst_doi_tac = ban_ra ? invoice.mst_nguoi_mua : invoice.mst_nguoi_ban;
    const std::string& ten_doi_tac = ban_ra ? invoice.ten_nguoi_mua : invoice.ten_nguoi_ban;
    std::vector<DongHangHoa> lines = invoice_lines(invoice, ban_ra);
    for (std::size_t i = 0; i < lines.size(); ++i) {
      DongHangHoa& line = lines[i];
      AccountChoice choice = matcher.choose(ban_ra, line.ten, mst_doi_tac);
      for (std::string* tk : {&choice.tk_no, &choice.tk_co, &choice.tk_thue}) {
        if (auto st = fit(*tk); !st) return st.err();
      }
      std::string dien_giai = is_whole_invoice_name(line.ten) ? line.ten : fmt::format("{}: {}", ten_doi_tac, line.ten);
      proposal.push_back(PreviewJournalLine{
          .id = fmt::format("{}_{}", invoice.id, i),
          .hd_id = invoice.id,
          .so_hd = invoice.so_hd,
          .ky_hieu_hd = invoice.ky_hieu_hd,
          .ngay_hd = invoice.ngay_hd,
          .mst_doi_tac = mst_doi_tac,
          .ten_doi_tac = ten_doi_tac,
          .ten_hang = std::move(line.ten),
          .dvt = std::move(line.dvt),
          .so_luong = line.so_luong,
          .don_gia = line.don_gia,
          .tien_hang = parts.value ? 0.0 : line.thanh_tien,
          .tien_thue = parts.vat ? 0.0 : line.tien_thue,
          .thue_suat = line.thue_suat.empty() ? invoice.thue_suat : std::move(line.thue_suat),
          .tk_no = std::move(choice.tk_no),
          .tk_co = std::move(choice.tk_co),
          .tk_thue = std::move(choice.tk_thue),
          .confidence = std::move(choice.confidence),
          .match_source = parts.value ? std::string(kValueInBooks) : std::move(choice.match_source),
          .dien_giai = std::move(dien_giai),
      });
    }
  }
  return records::api_ok_record(proposal, invoices::with_left_out(std::nullopt, *left_out));
}

}  // namespace sokara::auto_journal
