/*
 * Maps one JSON item of the portal's list to a database row. hoa_don_tu_json_gdt drives the work:
 * the two key readers try candidate keys in order, and their texts are trimmed before the date and
 * status converters see them. The date readers leave the calendar part to parse_date and check the
 * clock part with a small Scanner. No state is kept between calls, and a member that cannot be
 * used ends as an empty text, 0 or no value instead of an error.
 */
#include "tax_portal/invoice_mapping.h"

#include <fmt/format.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>

#include "core/dates.h"
#include "core/decimal_text.h"
#include "core/json.h"
#include "core/utf8.h"

namespace sokara::tax_portal {

namespace {

// The result points into `item` and must not outlive it. Null means the key is absent; a member
// holding JSON null still gives a pointer, and the readers below decide what to do with it.
const Json* member(const Json& item, std::string_view key) {
  auto it = item.find(key);
  return it == item.end() ? nullptr : &*it;
}

// A member read by the text reader: a text, or an integer within the signed 64-bit range.
std::optional<std::string> text_of(const Json& value) {
  if (value.is_string()) return value.get<std::string>();
  // An invoice number sent as the JSON number 123 thus becomes "123".
  if (auto n = json_int64(value)) return std::to_string(*n);
  return std::nullopt;
}

// A member read by the number reader: a JSON number, or a text that core/decimal_text.h reads whole as a finite
// number.
std::optional<double> number_of(const Json& value) {
  if (value.is_number()) return value.get<double>();
  double out = 0;
  // The order of the tests matters: get_ref throws on a value that is not a string, so is_string
  // comes first. isfinite keeps infinities and NaN out of the amounts.
  if (!value.is_string() || !read_decimal_text(value.get_ref<const std::string&>(), out) || !std::isfinite(out)) {
    return std::nullopt;
  }
  return out;
}

// A cursor over a date text that reads fixed fields.
struct Scanner {
  std::string_view text;
  std::size_t pos = 0;

  bool done() const { return pos == text.size(); }
  bool literal(char c) {
    if (pos < text.size() && text[pos] == c) {
      ++pos;
      return true;
    }
    return false;
  }
  bool one_of(std::string_view chars) {
    if (pos < text.size() && chars.find(text[pos]) != std::string_view::npos) {
      ++pos;
      return true;
    }
    return false;
  }
  // Between `min` and `max` digits (as many as there are, up to `max`); none when fewer than `min`.
  std::optional<int> number(std::size_t min, std::size_t max) {
    std::size_t n = 0;
    int value = 0;
    while (n < max && pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
      value = value * 10 + (text[pos] - '0');
      ++pos;
      ++n;
    }
    // Digits read before this failure stay consumed. That does no harm because the callers give up
    // on the whole text and never rewind.
    if (n < min) return std::nullopt;
    return value;
  }
};

// A `field_min` of 2 demands "09:05:07", while 1 also takes "9:5:7"; a field never has more than
// two digits.
bool clock_time(Scanner& s, std::size_t field_min) {
  auto h = s.number(field_min, 2);
  if (!h || *h > 23 || !s.literal(':')) return false;
  auto mi = s.number(field_min, 2);
  if (!mi || *mi > 59 || !s.literal(':')) return false;
  auto se = s.number(field_min, 2);
  // Second 60 is accepted so that a leap second does not cost the invoice its date.
  return se && *se <= 60;
}

std::optional<std::chrono::year_month_day> year_first(std::string_view text) {
  return parse_date(text, DateForm::YearMonthDay);
}

// The date of "YYYY-MM-DD" (two-digit fields), "T", "t" or a blank, a time, an optional fraction and "Z" or an offset.
std::optional<std::chrono::year_month_day> rfc3339_date(std::string_view text) {
  // Keeps the scanner's start at offset 10 within the text.
  if (text.size() < 10) return std::nullopt;
  auto date = year_first(text.substr(0, 10));
  Scanner s{text, 10};
  if (!date || !s.one_of("Tt ") || !clock_time(s, 2)) return std::nullopt;
  if (s.literal('.') && !s.number(1, std::numeric_limits<std::size_t>::max())) return std::nullopt;
  // The offset is checked but never applied: "2024-03-05T23:30:00Z" stays 2024-03-05, although
  // that moment is already the 6th at +07:00.
  if (!s.one_of("Zz")) {
    if (!s.one_of("+-")) return std::nullopt;
    auto oh = s.number(2, 2);
    if (!oh || *oh > 23 || !s.literal(':')) return std::nullopt;
    auto om = s.number(2, 2);
    if (!om || *om > 59) return std::nullopt;
  }
  if (!s.done()) return std::nullopt;
  return date;
}

// The date of "YYYY-M-D", a blank and "H:M:S".
std::optional<std::chrono::year_month_day> date_time_date(std::string_view text) {
  const std::size_t blank = text.find(' ');
  if (blank == std::string_view::npos) return std::nullopt;
  auto date = year_first(text.substr(0, blank));
  // The blank was found inside the text, so this start is at most text.size(), where the scanner
  // simply finds nothing to read.
  Scanner s{text, blank + 1};
  if (!date || !clock_time(s, 1) || !s.done()) return std::nullopt;
  return date;
}

}  // namespace

std::string json_chuoi_theo_khoa(const Json& item, std::initializer_list<std::string_view> keys) {
  if (!item.is_object()) return {};
  for (std::string_view key : keys) {
    const Json* value = member(item, key);
    if (!value) continue;
    // A member of an unusable kind passes the search on to the next key, but an empty text ends
    // it: {"so_hd": "", "shdon": 7} gives "".
    if (auto text = text_of(*value)) return std::move(*text);
  }
  return {};
}

double json_so_theo_khoa(const Json& item, std::initializer_list<std::string_view> keys) {
  if (!item.is_object()) return 0;
  for (std::string_view key : keys) {
    const Json* value = member(item, key);
    if (!value) continue;
    // Zero counts as found: {"tong_tien": 0, "tgtttbso": 500} gives 0, not 500.
    if (auto number = number_of(*value)) return *number;
  }
  return 0;
}

std::string ngay_iso_sang_vn(std::string_view text) {
  auto date = year_first(text);
  if (!date) return std::string(text);
  // "2024-03-05" becomes "05/03/2024".
  return fmt::format("{:02}/{:02}/{:04}", static_cast<unsigned>(date->day()), static_cast<unsigned>(date->month()),
                     static_cast<int>(date->year()));
}

std::string digits_only(std::string_view text) {
  std::string out;
  // Going byte by byte is enough for UTF-8, since no byte of a multi-byte character falls between
  // '0' and '9'.
  for (char c : text) {
    if (c >= '0' && c <= '9') out.push_back(c);
  }
  return out;
}

std::string invoice_status_label(std::string_view tthai) {
  // A missing status counts as a new invoice. Each label is accepted beside its code, so an item
  // already in local form keeps its status when mapped again.
  if (tthai.empty() || tthai == "1" || tthai == "Hợp lệ" || tthai == "Hóa đơn mới") return "Hóa đơn mới";
  if (tthai == "2" || tthai == "Hóa đơn thay thế") return "Hóa đơn thay thế";
  if (tthai == "3" || tthai == "Hóa đơn điều chỉnh") return "Hóa đơn điều chỉnh";
  if (tthai == "4" || tthai == "Hóa đơn đã bị thay thế") return "Hóa đơn đã bị thay thế";
  if (tthai == "5" || tthai == "Hóa đơn đã bị điều chỉnh") return "Hóa đơn đã bị điều chỉnh";
  if (tthai == "6" || tthai == "Bị hủy" || tthai == "Hóa đơn đã bị hủy") return "Hóa đơn đã bị hủy";
  // An unknown status is kept as it came, so "7" is stored as "7".
  return std::string(tthai);
}

std::optional<std::string> processing_result_label(std::string_view ttxly) {
  // The position is the code: "5" picks "Đã cấp mã hóa đơn". Reordering the entries would change
  // the meaning of every code.
  static constexpr const char* kTexts[] = {"Cục thuế đã nhận",
                                           "Đang kiểm tra điều kiện cấp mã",
                                           "CQT từ chối hóa đơn theo lần phát sinh",
                                           "Hóa đơn đủ điều kiện cấp mã",
                                           "Hóa đơn không đủ điều kiện cấp mã",
                                           "Đã cấp mã hóa đơn",
                                           "Cục thuế đã nhận không mã",
                                           "Đã kiểm tra định kỳ HĐĐT không có mã",
                                           "Cục thuế đã nhận HĐ có mã từ MTT"};
  if (ttxly.empty()) return std::nullopt;
  // The bounds '0' to '8' match the nine entries above and must change together with them; other
  // texts are kept as they are.
  if (ttxly.size() == 1 && ttxly[0] >= '0' && ttxly[0] <= '8') return std::string(kTexts[ttxly[0] - '0']);
  return std::string(ttxly);
}

std::optional<std::string> invoice_date(std::string_view text) {
  if (text.empty()) return std::nullopt;
  auto date = rfc3339_date(text);
  if (!date) date = year_first(text);
  // Only the first ten bytes count here, so "05/03/2024 10:20" gives 2024-03-05 whatever follows
  // the date.
  if (!date && text.size() >= 10) date = parse_date(text.substr(0, 10), DateForm::DayMonthYearSlash);
  if (!date) date = date_time_date(text);
  if (!date) return std::nullopt;
  return iso_date(*date);
}

std::string original_invoice_reference(const Json& item) {
  if (std::string local = json_chuoi_theo_khoa(item, {"ma_hd_goc"}); !local.empty()) return local;
  auto field = [&](std::string_view key) { return std::string(trim_unicode_space(json_chuoi_theo_khoa(item, {key}))); };
  const std::string number = field("shdgoc");
  // Form and series without a number do not identify an invoice, so they give no reference.
  if (number.empty()) return {};
  // Either part may be missing: series "C24TAA" alone with number "123" gives "C24TAA-123".
  const std::string form_and_series = field("khmshdgoc") + field("khhdgoc");
  return form_and_series.empty() ? number : form_and_series + "-" + number;
}

invoices::HoaDonTuGdt hoa_don_tu_json_gdt(const Json& item, std::string_view mst_cty, std::string_view chieu) {
  invoices::HoaDonTuGdt row;
  // `khmshdon` is also a candidate for ky_hieu_mau below, so an item carrying only that key fills
  // both columns.
  row.loai_hd = json_chuoi_theo_khoa(item, {"loai_hd", "hdon", "khmshdon"});
  row.chieu = chieu;
  row.ky_hieu_mau = json_chuoi_theo_khoa(item, {"ky_hieu_mau", "khmshdon"});
  row.ky_hieu_hd = json_chuoi_theo_khoa(item, {"ky_hieu_hd", "khhdon"});
  row.so_hd = json_chuoi_theo_khoa(item, {"so_hd", "shdon"});
  // The key is chosen before its text is read as a date, so an unreadable `tdlap` gives no date
  // and does not lead on to `ntao`.
  row.ngay_hd = invoice_date(trim_unicode_space(json_chuoi_theo_khoa(item, {"ngay_hd", "tdlap", "ntao", "nky"})));
  row.ma_cqt = json_chuoi_theo_khoa(item, {"ma_cqt", "cqt", "mcqt"});
  row.mst_nguoi_ban = json_chuoi_theo_khoa(item, {"mst_nguoi_ban", "nbmst"});
  row.ten_nguoi_ban = json_chuoi_theo_khoa(item, {"ten_nguoi_ban", "nbten"});
  row.dia_chi_nguoi_ban = json_chuoi_theo_khoa(item, {"dia_chi_nguoi_ban", "nbdchi"});
  row.mst_nguoi_mua = json_chuoi_theo_khoa(item, {"mst_nguoi_mua", "nmmst"});
  row.ten_nguoi_mua = json_chuoi_theo_khoa(item, {"ten_nguoi_mua", "nmten"});
  row.dia_chi_nguoi_mua = json_chuoi_theo_khoa(item, {"dia_chi_nguoi_mua", "nmdchi"});
  row.tien_truoc_thue = json_so_theo_khoa(item, {"tien_truoc_thue", "tgtcthue"});

  // The first entry of the rate list is preferred, but only when its `tsuat` is a text. Otherwise
  // the flat keys decide. Later entries are not looked at; they survive only in raw_json.
  bool rate_found = false;
  if (item.is_object()) {
    const Json* rates = member(item, "thttltsuat");
    if (rates && rates->is_array() && !rates->empty() && rates->front().is_object()) {
      const Json* rate = member(rates->front(), "tsuat");
      if (rate && rate->is_string()) {
        row.thue_suat = rate->get<std::string>();
        rate_found = true;
      }
    }
  }
  if (!rate_found) row.thue_suat = json_chuoi_theo_khoa(item, {"thue_suat", "tsthue", "tsuat"});

  row.tien_thue = json_so_theo_khoa(item, {"tien_thue", "tgtthue"});
  row.tong_tien = json_so_theo_khoa(item, {"tong_tien", "tgtttbso"});
  row.dong_tien = json_chuoi_theo_khoa(item, {"dong_tien", "dvtte", "tiente"});
  // Only the currency gets a default; an exchange rate that is not given stays 0.
  if (row.dong_tien.empty()) row.dong_tien = "VND";
  row.ty_gia = json_so_theo_khoa(item, {"ty_gia", "tgia", "tygia"});
  row.hinh_thuc_tt = json_chuoi_theo_khoa(item, {"hinh_thuc_tt", "htttoan"});
  row.trang_thai = invoice_status_label(trim_unicode_space(json_chuoi_theo_khoa(item, {"tthai", "trang_thai"})));
  row.ket_qua_kiem_tra = processing_result_label(trim_unicode_space(json_chuoi_theo_khoa(item, {"ttxly"})));
  row.ma_hd_goc = original_invoice_reference(item);
  row.raw_json = write_json(item);
  row.mst_cty = mst_cty;
  return row;
}

}  // namespace sokara::tax_portal
