#include "invoices/posting_reads.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <string_view>

#include "db/tolerant_rows.h"

namespace sokara::invoices {

namespace {

// The detail table's text wins over the older copy in the invoice row. Parameters: mst, chieu, tu_ngay, den_ngay,
// mst, and for the restricted query a JSON array of the ids to keep.
constexpr std::string_view kUnpostedToPropose =
    "SELECT h.id AS id, h.so_hd AS so_hd, h.ky_hieu_hd AS ky_hieu_hd, h.ngay_hd AS ngay_hd,"
    " h.mst_nguoi_ban AS mst_nguoi_ban, h.ten_nguoi_ban AS ten_nguoi_ban, h.mst_nguoi_mua AS mst_nguoi_mua,"
    " h.ten_nguoi_mua AS ten_nguoi_mua, h.tien_truoc_thue AS tien_truoc_thue, h.tien_thue AS tien_thue,"
    " h.thue_suat AS thue_suat, COALESCE(d.detail_json, h.detail_json) AS detail_json"
    " FROM hoa_don h LEFT JOIN hoa_don_detail d ON d.hoa_don_id = h.id"
    " WHERE h.mst_cty = ? AND h.chieu = ? AND h.ngay_hd >= ? AND h.ngay_hd <= ?"
    " AND h.id NOT IN (SELECT hoa_don_id FROM chung_tu WHERE mst_cty = ? AND hoa_don_id IS NOT NULL)";
constexpr std::string_view kOldestFirst = " ORDER BY h.ngay_hd ASC, h.id ASC";

struct StoredDate {
  std::optional<std::string> ngay_hd;
  static constexpr const char* kRecordName = "StoredDate";
  static auto fields() { return std::make_tuple(records::field("ngay_hd", &StoredDate::ngay_hd)); }
};

}  // namespace

Result<std::vector<InvoiceToPropose>> unposted_invoices_to_propose(db::Connection& conn, const std::string& mst,
                                                                   const std::string& chieu,
                                                                   const std::string& tu_ngay,
                                                                   const std::string& den_ngay,
                                                                   const std::optional<std::vector<int64_t>>& ids) {
  if (ids && !ids->empty()) {
    static const std::string restricted =
        fmt::format("{} AND h.id IN (SELECT value FROM json_each(?)){}", kUnpostedToPropose, kOldestFirst);
    return db::query_all_tolerant<InvoiceToPropose>(conn, restricted, mst, chieu, tu_ngay, den_ngay, mst,
                                                    fmt::format("[{}]", fmt::join(*ids, ",")));
  }
  static const std::string all = fmt::format("{}{}", kUnpostedToPropose, kOldestFirst);
  return db::query_all_tolerant<InvoiceToPropose>(conn, all, mst, chieu, tu_ngay, den_ngay, mst);
}

Result<std::vector<InvoiceAmounts>> unposted_invoice_amounts(db::Pool& pool, const std::string& mst,
                                                             const std::string& chieu, const std::string& tu_ngay,
                                                             const std::string& den_ngay) {
  auto conn = pool.acquire();
  if (!conn) return conn.err();
  return db::query_all_tolerant<InvoiceAmounts>(
      **conn,
      "SELECT h.id AS id, h.so_hd AS so_hd, h.ngay_hd AS ngay_hd, h.tien_truoc_thue AS tien_truoc_thue,"
      " h.tien_thue AS tien_thue, h.tong_tien AS tong_tien"
      " FROM hoa_don h WHERE h.mst_cty = ? AND h.chieu = ? AND h.ngay_hd >= ? AND h.ngay_hd <= ?"
      " AND NOT EXISTS (SELECT 1 FROM chung_tu ct WHERE ct.mst_cty = h.mst_cty AND ct.hoa_don_id = h.id)"
      " ORDER BY h.id",
      mst, chieu, tu_ngay, den_ngay);
}

Result<std::optional<std::string>> stored_invoice_date(db::Pool& pool, const std::string& mst, int64_t id) {
  auto conn = pool.acquire();
  if (!conn) return conn.err();
  auto rows =
      db::query_all_tolerant<StoredDate>(**conn, "SELECT ngay_hd FROM hoa_don WHERE id = ? AND mst_cty = ?", id, mst);
  if (!rows) return rows.err();
  if (rows->empty()) return std::optional<std::string>();
  return rows->front().ngay_hd;
}

}  // namespace sokara::invoices
