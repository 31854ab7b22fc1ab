/*
 * Reads a company's invoice rows in chain order and stores the hash links it is handed; it
 * computes no hashes itself.
 */
#include "invoices/chain_columns.h"

#include "core/json.h"
#include "db/rows.h"

namespace sokara::invoices {

Result<std::vector<ChainRow>> read_chain_rows(db::Connection& conn, std::string_view mst_cty) {
  static const std::string sql =
      "SELECT " + select_list<ChainRow>() + " FROM hoa_don WHERE mst_cty = ? ORDER BY ngay_hd ASC, id ASC";
  return db::query_all<ChainRow>(conn, sql, mst_cty);
}

Status write_chain_links(db::Connection& conn, const std::vector<ChainLink>& links) {
  if (links.empty()) return {};
  // ?1 is a JSON array of [id, prev_hash, row_hash].
  Json rows = Json::array();
  for (const auto& link : links) rows.push_back(Json::array({link.id, link.prev_hash, link.row_hash}));
  // The element [12, "a", "b"] sets prev_hash to a and row_hash to b on the row with id 12. Rows
  // are matched by id alone, and an id without a row changes nothing and raises no error.
  return conn.execute(
      "UPDATE hoa_don SET prev_hash = json_extract(link.value, '$[1]'), row_hash = json_extract(link.value, '$[2]') "
      "FROM json_each(?) AS link WHERE hoa_don.id = json_extract(link.value, '$[0]')",
      write_json(rows));
}

Result<bool> any_chain_row_sealed(db::Connection& conn, std::string_view mst_cty,
                                  const std::unordered_set<int64_t>& ids) {
  auto stmt = conn.prepare(
      "SELECT COUNT(*) FROM hoa_don WHERE id = ? AND mst_cty = ? AND prev_hash IS NOT NULL AND row_hash IS NOT NULL");
  if (!stmt) return stmt.err();
  for (int64_t id : ids) {
    if (auto st = stmt->bind_all(id, mst_cty); !st) return st.err();
    auto row = stmt->step();
    if (!row) return row.err();
    // The count must be read before the reset, which discards the row and readies the statement
    // for the next id.
    const bool sealed = *row && stmt->column_int64(0) > 0;
    stmt->reset();
    if (sealed) return true;
  }
  return false;
}

}  // namespace sokara::invoices
