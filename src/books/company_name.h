// The name of a company as the registry holds it, for the reports that print it, and the list of every company.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "core/result.h"
#include "db/pool.h"
#include "records/fields.h"

namespace sokara::books {

// The `ten_cty` of the active company `mst` (matched exactly); none when no active company has that tax code. A
// database failure is the error.
Result<std::optional<std::string>> active_company_name(db::Pool& pool, const std::string& mst);

// The `ten_cty` of the company `mst` (matched exactly) whatever its active flag, "" when the column is NULL; none
// when no company has that tax code. A database failure is the error.
Result<std::optional<std::string>> company_name(db::Pool& pool, const std::string& mst);

// A company's tax code and name as the registry holds them ("" for a value that is not text).
struct CompanyKey {
  std::string mst;
  std::string ten_cty;
  static constexpr const char* kRecordName = "CompanyKey";
  static auto fields() {
    return std::make_tuple(records::field("mst", &CompanyKey::mst, records::tax_code()),
                           records::field("ten_cty", &CompanyKey::ten_cty));
  }
};

// Every company, active or not, by name. A database failure is the error.
Result<std::vector<CompanyKey>> companies_by_name(db::Pool& pool);

// The `ten_cty` of every company, active or not, by its tax code as stored (none where the column is NULL or not a
// text). A database failure is the error.
Result<std::map<std::string, std::optional<std::string>>> company_names_by_code(db::Pool& pool);

}  // namespace sokara::books
