/*
 * Looks up company names in `cau_hinh_cong_ty` for callers that hold the pool and not a
 * connection. Each lookup acquires its own connection, runs one SELECT and returns owned strings.
 * The two single lookups keep a failure, an absent company and a found name apart; the two list
 * reads use the tolerant reader, so a value of the wrong type does not fail the whole list.
 */
#include "books/company_name.h"

#include "db/rows.h"
#include "db/tolerant_rows.h"

namespace sokara::books {

namespace {

struct CompanyName {
  std::string ten_cty;
  static constexpr const char* kRecordName = "CompanyName";
  static auto fields() { return std::make_tuple(records::field("ten_cty", &CompanyName::ten_cty)); }
};

struct CodeAndName {
  std::string mst;
  // Optional, so that a NULL name stays distinct from an empty one in the map.
  std::optional<std::string> ten_cty;
  static constexpr const char* kRecordName = "CodeAndName";
  static auto fields() {
    return std::make_tuple(records::field("mst", &CodeAndName::mst), records::field("ten_cty", &CodeAndName::ten_cty));
  }
};

}  // namespace

Result<std::optional<std::string>> active_company_name(db::Pool& pool, const std::string& mst) {
  auto conn = pool.acquire();
  if (!conn) return conn.err();
  auto row = db::query_one<CompanyName>(
      **conn, "SELECT ten_cty FROM cau_hinh_cong_ty WHERE mst = ? AND active = 1 LIMIT 1", mst);
  if (!row) return row.err();
  if (!*row) return std::optional<std::string>();
  return std::optional<std::string>(std::move((*row)->ten_cty));
}

Result<std::optional<std::string>> company_name(db::Pool& pool, const std::string& mst) {
  auto conn = pool.acquire();
  if (!conn) return conn.err();
  // COALESCE lets a NULL name fit the plain string field: the caller gets "" for a company without
  // a name and none for an unknown code.
  auto row = db::query_one<CompanyName>(
      **conn, "SELECT COALESCE(ten_cty, '') AS ten_cty FROM cau_hinh_cong_ty WHERE mst = ? LIMIT 1", mst);
  if (!row) return row.err();
  if (!*row) return std::optional<std::string>();
  return std::optional<std::string>(std::move((*row)->ten_cty));
}

Result<std::vector<CompanyKey>> companies_by_name(db::Pool& pool) {
  auto conn = pool.acquire();
  if (!conn) return conn.err();
  return db::query_all_tolerant<CompanyKey>(**conn, "SELECT mst, ten_cty FROM cau_hinh_cong_ty ORDER BY ten_cty ASC");
}

Result<std::map<std::string, std::optional<std::string>>> company_names_by_code(db::Pool& pool) {
  auto conn = pool.acquire();
  if (!conn) return conn.err();
  auto rows = db::query_all_tolerant<CodeAndName>(**conn, "SELECT mst, ten_cty FROM cau_hinh_cong_ty");
  if (!rows) return rows.err();
  std::map<std::string, std::optional<std::string>> out;
  // Both strings are moved out of the row, which is not read again; emplace would keep the first
  // row of a repeated code.
  for (CodeAndName& row : *rows) out.emplace(std::move(row.mst), std::move(row.ten_cty));
  return out;
}

}  // namespace sokara::books
