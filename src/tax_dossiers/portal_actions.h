// The tax e-portal commands that pass one request each: the captcha (never under the portal lock), the login (under
// it for its request only), one dossier's detail (stored on its row) and one dossier's file (saved in the company's
// dossier folder), the last two holding the lock until their answer is built.
#pragma once

#include <string>

#include "core/result.h"
#include "db/app_state.h"
#include "records/fields.h"
#include "tax_dossiers/one_shot_request.h"
#include "tax_dossiers/records.h"

namespace sokara::tax_dossiers {

// The portal's captcha for `mst`: the sidecar's data as it came, or its failure text.
records::ApiResponse thue_dien_tu_lay_captcha(const EtaxRequest& request, const std::string& mst);

// Logs `mst` in to the portal (the sidecar holds the login); the sidecar's data or its failure text.
records::ApiResponse thue_dien_tu_dang_nhap(const EtaxRequest& request, const AppState& state, const std::string& mst);

// One dossier's detail: stores "fields", "tien_trinh" (compact JSON, the text null when absent) and "raw_html" on
// its row and answers the sidecar's data; a database failure rejects the call.
Result<records::ApiResponse> thue_dien_tu_lay_chi_tiet(const EtaxRequest& request, const AppState& state,
                                                       const std::string& mst, const std::string& ma_ho_so);

// One dossier's file: saved by luu_file_ho_so, answered as {"file_path"}; a failure to save rejects the call.
Result<records::ApiReply<DossierFile>> thue_dien_tu_tai_ho_so(const EtaxRequest& request, const AppState& state,
                                                              const std::string& mst, const std::string& ma_ho_so);

}  // namespace sokara::tax_dossiers
