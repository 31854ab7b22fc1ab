#include "auto_journal/proposal.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <string_view>

#include "auto_journal/matching.h"
#include "auto_journal/memory.h"
#include "auto_journal/records.h"
#include "auto_journal/rules.h"
#include "db/tolerant_rows.h"
#include "goods_lines/goods_lines.h"

namespace sokara::auto_journal {

namespace {

using goods_lines::DongHangHoa;
using records::field;

// An invoice as the proposal reads it; a column that is NULL or of another type reads as 0 or "", and a detail
// that is not text as none (db/tolerant_rows.h).
struct InvoiceRow {
  int64_t id = 0;
  std::string so_hd;
  std::string ky_hieu_hd;
  std::string ngay_hd;
  std::string mst_nguoi_ban;
  std::string ten_nguoi_ban;
  std::string mst_nguoi_mua;
  std::string ten_nguoi_mua;
  double tien_truoc_thue = 0;
  double tien_thue = 0;
  std::string thue_suat;
  std::optional<std::string> detail_json;
  static auto fields() {
    return std::make_tuple(field("id", &InvoiceRow::id), field("so_hd", &InvoiceRow::so_hd),
                           field("ky_hieu_hd", &InvoiceRow::ky_hieu_hd), field("ngay_hd", &InvoiceRow::ngay_hd),
                           field("mst_nguoi_ban", &InvoiceRow::mst_nguoi_ban),
                           field("ten_nguoi_ban", &InvoiceRow::ten_nguoi_ban),
                           field("mst_nguoi_mua", &InvoiceRow::mst_nguoi_mua),
                           field("ten_nguoi_mua", &InvoiceRow::ten_nguoi_mua),
                           field("tien_truoc_thue", &InvoiceRow::tien_truoc_thue),
                           field("tien_thue", &InvoiceRow::tien_thue), field("thue_suat", &InvoiceRow::thue_suat),
                           field("detail_json", &InvoiceRow::detail_json));
  }
};

// The invoices of a company, direction and window without a voucher of the company; the detail table's text wins
// over the older copy in the invoice row. Parameters: mst, chieu, tu_ngay, den_ngay, mst, and for the restricted
// query a JSON array of the ids to keep.
constexpr std::string_view kUnpostedInvoices =
    "SELECT h.id AS id, h.so_hd AS so_hd, h.ky_hieu_hd AS ky_hieu_hd, h.ngay_hd AS ngay_hd,"
    " h.mst_nguoi_ban AS mst_nguoi_ban, h.ten_nguoi_ban AS ten_nguoi_ban, h.mst_nguoi_mua AS mst_nguoi_mua,"
    " h.ten_nguoi_mua AS ten_nguoi_mua, h.tien_truoc_thue AS tien_truoc_thue, h.tien_thue AS tien_thue,"
    " h.thue_suat AS thue_suat, COALESCE(d.detail_json, h.detail_json) AS detail_json"
    " FROM hoa_don h LEFT JOIN hoa_don_detail d ON d.hoa_don_id = h.id"
    " WHERE h.mst_cty = ? AND h.chieu = ? AND h.ngay_hd >= ? AND h.ngay_hd <= ?"
    " AND h.id NOT IN (SELECT hoa_don_id FROM chung_tu WHERE mst_cty = ? AND hoa_don_id IS NOT NULL)";
constexpr std::string_view kInvoiceOrder = " ORDER BY h.ngay_hd ASC, h.id ASC";

// Read tolerantly: a column of another kind reads as the row's initial value.
Result<std::vector<InvoiceRow>> read_invoices(db::Connection& conn, const std::string& mst, const std::string& chieu,
                                              const std::string& tu_ngay, const std::string& den_ngay,
                                              const std::optional<std::vector<int64_t>>& ids) {
  if (ids && !ids->empty()) {
    static const std::string restricted =
        fmt::format("{} AND h.id IN (SELECT value FROM json_each(?)){}", kUnpostedInvoices, kInvoiceOrder);
    return db::query_all_tolerant<InvoiceRow>(conn, restricted, mst, chieu, tu_ngay, den_ngay, mst,
                                              "[" + noi_danh_sach_id(*ids) + "]");
  }
  static const std::string all = fmt::format("{}{}", kUnpostedInvoices, kInvoiceOrder);
  return db::query_all_tolerant<InvoiceRow>(conn, all, mst, chieu, tu_ngay, den_ngay, mst);
}

// The goods lines of an invoice, or the one line of its whole value when its detail gives none.
std::vector<DongHangHoa> invoice_lines(const InvoiceRow& invoice, bool ban_ra) {
  if (invoice.detail_json) {
    auto lines = goods_lines::doc_dong_hang_hoa(*invoice.detail_json);
    if (lines && !lines->empty()) return std::move(*lines);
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

bool is_whole_invoice_name(std::string_view ten) {
  return ten.starts_with("Doanh thu HĐ") || ten.starts_with("Mua hàng/dịch vụ HĐ");
}

}  // namespace

std::string noi_danh_sach_id(const std::vector<int64_t>& ids) { return fmt::format("{}", fmt::join(ids, ",")); }

Result<records::ApiReply<std::vector<PreviewJournalLine>>> ke_toan_preview_auto_journal(
    const AppState& state, const std::string& mst, const std::string& chieu, const std::string& tu_ngay,
    const std::string& den_ngay, const std::optional<std::vector<int64_t>>& hoa_don_ids) {
  auto conn = state.db->acquire();
  if (!conn) return Err{conn.error()};
  auto invoices = read_invoices(**conn, mst, chieu, tu_ngay, den_ngay, hoa_don_ids);
  if (!invoices) return Err{invoices.error()};
  auto rules = lay_quy_tac(**conn, mst, RuleOrder::OldestFirst);
  if (!rules) return Err{rules.error()};
  auto memory = lay_bo_nho_but_toan(**conn, mst);
  if (!memory) return Err{memory.error()};
  const AccountMatcher matcher(std::move(*memory), *rules);

  const bool ban_ra = chieu == "ban_ra";
  std::vector<PreviewJournalLine> proposal;
  for (const InvoiceRow& invoice : *invoices) {
    const std::string& mst_doi_tac = ban_ra ? invoice.mst_nguoi_mua : invoice.mst_nguoi_ban;
    const std::string& ten_doi_tac = ban_ra ? invoice.ten_nguoi_mua : invoice.ten_nguoi_ban;
    std::vector<DongHangHoa> lines = invoice_lines(invoice, ban_ra);
    for (std::size_t i = 0; i < lines.size(); ++i) {
      DongHangHoa& line = lines[i];
      AccountChoice choice = matcher.choose(ban_ra, line.ten, mst_doi_tac);
      std::string dien_giai =
          is_whole_invoice_name(line.ten) ? line.ten : fmt::format("{}: {}", ten_doi_tac, line.ten);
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
          .tien_hang = line.thanh_tien,
          .tien_thue = line.tien_thue,
          .thue_suat = line.thue_suat.empty() ? invoice.thue_suat : std::move(line.thue_suat),
          .tk_no = std::move(choice.tk_no),
          .tk_co = std::move(choice.tk_co),
          .tk_thue = std::move(choice.tk_thue),
          .confidence = std::move(choice.confidence),
          .match_source = std::move(choice.match_source),
          .dien_giai = std::move(dien_giai),
      });
    }
  }
  return records::api_ok_record(proposal);
}

}  // namespace sokara::auto_journal
