// One item of the portal's invoice list turned into the `hoa_don` row that the download writes: each column picked
// from a fixed list of candidate keys (the portal's short names or the local column names), numbers, dates and the
// portal's status codes converted, the whole item kept as canonical JSON. Never fails: any JSON value gives a row.
#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "core/json.h"
#include "invoices/portal_rows.h"

namespace sokara::tax_portal {

// The first of `keys` whose member is a text (that text, even empty) or an integer within the signed 64-bit range
// (its decimal text); "" when none is, or when `item` is not an object.
std::string json_chuoi_theo_khoa(const Json& item, std::initializer_list<std::string_view> keys);

// The first of `keys` whose member is a number, or a text that read_decimal_text (core/decimal_text.h) reads whole
// as a finite number (optional sign, digits, optional fraction and exponent; no blanks, separators or comma); 0 when
// none is.
double json_so_theo_khoa(const Json& item, std::initializer_list<std::string_view> keys);

// "YYYY-MM-DD" as "DD/MM/YYYY" for the portal's list request; any other text unchanged.
std::string ngay_iso_sang_vn(std::string_view text);

// The ASCII digits of `text`, in order.
std::string digits_only(std::string_view text);

// The stored status text of the portal's `tthai` value (already trimmed).
std::string invoice_status_label(std::string_view tthai);

// The stored processing text of the portal's `ttxly` value (already trimmed); none for an empty value.
std::optional<std::string> processing_result_label(std::string_view ttxly);

// The calendar date of a portal date text (already trimmed) as "YYYY-MM-DD": an RFC 3339 date-time with an offset
// (the date as written), "YYYY-MM-DD", the first 10 bytes as "DD/MM/YYYY", or "YYYY-MM-DD HH:MM:SS"; none otherwise.
std::optional<std::string> invoice_date(std::string_view text);

// The reference of the earlier invoice that the item replaces or adjusts: the item's own `ma_hd_goc` when it is not
// empty (a row in local form), otherwise built from the portal's fields that name the original: form `khmshdgoc`
// and series `khhdgoc` joined, "-", number `shdgoc` ("1C24TAA-123"; the number alone without form and series).
// Empty when the item names no original: the invoice's own code (`mhdon`) and id never count as one.
std::string original_invoice_reference(const Json& item);

// The row of one portal item for company `mst_cty` and direction `chieu`.
invoices::HoaDonTuGdt hoa_don_tu_json_gdt(const Json& item, std::string_view mst_cty, std::string_view chieu);

}  // namespace sokara::tax_portal
