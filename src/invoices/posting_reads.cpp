#include "invoices/posting_reads.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <string_view>

#include "db/tolerant_rows.h"

namespace sokara::invoices {

namespace {

// Parameters: mst, chieu, tu_ngay, den_ngay, mst, and for the restricted query a JSON array of the ids to keep.
const std::string& unposted_to_propose() {
  static const std::string sql =
      "SELECT " + select_list<InvoiceToPropose>("h") +
      " FROM hoa_don h LEFT JOIN hoa_don_detail d ON d.hoa_don_id = h.id"
      " WHERE h.mst_cty = ? AND h.chieu = ? AND h.ngay_hd >= ? AND h.ngay_hd <= ?"
      " AND h.id NOT IN (SELECT hoa_don_id FROM chung_tu WHERE mst_cty = ? AND hoa_don_id IS NOT NULL)";
  return sql;
}
constexpr std::string_view kOldestFirst = " ORDER BY h.ngay_hd ASC, h.id ASC";

struct StoredDate {
  std::optional<std::string> ngay_hd;
  static constexpr const char* kRecordName = "StoredDate";
  static auto fields() { return std::make_tuple(col::ngay_hd(&StoredDate::ngay_hd)); }
};

}  // namespace

Result<std::vector<InvoiceToPropose>> unposted_invoices_to_propose(db::Connection& conn, const std::string& mst,
                                                                   const std::string& chieu, const std::string& tu_ngay,
                                                                   const std::string& den_ngay,
                                                                   const std::optional<std::vector<int64_t>>& ids) {
  if (ids && !ids->empty()) {
    static const std::string restricted =
        fmt::format("{} AND h.id IN (SELECT value FROM json_each(?)){}", unposted_to_propose(), kOldestFirst);
    return db::query_all_tolerant<InvoiceToPropose>(conn, restricted, mst, chieu, tu_ngay, den_ngay, mst,
                                                    fmt::format("[{}]", fmt::join(*ids, ",")));
  }
  static const std::string all = unposted_to_propose() + std::string(kOldestFirst);
  return db::query_all_tolerant<InvoiceToPropose>(conn, all, mst, chieu, tu_ngay, den_ngay, mst);
}

Result<std::vector<InvoiceAmounts>> unposted_invoice_amounts(db::Pool& pool, const std::string& mst,
                                                             const std::string& chieu, const std::string& tu_ngay,
                                                             const std::string& den_ngay) {
  auto conn = pool.acquire();
  if (!conn) return conn.err();
  static const std::string sql =
      "SELECT " + select_list<InvoiceAmounts>("h") +
      " FROM hoa_don h WHERE h.mst_cty = ? AND h.chieu = ? AND h.ngay_hd >= ? AND h.ngay_hd <= ?"
      " AND NOT EXISTS (SELECT 1 FROM chung_tu ct WHERE ct.mst_cty = h.mst_cty AND ct.hoa_don_id = h.id)"
      " ORDER BY h.id";
  return db::query_all_tolerant<InvoiceAmounts>(**conn, sql, mst, chieu, tu_ngay, den_ngay);
}

Result<std::optional<std::string>> stored_invoice_date(db::Pool& pool, const std::string& mst, int64_t id) {
  auto conn = pool.acquire();
  if (!conn) return conn.err();
  static const std::string sql = "SELECT " + select_list<StoredDate>() + " FROM hoa_don WHERE id = ? AND mst_cty = ?";
  auto rows = db::query_all_tolerant<StoredDate>(**conn, sql, id, mst);
  if (!rows) return rows.err();
  if (rows->empty()) return std::optional<std::string>();
  return rows->front().ngay_hd;
}

}  // namespace sokara::invoices
