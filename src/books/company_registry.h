// The company registry (`cau_hinh_cong_ty`) as other folders read and write it on a connection they hold: whether a
// company is there, its name and tax code as stored, its accounting regime, and its sealed tax-portal password. Each
// error is the database's (or the missing row's) own, kind included.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "books/company_name.h"
#include "books/standard_chart.h"
#include "core/result.h"
#include "db/sqlite.h"

namespace sokara::books {

// Whether a company, active or not, has the tax code `mst` (matched exactly).
Result<bool> company_exists(db::Connection& conn, std::string_view mst);

// The companies of tax code `mst` (matched exactly, at most one) with their name and tax code, read tolerantly: a
// value that is not text reads as "".
Result<std::vector<CompanyKey>> companies_with_tax_code(db::Connection& conn, std::string_view mst);

// The regime of the company `mst` (its `che_do_ke_toan`); Circular 200 for a tax code the registry lacks.
Result<Regime> company_regime(db::Connection& conn, std::string_view mst);

// Puts the company `mst` on `regime` (no such company changes nothing).
Status set_company_regime(db::Connection& conn, std::string_view mst, Regime regime);

// The sealed portal password (`mat_khau_ma_hoa`) of the active company `mst`; no such company is the row-not-found
// error of db/rows.h.
Result<std::string> active_company_sealed_password(db::Connection& conn, std::string_view mst);

// Replaces the sealed password of the active company `mst`; no such company changes nothing.
Status reseal_active_company_password(db::Connection& conn, std::string_view mst, std::string_view sealed);

// Stores the sealed password of the company `mst` and makes it active again, as a successful portal login does.
Status store_company_password(db::Connection& conn, std::string_view mst, std::string_view sealed);

}  // namespace sokara::books
