// The register of digital-signature tokens (`quan_ly_token_hsm`): what the user typed in about each device (provider,
// kind, serial, expiry date, invoices bought and used), listed with the days and invoices left and warnings for
// devices close to expiry or to the end of their quota. It holds no secret of the token itself.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "core/clock.h"
#include "core/result.h"
#include "db/pool.h"
#include "oversight/records.h"
#include "records/fields.h"

namespace sokara::oversight {

// One token as the list query reads it; an unreadable text reads as "" and an unreadable number as 0.
struct TokenRow {
  int64_t id = 0;
  std::string mst_cty;
  std::optional<std::string> ten_cty;
  std::string nha_cung_cap;
  std::optional<std::string> loai_chu_ky;
  std::optional<std::string> seri_token;
  std::optional<std::string> ngay_het_han;
  int64_t so_hd_tong = 0;
  int64_t so_hd_da_dung = 0;
  std::optional<std::string> ghi_chu;
  static constexpr const char* kRecordName = "TokenRow";
  static auto fields() {
    using records::field;
    using T = TokenRow;
    return std::make_tuple(field("id", &T::id), field("mst_cty", &T::mst_cty), field("ten_cty", &T::ten_cty),
                           field("nha_cung_cap", &T::nha_cung_cap), field("loai_chu_ky", &T::loai_chu_ky),
                           field("seri_token", &T::seri_token), field("ngay_het_han", &T::ngay_het_han),
                           field("so_hd_tong", &T::so_hd_tong), field("so_hd_da_dung", &T::so_hd_da_dung),
                           field("ghi_chu", &T::ghi_chu));
  }
};

// The list entry of `row` on the day `today`: days to expiry (none without a "YYYY-MM-DD" date), invoices left (never
// below 0) and the two warnings (30 days or fewer; 50 invoices or fewer of a quota).
TokenHsm doc_dong_token_hsm(const TokenRow& row, std::chrono::year_month_day today);

// Inserts a token, or with `id` overwrites that row's nine columns; values are stored as received. The error is the
// database's text (a second token of one company, provider and serial among them).
Status ke_toan_save_token(db::Pool& pool, const SaveTokenInput& input);

// Every token of every company: undated first, then by expiry text, newest first among equals; a token without a
// company name takes the registry's. The error is the database's text.
Result<std::vector<TokenHsm>> ke_toan_list_tokens(db::Pool& pool, const Clock& clock);

// Deletes the token `id`; whether there was one (the command answers kTokenNotFoundText when not). The error is the
// database's text.
inline constexpr const char* kTokenNotFoundText = "Không tìm thấy chữ ký số để xóa";
Result<bool> ke_toan_delete_token(db::Pool& pool, int64_t id);

}  // namespace sokara::oversight
