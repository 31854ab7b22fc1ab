// What a failure of the store means to the person using Sokara: the one place where SQLite's result codes become a
// Vietnamese sentence, with SQLite's own words kept after it for whoever reads a report.
#pragma once

#include <string>
#include <string_view>

namespace sokara::db {

// The text of a failed SQLite call with extended result code `code` and SQLite's message `detail`: for the failures
// a user can meet (a damaged file, a full or failing disk, a read-only or unopenable file, no permission, a store
// busy for too long, no memory, duplicate or missing data, a table or column the file lacks, any other statement
// SQLite refuses, an interrupted statement) "{Vietnamese sentence} ({detail})"; otherwise (a trigger's own refusal,
// whose text is the store's own) `detail` alone.
std::string storage_failure_text(int code, std::string_view detail);

}  // namespace sokara::db
