// A company's chart of accounts (`danh_muc_tai_khoan`): upsert, the list of active accounts, the built-in chart of 29
// accounts (fitted to Circular 133 for a company on it) for an empty chart, which puts the company on its regime, and
// soft delete; the chart's rows for the reports.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "books/records.h"
#include "books/standard_chart.h"
#include "core/result.h"
#include "db/app_state.h"
#include "db/sqlite.h"
#include "records/api_response.h"

namespace sokara::books {

// One entry of the built-in chart.
struct DefaultAccount {
  std::string so_tk;
  std::string ten_tk;
  std::string loai_tk;
};

// The built-in chart, 29 accounts in order, as Circular 200 numbers them.
const std::vector<DefaultAccount>& he_thong_tai_khoan_mac_dinh();

// The built-in chart as a company on `regime` keeps it: under Circular 200 the 29 accounts as they stand; under
// Circular 133 each account moved to the one of that chart that does its work (fit_to_regime: selling costs 641 to
// 6421), named as that chart names it, and left out when that chart has none (621, 622, 627: production costs book
// on 154), in the same order.
std::vector<DefaultAccount> built_in_chart(Regime regime);

// The refusal of a regime that is none of kRegimeValues, naming the text given.
std::string unknown_regime_text(std::string_view che_do);

// Adds or overwrites (and reactivates) one account; absent fields take their defaults on update too: level 1, no
// parent, kind "KHAC", the company's regime (standard_chart.h; "tt200" for a company the registry lacks). Answers
// {so_tk}.
Result<records::ApiReply<AccountKey>> ke_toan_upsert_tai_khoan(const AppState& state, const TaiKhoanInput& input);

// The company's active accounts ordered by `so_tk` as text; the database's text on failure.
Result<std::vector<TaiKhoan>> lay_danh_sach_tai_khoan(const AppState& state, const std::string& mst);

// Fills a chart that never had an account with the built-in chart of the regime `che_do` (known_regime; level =
// digits - 2, at least 1) and puts the company on that regime (`che_do_ke_toan`), in one transaction: {seeded: the
// accounts written, 29 under Circular 200}. A company with any account row, deleted ones included, answers
// {reason: "already_exists", seeded: 0} and nothing is written; a regime none of kRegimeValues is the failure
// envelope unknown_regime_text.
Result<records::ApiReply<AccountSeeding>> ke_toan_seed_tai_khoan(const AppState& state, const std::string& mst,
                                                                 const std::string& che_do);

// Marks the account deleted (`active` 0) and answers {so_tk}; an account the company does not have (or has deleted
// already) answers the failure envelope kAccountNotFoundText and the number, and nothing changes.
inline constexpr const char* kAccountNotFoundText = "Không tìm thấy tài khoản để xóa: ";
Result<records::ApiReply<AccountKey>> ke_toan_delete_tai_khoan(const AppState& state, const std::string& mst,
                                                               const std::string& so_tk);

// An account of the chart as a report names it.
struct ChartAccountRow {
  std::string so_tk;
  std::string ten_tk;
  int64_t cap = 1;
  static constexpr const char* kRecordName = "ChartAccountRow";
  static auto fields() {
    return std::make_tuple(records::field("so_tk", &ChartAccountRow::so_tk),
                           records::field("ten_tk", &ChartAccountRow::ten_tk),
                           records::field("cap", &ChartAccountRow::cap));
  }
};

// Every row of the company's chart and of the chart shared by all companies (mst_cty ''), deleted ones too, by
// number as text, the company's own row of a number before the shared one; read tolerantly (a value of another kind
// keeps the field's initial value) on `conn`, so that a report reads it in its own transaction.
Result<std::vector<ChartAccountRow>> chart_rows(db::Connection& conn, const std::string& mst);

}  // namespace sokara::books
