// The tax-filing XML of one calendar year: the turnover of every account of the company from 1 January to
// 31 December as a small XML document, returned as text (never written to a file).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "book_reports/records.h"
#include "core/result.h"
#include "db/pool.h"

namespace sokara::book_reports {

// The document of `turnover` for `mst` and year `nam`: declaration, opening line, one indented line per account,
// closing line, each ending with a line feed; amounts in whole đồng (ties to even); texts escaped for XML.
std::string bctc_xml_text(const std::string& mst, int32_t nam, const std::vector<PhatSinhTaiKhoan>& turnover);

// The document of the year `nam` ("{nam}-01-01" to "{nam}-12-31") of `mst`; the error is the database's text.
Result<std::string> bctc_xml(db::Pool& pool, const std::string& mst, int32_t nam);

}  // namespace sokara::book_reports
