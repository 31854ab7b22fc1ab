/*
 * Builds the type shapes that record declarations are made of, and checks two kinds of text,
 * period keys and tax codes. The builders return fresh values and keep no state. tax_code_problem
 * strips white space and hands the rest to the form checks, the shorter earlier form only on
 * request. The codes stored with white space are the one piece of shared mutable state, replaced
 * whole under an exclusive lock and searched under a shared one.
 */
#include "records/schema.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <shared_mutex>
#include <utility>

#include "core/unicode.h"
#include "core/utf8.h"

namespace sokara::records {

namespace {

TypeShape of(Kind kind) { return TypeShape{kind, nullptr, nullptr}; }

}  // namespace

TypeShape text() { return of(Kind::Text); }
// The bound is the fourth member of the aggregate, so both null pointers are spelled out to reach
// it; builders that go through of() leave it at 0, no bound.
TypeShape code_text() { return TypeShape{Kind::Text, nullptr, nullptr, kCodeChars}; }
TypeShape name_text() { return TypeShape{Kind::Text, nullptr, nullptr, kNameChars}; }
TypeShape number_text() { return TypeShape{Kind::Text, nullptr, nullptr, kNumberChars}; }
TypeShape password_text() { return TypeShape{Kind::Text, nullptr, nullptr, kPasswordChars}; }
TypeShape description_text() { return TypeShape{Kind::Text, nullptr, nullptr, kDescriptionChars}; }
TypeShape question_text() { return TypeShape{Kind::Text, nullptr, nullptr, kQuestionChars}; }
TypeShape data_text() { return TypeShape{Kind::Text, nullptr, nullptr, kDataChars}; }
TypeShape report_text() { return TypeShape{Kind::Text, nullptr, nullptr, kReportChars}; }
TypeShape bulk_text() { return TypeShape{Kind::Text, nullptr, nullptr, kBulkChars}; }
TypeShape integer() { return of(Kind::Integer); }
TypeShape int32() { return of(Kind::Int32); }
TypeShape unsigned64() { return of(Kind::Unsigned); }
TypeShape u32() { return of(Kind::U32); }
TypeShape number() { return of(Kind::Number); }
TypeShape boolean() { return of(Kind::Bool); }
TypeShape date() { return of(Kind::Date); }
TypeShape date_text() { return of(Kind::DateText); }
TypeShape datetime() { return of(Kind::DateTime); }
TypeShape tax_code() { return of(Kind::TaxCode); }
TypeShape stored_tax_code() {
  TypeShape t = of(Kind::TaxCode);
  t.earlier_forms = true;
  return t;
}

TypeShape period_key() { return of(Kind::PeriodKey); }

bool is_period_key(std::string_view text) {
  if (!is_period_key_form(text)) return false;
  // The form check has already proved four leading digits, so they are read without another test:
  // "2024-Q3" gives 2000 + 0 + 20 + 4 = 2024.
  const int year = (text[0] - '0') * 1000 + (text[1] - '0') * 100 + (text[2] - '0') * 10 + (text[3] - '0');
  return year >= kFirstBookYear && year <= kLastBookYear;
}

bool is_period_key_form(std::string_view text) {
  const auto digits = [text](std::size_t from, std::size_t count) {
    // Tested before the loop, so that a short text is refused instead of being read past its end.
    if (text.size() < from + count) return false;
    for (std::size_t i = from; i < from + count; ++i) {
      if (text[i] < '0' || text[i] > '9') return false;
    }
    return true;
  };
  if (!digits(0, 4)) return false;
  if (text.size() == 4) return true;
  // From here on the text has exactly seven characters, so indexes 5 and 6 exist.
  if (text.size() != 7 || text[4] != '-') return false;
  if (text[5] == 'Q') return text[6] >= '1' && text[6] <= '4';
  if (!digits(5, 2)) return false;
  // Two digits alone are not enough: "2024-00" gives 0 and "2024-13" gives 13, both refused.
  const int month = (text[5] - '0') * 10 + (text[6] - '0');
  return month >= 1 && month <= 12;
}

namespace {

// `part` is between 1 and `most` ASCII digits.
bool digits_up_to(std::string_view part, std::size_t most) {
  // An empty part is refused, so neither "-001" nor "0101-" passes as an earlier tax code.
  if (part.empty() || part.size() > most) return false;
  for (char c : part) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// The form earlier builds took: at most 10 digits, then "-" and at most 3.
bool is_earlier_tax_code_form(std::string_view compact) {
  // Only the first hyphen splits the code; a second one stays in the tail and fails the digit
  // test, as "4-5" does in "123-4-5".
  const std::size_t hyphen = compact.find('-');
  if (hyphen == std::string_view::npos) return digits_up_to(compact, 10);
  return digits_up_to(compact.substr(0, hyphen), 10) && digits_up_to(compact.substr(hyphen + 1), 3);
}

}  // namespace

std::optional<std::string> tax_code_problem(std::string_view text, std::string_view key, bool earlier_forms) {
  // Its start without white space, as chuan_hoa_mst keeps it: enough to judge its form and to show it.
  constexpr std::size_t kKept = 41;
  const std::string field = key.empty() ? std::string() : fmt::format(" của trường `{}`", key);
  std::string compact;
  bool longer = false;
  for (std::size_t pos = 0; pos < text.size();) {
    const Utf8Char c = utf8_decode_at(text, pos);
    // White space is ruled out first, so a character that is both white space and a control
    // character is dropped, not reported.
    if (c.valid && !is_unicode_space(c.value) && is_unicode_control_or_format(c.value)) {
      return fmt::format("mã số thuế{} không được chứa ký tự điều khiển hay ký tự ẩn (U+{:04X})", field,
                         static_cast<uint32_t>(c.value));
    }
    // Invalid bytes are kept like visible characters, so they fail the form check instead of
    // vanishing and leaving a code that looks right.
    if (!c.valid || !is_unicode_space(c.value)) {
      // The size is tested before a whole character is appended, so the kept text may pass 41
      // bytes but no character is cut: a three-byte one added at 40 gives 43.
      if (compact.size() < kKept) {
        compact.append(text.substr(pos, c.length));
      } else {
        // The scan still runs to the end, because a hidden character after the kept start must
        // refuse the text too.
        longer = true;
      }
    }
    pos += c.length;
  }
  if (compact.empty()) return std::nullopt;
  // "0101234567-1" fails the issued forms and passes only with earlier_forms, as 10 digits and a
  // tail of one.
  if (!longer && (is_tax_code_form(compact) || (earlier_forms && is_earlier_tax_code_form(compact)))) {
    return std::nullopt;
  }
  return fmt::format(
      "mã số thuế \"{}\"{} không hợp lệ: cần 10 chữ số, 10 chữ số kèm dấu - và 3 chữ số của đơn vị phụ thuộc, hoặc "
      "12 chữ số",
      clip_utf8(compact, 40), field);
}

namespace {

// The codes stored with white space, sorted; few, and read only for a code that has white space.
struct StoredWithWhiteSpace {
  std::shared_mutex mu;
  std::vector<std::string> codes;
};

StoredWithWhiteSpace& stored_codes() {
  // Built on the first call, which the language makes thread-safe, and shared by the setter and
  // the lookup.
  static StoredWithWhiteSpace codes;
  return codes;
}

}  // namespace

void set_stored_with_white_space(std::vector<std::string> codes) {
  // Sorting is required by the binary search in stored_with_white_space; it is done before the
  // lock is taken, so readers wait only for the move.
  std::sort(codes.begin(), codes.end());
  codes.erase(std::unique(codes.begin(), codes.end()), codes.end());
  StoredWithWhiteSpace& stored = stored_codes();
  std::unique_lock lock(stored.mu);
  stored.codes = std::move(codes);
}

bool stored_with_white_space(std::string_view code) {
  StoredWithWhiteSpace& stored = stored_codes();
  std::shared_lock lock(stored.mu);
  // The transparent comparison takes the string_view as it is, without building a string for each
  // lookup.
  return std::binary_search(stored.codes.begin(), stored.codes.end(), code, std::less<>());
}

std::string spaced_tax_code_text(std::string_view code, std::string_view key) {
  return fmt::format("mã số thuế \"{}\"{} không hợp lệ: không được có khoảng trắng giữa các ký tự", clip_utf8(code, 40),
                     key.empty() ? std::string() : fmt::format(" của trường `{}`", key));
}

bool is_tax_code_form(std::string_view compact) {
  const auto digits = [](std::string_view part, std::size_t count) {
    // digits_up_to sets only an upper limit, so the exact length is tested here as well.
    return part.size() == count && digits_up_to(part, count);
  };
  if (compact.size() == 14 && compact[10] == '-')
    return digits(compact.substr(0, 10), 10) && digits(compact.substr(11), 3);
  return digits(compact, 10) || digits(compact, 12);
}

TypeShape json_value() { return of(Kind::JsonValue); }
TypeShape json_object() { return of(Kind::JsonObject); }

TypeShape list_of(TypeShape element) {
  TypeShape t = of(Kind::List);
  // The element is held as shared and const, so copies of the list shape point to one element
  // instead of cloning the nested shapes.
  t.element = std::make_shared<const TypeShape>(std::move(element));
  return t;
}

TypeShape record(std::shared_ptr<const RecordShape> decl) {
  TypeShape t = of(Kind::Record);
  t.record = std::move(decl);
  return t;
}

}  // namespace sokara::records
