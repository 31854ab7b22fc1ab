// Listing and setting a company's period locks (rows of `ky_khoa_so`); the check itself is period_lock.h.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "books/records.h"
#include "core/result.h"
#include "db/app_state.h"
#include "records/api_response.h"
#include "records/fields.h"

namespace sokara::books {

// The kind of period a key names: "nam" for a year "YYYY", "quy" for a quarter "YYYY-Qn", "thang" for a month
// "YYYY-MM"; none for a text of none of these forms.
std::optional<std::string> period_kind(std::string_view ky);

// Every lock row of the company, locked and unlocked, by `ky` descending as text, each {khoa, ky, loai_ky}: `loai_ky`
// is the kind of its key (period_kind; earlier builds stored "thang" for every kind), or for a key of no such form the
// stored text; a value that is not text reads as "", `khoa` is true only for the integer 1. Database failures are the
// error.
Result<records::ApiReply<std::vector<KyKhoaSo>>> ke_toan_list_khoa_so(const AppState& state, const std::string& mst);

// Locks (`khoa` true) or unlocks the period `ky` of the company, creating its row on first use, with the kind of its
// key as `loai_ky` (period_kind); the kind a caller sends in `loai_ky` is taken only for a key of no such form, which
// the command never lets through (else "thang"). `ky` is stored as sent; its command refuses, before this runs, a key
// of none of the three forms a lock is read under or of a year the books do not keep (records::period_key()), which
// would lock nothing. Answers {khoa, ky}.
Result<records::ApiReply<PeriodLockChange>> ke_toan_khoa_so(const AppState& state, const std::string& mst,
                                                            const std::string& ky,
                                                            const std::optional<std::string>& loai_ky, bool khoa);

}  // namespace sokara::books
