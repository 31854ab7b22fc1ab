// A company's chart of accounts (`danh_muc_tai_khoan`): upsert, the list of active accounts, the built-in chart of 29
// accounts for an empty chart, and soft delete.
#pragma once

#include <string>
#include <vector>

#include "books/records.h"
#include "core/result.h"
#include "db/app_state.h"
#include "records/api_response.h"

namespace sokara::books {

// One entry of the built-in chart.
struct DefaultAccount {
  const char* so_tk;
  const char* ten_tk;
  const char* loai_tk;
};

// The built-in chart, 29 accounts in order, the same for every regime.
const std::vector<DefaultAccount>& he_thong_tai_khoan_mac_dinh();

// Adds or overwrites (and reactivates) one account; absent fields take their defaults on update too: level 1, no
// parent, kind "KHAC", regime "tt200". Answers {so_tk}.
Result<records::ApiReply<AccountKey>> ke_toan_upsert_tai_khoan(const AppState& state, const TaiKhoanInput& input);

// The company's active accounts ordered by `so_tk` as text; the database's text on failure.
Result<std::vector<TaiKhoan>> lay_danh_sach_tai_khoan(const AppState& state, const std::string& mst);

// Fills a chart that never had an account with the built-in chart (level = digits - 2, at least 1; regime `che_do`)
// in one transaction: {seeded: 29}; a company with any account row, deleted ones included, answers
// {reason: "already_exists", seeded: 0} and nothing is written.
Result<records::ApiReply<AccountSeeding>> ke_toan_seed_tai_khoan(const AppState& state, const std::string& mst,
                                                                 const std::string& che_do);

// Marks the account deleted (`active` 0) and answers {so_tk}; an account the company does not have (or has deleted
// already) answers the failure envelope kAccountNotFoundText and the number, and nothing changes.
inline constexpr const char* kAccountNotFoundText = "Không tìm thấy tài khoản để xóa: ";
Result<records::ApiReply<AccountKey>> ke_toan_delete_tai_khoan(const AppState& state, const std::string& mst,
                                                               const std::string& so_tk);

}  // namespace sokara::books
