// The name of a company as the registry holds it, for the reports that print it.
#pragma once

#include <optional>
#include <string>

#include "core/result.h"
#include "db/pool.h"

namespace sokara::books {

// The `ten_cty` of the active company `mst` (matched exactly); none when no active company has that tax code. A
// database failure is the error.
Result<std::optional<std::string>> active_company_name(db::Pool& pool, const std::string& mst);

}  // namespace sokara::books
