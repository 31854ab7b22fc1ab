// A company's partners (`doi_tuong`): upsert by code, the list of active partners, soft delete, and the partner of an
// invoice's counterparty, found by tax code or added from the invoice.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "books/records.h"
#include "core/result.h"
#include "db/app_state.h"
#include "db/sqlite.h"
#include "records/api_response.h"

namespace sokara::books {

// Inserts the partner, or overwrites the company's row of that code and reactivates it; an absent field clears its
// column (`loai` goes back to "KH"). Answers {ma_dt}.
Result<records::ApiReply<PartnerKey>> ke_toan_upsert_doi_tuong(const AppState& state, const DoiTuongInput& input);

// The company's active partners, of the kind `loai` when given (an empty text is a kind), by name in byte order.
Result<std::vector<DoiTuong>> lay_danh_sach_doi_tuong(const AppState& state, const std::string& mst,
                                                      const std::optional<std::string>& loai);

// Marks the partner deleted (`active` 0) and answers {ma_dt}; a partner the company does not have (or has deleted
// already) answers the failure envelope kPartnerNotFoundText and the code, and nothing changes.
inline constexpr const char* kPartnerNotFoundText = "Không tìm thấy đối tượng để xóa: ";
Result<records::ApiReply<PartnerKey>> ke_toan_delete_doi_tuong(const AppState& state, const std::string& mst,
                                                               const std::string& ma_dt);

// On the caller's connection (a writer's transaction): the id of the company's partner whose tax code is `mst` once
// its white space is removed, an active one before an inactive one, then the oldest; else the partner whose code is
// that tax code; else a new active partner added from the invoice (code and tax code `mst`, name `ten`, address
// `dia_chi`, kind `loai`: "KH" for a customer, "NCC" for a supplier). None for a blank tax code. The error is the
// database's text.
Result<std::optional<int64_t>> partner_for_invoice(db::Connection& conn, std::string_view mst_cty, std::string_view mst,
                                                   std::string_view ten, const std::optional<std::string>& dia_chi,
                                                   std::string_view loai);

}  // namespace sokara::books
