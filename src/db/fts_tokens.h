// The words SQLite's default full-text tokenizer (unicode61, default options) reads from a query text, as a full-text
// index without a tokenizer option compares them: lower-cased, diacritics folded as it folds them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "db/sqlite.h"

namespace sokara::db {

// The tokens of `text` in query form, in order; fails when the connection has no full-text tokenizer.
Result<std::vector<std::string>> fts_query_tokens(Connection& conn, std::string_view text);

}  // namespace sokara::db
