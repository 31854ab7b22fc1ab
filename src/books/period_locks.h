// Listing and setting a company's period locks (rows of `ky_khoa_so`); the check itself is period_lock.h.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "books/records.h"
#include "core/result.h"
#include "db/app_state.h"
#include "records/api_response.h"
#include "records/fields.h"

namespace sokara::books {

// Every lock row of the company, locked and unlocked, by `ky` descending as text, each {khoa, ky, loai_ky}; a value
// that is not text reads as "", `khoa` is true only for the integer 1. Database failures are the error.
Result<records::ApiReply<std::vector<KyKhoaSo>>> ke_toan_list_khoa_so(const AppState& state, const std::string& mst);

// Locks (`khoa` true) or unlocks the period `ky` of the company, creating its row on first use; `loai_ky` is
// `loai_ky` when given (any text), else "thang". `ky` is stored as sent; its command refuses, before this runs, a key
// of none of the three forms a lock is read under (records::period_key()), which would lock nothing. Answers
// {khoa, ky}.
Result<records::ApiReply<PeriodLockChange>> ke_toan_khoa_so(const AppState& state, const std::string& mst,
                                                            const std::string& ky,
                                                            const std::optional<std::string>& loai_ky, bool khoa);

}  // namespace sokara::books
