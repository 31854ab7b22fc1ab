// Declarations of argument and result records: each field once (key, type, presence), and that declaration drives
// both reading (records/reader.h) and the generated front-end command map.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"

namespace sokara::records {

// The type words of the record tables.
enum class Kind {
  Text,        // a JSON string
  Integer,     // signed 64-bit, written without point or exponent
  Int32,       // signed 32-bit
  Unsigned,    // 0 .. 2^64-1
  U32,         // 0 .. 2^32-1
  Number,      // any JSON number, read as a 64-bit float
  Bool,        // true or false
  Date,        // a JSON string that is a calendar day "YYYY-MM-DD", wherever it stands (records/reader.h)
  DateText,    // a JSON string naming a day that its command reads itself (what an unreadable one means is its own)
  DateTime,    // a JSON string, form not checked
  TaxCode,     // a JSON string of a tax code's form, nothing hidden in it (tax_code_problem)
  PeriodKey,   // a JSON string naming a period that can be locked: "YYYY", "YYYY-MM" or "YYYY-Qn" of a year the books
               // keep (is_period_key)
  List,        // a JSON array of `element`
  Record,      // a nested record
  JsonValue,   // any JSON value, unchanged
  JsonObject,  // any JSON value, unchanged (the tables call it an object but read it as a value)
};

struct RecordShape;

struct TypeShape {
  Kind kind = Kind::JsonValue;
  std::shared_ptr<const TypeShape> element;   // for List
  std::shared_ptr<const RecordShape> record;  // for Record
  std::size_t max_chars = 0;                  // for Text: the most Unicode characters it may hold (0: no bound)
  bool earlier_forms = false;                 // for TaxCode: also the shorter forms earlier builds stored
};

enum class Presence {
  Required,  // the key must be there with a value of the type; null is a wrong type
  Optional,  // a missing key and null both give none
  Default,   // a missing key gives `default_value`
};

struct FieldShape {
  std::string key;
  TypeShape type;
  Presence presence = Presence::Required;
  Json default_value;                   // for Presence::Default
  std::vector<std::string> other_keys;  // further key names a reader accepts for this field
  bool omitted_when_none = false;       // written: an absent value leaves the key out instead of writing null
  bool null_when_present = false;       // written: a key that is there may hold null (with omitted_when_none)
};

struct RecordShape {
  std::string name;  // as the record tables name it; appears in "struct R" texts
  std::vector<FieldShape> fields;
  // Array form: how many fields at the end may be left off (0 = none may be). When not 0, every field that is not
  // Required takes its absence or default when the array ends before it, so a too-short array's "invalid length n"
  // names the position of the first Required field it lacks; with 0, n is the array's length.
  size_t optional_tail = 0;
  // Written as a free JSON object: keys in ascending byte order instead of declaration order.
  bool sorted_keys = false;
};

// Builders, so that tables of declarations read like the record tables.
TypeShape text();
// Texts a person types, bounded so that no stored name, number or description grows past what anyone would write:
// the reader refuses a longer one in Vietnamese (records/reader.h). A command's text argument declared without a
// bound is held to kDescriptionChars (records::read_argument); one that may be longer says so with its own word.
inline constexpr std::size_t kCodeChars = 50;           // a kind or a code word: a partner's kind, a costing method
inline constexpr std::size_t kNameChars = 400;          // a name: a company's, a partner's, an item's, an account's
inline constexpr std::size_t kNumberChars = 100;        // a number or a code: a voucher's, an account's, an item's
inline constexpr std::size_t kPasswordChars = 256;      // a password: far beyond any a portal takes
inline constexpr std::size_t kDescriptionChars = 2000;  // a description, an address, a note
inline constexpr std::size_t kQuestionChars = 20'000;   // a question put to the assistant, pasted text and all
inline constexpr std::size_t kDataChars = 256 * 1024;   // a record's data written as JSON text (the audit trail)
inline constexpr std::size_t kReportChars = 1 << 20;    // a crash report's message or stack
inline constexpr std::size_t kBulkChars = 64 << 20;     // a whole file's text handed over (its command bounds it)
TypeShape code_text();
TypeShape name_text();
TypeShape number_text();
TypeShape password_text();
TypeShape description_text();
TypeShape question_text();
TypeShape data_text();
TypeShape report_text();
TypeShape bulk_text();
TypeShape integer();
TypeShape int32();
TypeShape unsigned64();
TypeShape u32();
TypeShape number();
TypeShape boolean();
TypeShape date();
TypeShape date_text();
TypeShape datetime();
// A tax code. As a command's argument (read_argument) it is read without the white space around it, so that
// "0101234567 " and "0101234567" name one company; white space inside it is refused (no code has any), and a code
// that a company was stored under by an earlier build, white space and all (stored_with_white_space), is kept exactly
// as it names that company.
TypeShape tax_code();
// A tax code that names a company already stored: the forms of tax_code(), and also those earlier builds took (at
// most 10 digits, then for a dependent unit "-" and at most 3), so that a company registered under one can still be
// deleted.
TypeShape stored_tax_code();
TypeShape period_key();
TypeShape json_value();
TypeShape json_object();
TypeShape list_of(TypeShape element);
TypeShape record(std::shared_ptr<const RecordShape> decl);

// Why `text` cannot be a tax code: it holds a control character that is not white space (NUL, ESC, DEL, C1) or an
// invisible format character (zero-width space, direction marks, BOM), either of which makes a second tax code look
// exactly like the first; or, its white space left out, it is not of the tax code's form (is_tax_code_form). The
// text names the field `key` when one is given (inside a record; at the top the dispatcher's prefix names the
// argument); with `earlier_forms` the shorter forms of stored_tax_code() pass too. None when it may be one, and for a
// blank text, which each command judges; white space is left to chuan_hoa_mst, which removes it.
std::optional<std::string> tax_code_problem(std::string_view text, std::string_view key = {},
                                            bool earlier_forms = false);

// The tax codes that companies are stored under with white space in them, as builds that kept a code as typed stored
// them. Each names its own company exactly as stored: a command's tax code argument that is one of them is kept as
// given instead of being trimmed. Process-wide; the store publishes them (`set_stored_with_white_space`) when it
// opens and again when a company is deleted. Codes without white space are never listed.
void set_stored_with_white_space(std::vector<std::string> codes);
bool stored_with_white_space(std::string_view code);

// The rejection detail of a tax code argument with white space between its characters, `key` naming the field inside a
// record (empty at the top).
std::string spaced_tax_code_text(std::string_view code, std::string_view key = {});

// Whether `compact` (a tax code without white space) has a form the tax authority issues: 10 digits (an
// enterprise), 10 digits, "-" and 3 digits (a dependent unit), or 12 digits (an individual's or a household
// business's personal identification number, their tax code since 1 July 2025).
bool is_tax_code_form(std::string_view compact);

// The years the books keep: a voucher is dated, and a period locked, only within them (a period outside them holds no
// voucher, so a lock of it would lock nothing).
inline constexpr int kFirstBookYear = 1900;
inline constexpr int kLastBookYear = 2099;

// Whether `text` has one of the three forms a period lock is kept under: a year "YYYY", a month "YYYY-MM" (01 to 12)
// or a quarter "YYYY-Qn" (1 to 4), of any year.
bool is_period_key_form(std::string_view text);

// Whether `text` is a period key of the books: of one of those forms, of a year kFirstBookYear..kLastBookYear; any
// other text would lock nothing.
bool is_period_key(std::string_view text);

}  // namespace sokara::records
