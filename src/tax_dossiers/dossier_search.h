// The dossier search: the portal's list of a company's dossiers read strictly, each dossier upserted, each attached
// file saved (a failure logged, never fatal), all under the portal lock; and the portal's counts passed on.
#pragma once

#include <cstdint>
#include <string>

#include "core/json.h"
#include "core/result.h"
#include "db/app_state.h"
#include "records/api_response.h"
#include "tax_dossiers/one_shot_request.h"
#include "tax_dossiers/records.h"

namespace sokara::tax_dossiers {

inline constexpr const char* kBadSearchList = "Dữ liệu danh sách không hợp lệ: ";
inline constexpr const char* kMissingFileContent = "Thiếu nội dung file tải về";

// Reads the search list with the record reader: the error is its text ("missing field `items`", "invalid type: null,
// expected i64", "invalid length 1, expected struct PortalSearchResult with 5 elements", ...).
Result<PortalSearchResult> parse_portal_search_result(const Json& value);

// Searches the portal for the dossiers of `mst` and stores them. Answers the search result {"downloaded",
// "enriched", "files_saved", "items", "saved", "total", "validated"}, or the sidecar's failure text (nothing
// stored); rejects with kBadSearchList and the reason, or with the database's text for a failed upsert (earlier
// dossiers stay stored).
Result<records::ApiReply<DossierSearchResult>> tim_kiem_ho_so_thue(const EtaxRequest& request, const AppState& state,
                                                                   const std::string& mst);

}  // namespace sokara::tax_dossiers
