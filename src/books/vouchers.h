// The manual side of the books: saving a voucher with its lines, reading one, listing a date range, deleting one.
// Writes go through voucher_writer.h, so the period locks hold.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "books/records.h"
#include "core/result.h"
#include "db/app_state.h"
#include "db/pool.h"
#include "db/sqlite.h"
#include "records/api_response.h"
#include "records/fields.h"

namespace sokara::books {

// The failure texts of the voucher commands.
inline constexpr const char* kSaveLockedText = "Kỳ kế toán đã khóa — không thể ghi chứng từ";
inline constexpr const char* kDeleteLockedText = "Kỳ kế toán đã khóa — không thể xóa chứng từ";
inline constexpr const char* kVoucherNotFoundText = "Không tìm thấy chứng từ";

// Creates the voucher (no `id`, `nguon` "tay") or changes the company's voucher `id`, replacing its lines; answers
// {id}, with the closing to run again as the message when it was written into a closed period (closed_periods.h). A
// locked period answers kSaveLockedText, an `id` that is not one of the company's vouchers kVoucherNotFoundText, a date
// or line the writer refuses (voucher_checks.h) its text; nothing is written then. Database failures (a duplicate
// number included) are the error.
Result<records::ApiReply<VoucherKey>> ke_toan_save_chung_tu(const AppState& state, const ChungTuInput& input);

// {but_toan: the lines by id, header: the voucher}, every key sorted; kVoucherNotFoundText for an unknown id.
Result<records::ApiReply<ChungTuDetail>> ke_toan_get_chung_tu(const AppState& state, int64_t id);

// The company's vouchers dated `tu_ngay` to `den_ngay` (text comparison, both ends included), of the kind `loai_ct`
// when given, newest date first and within a date the latest created first, as `ChungTu` records.
Result<records::ApiReply<std::vector<ChungTu>>> ke_toan_list_chung_tu(const AppState& state, const std::string& mst,
                                                                      const std::string& tu_ngay,
                                                                      const std::string& den_ngay,
                                                                      const std::optional<std::string>& loai_ct);

// Deletes the company's voucher `id` with its lines unless its date is locked (kDeleteLockedText) or another voucher
// meets it (a reversal, voucher_writer.h kMetVoucherText); answers {id}, with the closing to run again as the message
// when it leaves a closed period. An
// id that no voucher of that company has (none at all, or another company's) is kVoucherNotFoundText, and nothing
// is deleted.
Result<records::ApiReply<VoucherKey>> ke_toan_delete_chung_tu(const AppState& state, const std::string& mst,
                                                              int64_t id);

// The number of the company's vouchers dated `tu_ngay` to `den_ngay` (text comparison, both ends included). A
// database failure is the error.
Result<int64_t> count_vouchers_dated(db::Pool& pool, const std::string& mst, const std::string& tu_ngay,
                                     const std::string& den_ngay);

// Whether the company has a voucher of the kind `loai_ct` numbered `so_ct`, read on `conn` (inside the caller's
// transaction, so that a writer asks and writes as one). A database failure is the error.
Result<bool> has_voucher_numbered(db::Connection& conn, const std::string& mst, const std::string& loai_ct,
                                  const std::string& so_ct);

}  // namespace sokara::books
