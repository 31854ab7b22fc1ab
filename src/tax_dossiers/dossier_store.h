// The SQL of `ho_so_thue_dien_tu`: a dossier item of the portal upserted by (company, dossier code), a dossier's
// detail stored, and a company's dossiers listed newest filing date first.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/json.h"
#include "core/result.h"
#include "db/pool.h"
#include "tax_dossiers/records.h"

namespace sokara::tax_dossiers {

// Inserts or refreshes the row of item `item` (its code `ma_ho_so`, already trimmed and non-empty) for company
// `mst`: texts trimmed (empty when missing or not texts), "chi_tiet" and "tien_trinh" as compact JSON (a missing,
// null, empty-object "chi_tiet" or empty-array "tien_trinh" keeps what is stored), an empty page text keeping the
// stored one; `file_path` and `created_at` untouched. The error is the database's text.
Status upsert_dossier(db::Pool& pool, const std::string& mst, const std::string& ma_ho_so, const Json& item);

// Overwrites the detail, progress and page text of one dossier and renews `synced_at`; no row is no change.
Status save_dossier_detail(db::Pool& pool, const std::string& mst, const std::string& ma_ho_so,
                           const std::string& chi_tiet_json, const std::string& tien_trinh_json,
                           const std::string& raw_html);

// The company's stored dossiers by `ngay_nop` (as text) descending, then `id` descending.
Result<std::vector<HoSoThueDienTu>> list_dossiers(db::Pool& pool, const std::string& mst);

// The number of the company's accepted quarterly VAT returns (form name containing "01/GTGT", status containing
// "chấp nhận") whose period text names quarter `quy` ("Q{quy}") and the year `nam`. A database failure is the error.
Result<int64_t> count_accepted_vat_returns(db::Pool& pool, const std::string& mst, int quy, int nam);

}  // namespace sokara::tax_dossiers
