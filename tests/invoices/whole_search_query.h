// What an invoice search must answer, from the whole query over the full-text index and the invoice table: the ids
// of one page in the search's order (newest date first, then the highest id) and the count of every match. The
// search tests compare the command's reply with it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "db/rows.h"
#include "db/sqlite.h"
#include "records/fields.h"

namespace sokara::testing {

struct WholeSearchAnswer {
  std::vector<int64_t> ids;
  int64_t total = 0;
};

inline WholeSearchAnswer whole_search_query(db::Connection& conn, const std::string& expression, const std::string& mst,
                                            const std::string& loai, const std::string& tu_ngay,
                                            const std::string& den_ngay, int64_t page, int64_t page_size) {
  struct Id {
    int64_t id = 0;
    static auto fields() { return std::make_tuple(records::field("id", &Id::id)); }
  };
  const std::string where =
      " FROM hoa_don_fts f JOIN hoa_don h ON h.id = f.rowid WHERE hoa_don_fts MATCH ?1 AND h.mst_cty = ?2 AND "
      "(h.chieu = ?3 OR ?3 = 'ca_hai') AND (h.ngay_hd IS NULL OR (h.ngay_hd >= ?4 AND h.ngay_hd <= ?5))";
  WholeSearchAnswer out;
  auto ids =
      db::query_all<Id>(conn, "SELECT h.id AS id" + where + " ORDER BY h.ngay_hd DESC, h.id DESC LIMIT ?6 OFFSET ?7",
                        expression, mst, loai, tu_ngay, den_ngay, page_size, (page - 1) * page_size);
  auto total = db::query_all<Id>(conn, "SELECT COUNT(*) AS id" + where, expression, mst, loai, tu_ngay, den_ngay);
  EXPECT_TRUE(ids.ok() && total.ok());
  if (!ids.ok() || !total.ok()) return out;
  for (const Id& row : *ids) out.ids.push_back(row.id);
  out.total = total->front().id;
  return out;
}

}  // namespace sokara::testing
