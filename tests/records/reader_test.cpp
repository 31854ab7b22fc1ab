/*
 * Checks what reading a JSON text against a type shape gives: the normalised value written back as
 * JSON, or the exact error detail. The builders at the top declare sample record shapes, and a
 * table row pairs a shape with an input and its expected outcome. Both parameterised suites run
 * their rows through outcome_of, which parses, reads and writes back; they differ only in the
 * reading function they pass, read_value or read_argument. The second suite also depends on a
 * registered set of stored codes, which has to be in place before the read and is emptied after
 * each test.
 */
#include "records/reader.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/field_shapes.h"

namespace sokara::records {
namespace {

using testing::also;
using testing::optional;
using testing::required;
using testing::with_default;

// One required field before two optional ones, so the same shape shows a missing required key as
// an error and a missing optional key as null. The record's name matters too: it appears word for
// word in refusals such as "expected struct RagQueryParams".
TypeShape query_params() {
  // Built once on the first call, so later calls wrap the same declaration. The closing 0 is the
  // number of trailing fields an array form may leave off: here none, so ["q",null] is refused
  // with "invalid length 2" although the missing third field is optional.
  static const auto decl = std::make_shared<const RecordShape>(RecordShape{
      "RagQueryParams",
      {required("question", text()), optional("mst", text()), optional("attached_doc_ids", list_of(text()))},
      0});
  return record(decl);
}

// A single field is the one count for which the length error says "1 element" instead of
// "elements".
TypeShape one_field() {
  static const auto decl = std::make_shared<const RecordShape>(RecordShape{"One", {required("a", integer())}, 0});
  return record(decl);
}

TypeShape all_optional() {
  // With no required field, {} reads as a whole record. The default of 7 is deliberately neither
  // zero nor null, so the expected "n":7 can only come from the declared default.
  static const auto decl = std::make_shared<const RecordShape>(
      RecordShape{"Opt", {optional("note", text()), optional("amount", number()), with_default("n", integer(), 7)}, 0});
  return record(decl);
}

// The last three fields have defaults and the closing 3 lets an array leave them off. So [[],7]
// fills items and total and takes 0 for the rest, [[]] fails with length 1 because total is still
// required, and six elements are one too many for five fields.
TypeShape portal_search_result() {
  static const auto decl = std::make_shared<const RecordShape>(RecordShape{
      "PortalSearchResult",
      {required("items", list_of(json_value())), required("total", integer()), with_default("enriched", integer(), 0),
       with_default("validated", integer(), 0), with_default("downloaded", integer(), 0)},
      3});
  return record(decl);
}

// Fields here accept a second key name as well as the declared one. Output and errors use the
// declared name, so giving both "mst" and "mst_cty" is reported as a duplicate of `mst_cty`. In
// array form the last two fields may be left off, and the length in the error is the position of
// the first required field that got no element: ["0101"] passes over the optional positions 1 and
// 2 and stops at 3, giving "invalid length 3" although one element was sent.
TypeShape watchdog_request() {
  static const auto decl = std::make_shared<const RecordShape>(RecordShape{
      "WatchdogZaloAlertRequest",
      {also(required("mst_cty", text()), {"mst", "mstCty"}), also(optional("webhook_url", text()), {"webhookUrl"}),
       also(optional("secret_token", text()), {"secretToken"}),
       also(required("tong_so_hd_nguy_hiem", integer()), {"tongSoHdNguyHiem"}),
       also(required("tong_thiet_hai", number()), {"tongThietHai"}),
       also(with_default("danh_sach_so_hd", list_of(text()), Json::array()), {"danhSachSoHd"}),
       also(optional("ghi_chu", text()), {"ghiChu"})},
      2});
  return record(decl);
}

// Puts dates at several depths: required, optional, inside a list, and a date_text that is not
// checked as a calendar day. Optional means absent or null, not blank, so "den_ngay":"" is refused
// while "ghi_chu":"" is kept. The closing 3 lets an array give as little as tu_ngay, so the
// two-element input in the table fails on its bad second date and not on its length.
TypeShape period_filter() {
  static const auto decl = std::make_shared<const RecordShape>(
      RecordShape{"PeriodFilter",
                  {required("tu_ngay", date()), optional("den_ngay", date()), optional("ngay_ghi", list_of(date())),
                   optional("ghi_chu", date_text())},
                  3});
  return record(decl);
}

// Puts a tax code inside a record, because only there can the refusal name the field it came from.
// The tables wrap it in list_of as well, to show that the field name survives a further level.
TypeShape tax_code_line() {
  static const auto decl =
      std::make_shared<const RecordShape>(RecordShape{"Line", {optional("mst_doi_tac", tax_code())}, 0});
  return record(decl);
}

// Two bounded texts with different limits. "Công ty " is 8 characters, so 60 copies make 480, over
// the 400 allowed for ten, and the refusal has to name that field and not ma_dt.
TypeShape partner_input() {
  static const auto decl = std::make_shared<const RecordShape>(
      RecordShape{"DoiTuongInput", {required("ma_dt", number_text()), required("ten", name_text())}, 0});
  return record(decl);
}

// `piece` written `times` times, as a JSON string.
std::string quoted_times(const std::string& piece, std::size_t times) {
  // The quotes are part of the result, so it can serve both as the JSON input and as the expected
  // output. The piece is not escaped; it must hold no quote, backslash or control character, or
  // the input would not parse as meant.
  std::string out = "\"";
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out + "\"";
}

// The wording must match the reader's message byte for byte, so a change to that message has to be
// made here too. An empty field leaves out the part that names it, as for a code read on its own.
// The shown text is what the message prints, not always the input: a code of a million digits is
// shown as its first 37 and an ellipsis.
std::string not_a_tax_code(const std::string& shown, const std::string& field = "") {
  return "error: mã số thuế \"" + shown + "\"" + (field.empty() ? "" : " của trường `" + field + "`") +
         " không hợp lệ: cần 10 chữ số, 10 chữ số kèm dấu - và 3 chữ số của đơn vị phụ thuộc, hoặc 12 chữ số";
}

// One table row. The name becomes part of the GoogleTest test name, so it must be unique within
// its table and use only letters, digits and underscores. The unnamed namespace keeps this type
// apart from the Case that record_text_test.cpp defines in the same outer namespace.
struct Case {
  std::string name;
  TypeShape type;
  std::string input;
  std::string expected;  // the written value on success, else "error: " and the exact detail
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the same namespace as
// Case. Without it a failure would print the row as raw bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// What `read` makes of the case's input: the written value, else "error: " and the detail.
template <class Read>
std::string outcome_of(const Case& c, Read read) {
  Json input;
  // A mistyped input gets a text of its own that no row expects, so it fails as a mistake in the
  // table and cannot pass for a refusal by the reader.
  if (!parse_json(c.input, input)) return "unparsable test input " + c.input;
  auto got = read(input, c.type);
  // Comparing the rewritten text also pins the normalisation: the integer 5 read as a number comes
  // back as 5.0, and absent optional fields come back as null in declaration order.
  return got ? write_json(*got) : "error: " + got.error();
}

class ReadValue : public ::testing::TestWithParam<Case> {};

TEST_P(ReadValue, GivesNormalisedValueOrExactDetail) {
  EXPECT_EQ(outcome_of(GetParam(), read_value), GetParam().expected);
}

// Shared by two rows that must read alike: the array with its tail left off and the object using
// the other key names. Both send the integer 1500000 for a number field, hence 1500000.0 here, and
// both omit the last two fields, hence the empty list and the null.
const std::string kWatchdogRead =
    R"({"mst_cty":"0101","webhook_url":null,"secret_token":null,"tong_so_hd_nguy_hiem":3,"tong_thiet_hai":1500000.0,)"
    R"("danh_sach_so_hd":[],"ghi_chu":null})";

// Several rows pin which of two faults is reported. In {"question":true,"mst":5} the error is
// about 5, since "mst" sorts before "question" whatever the order written. A bad value is reported
// before a missing field, and a bad array element before a wrong length. Integer types refuse any
// floating point number, even 5.0, while numbers accept integers and round them to a double:
// 18446744073709551615 becomes 1.8446744073709552e+19. Bounds count characters, so kNameChars
// copies of the multi-byte "ớ" still fit.
INSTANTIATE_TEST_SUITE_P(
    Table, ReadValue,
    ::testing::Values(
        // Plain values.
        Case{"TextNull", text(), "null", "error: invalid type: null, expected a string"},
        Case{"TextKeepsVietnamese", text(), R"("Hóa đơn")", R"("Hóa đơn")"},
        Case{"StringQuotedEscaped", integer(), R"("a\"b\\c\n\u0001")",
             R"(error: invalid type: string "a\"b\\c\n\u{1}", expected i64)"},
        Case{"NumberFromInteger", number(), "5", "5.0"},
        Case{"NumberFromBigUnsigned", number(), "18446744073709551615", "1.8446744073709552e+19"},
        Case{"NumberFromText", number(), R"("5")", R"(error: invalid type: string "5", expected f64)"},
        Case{"IntegerFromFraction", integer(), "5.5", "error: invalid type: floating point `5.5`, expected i64"},
        Case{"IntegerFromWholeFloat", integer(), "5.0", "error: invalid type: floating point `5.0`, expected i64"},
        Case{"IntegerFromExponent", integer(), "1e20",
             "error: invalid type: floating point `100000000000000000000.0`, expected i64"},
        Case{"IntegerMin", integer(), "-9223372036854775808", "-9223372036854775808"},
        Case{"IntegerAboveRange", integer(), "18446744073709551615",
             "error: invalid value: integer `18446744073709551615`, expected i64"},
        Case{"Int32AboveRange", int32(), "2147483648", "error: invalid value: integer `2147483648`, expected i32"},
        Case{"Int32BelowRange", int32(), "-2147483649", "error: invalid value: integer `-2147483649`, expected i32"},
        Case{"U32Negative", u32(), "-5", "error: invalid value: integer `-5`, expected u32"},
        Case{"U32AboveRange", u32(), "4294967296", "error: invalid value: integer `4294967296`, expected u32"},
        Case{"U32Max", u32(), "4294967295", "4294967295"},
        Case{"U32Fraction", u32(), "1.5", "error: invalid type: floating point `1.5`, expected u32"},
        Case{"U32Text", u32(), R"("x")", R"(error: invalid type: string "x", expected u32)"},
        Case{"U64Max", unsigned64(), "18446744073709551615", "18446744073709551615"},
        Case{"U64Negative", unsigned64(), "-1", "error: invalid value: integer `-1`, expected u64"},
        Case{"BoolFromInteger", boolean(), "1", "error: invalid type: integer `1`, expected a boolean"},
        // Dates: a calendar day "YYYY-MM-DD" at every depth, the field named inside a record; a date text is its
        // command's to read.
        Case{"DateDayFirst", date(), R"("05/03/2024")",
             R"(error: Ngày "05/03/2024" không hợp lệ: cần một ngày có thật theo dạng YYYY-MM-DD)"},
        Case{"DateTextAnyForm", date_text(), R"("05/03/2024")", R"("05/03/2024")"},
        Case{"NestedDates", period_filter(), R"({"tu_ngay":"2024-02-29","ngay_ghi":["2024-03-01"],"ghi_chu":""})",
             R"({"tu_ngay":"2024-02-29","den_ngay":null,"ngay_ghi":["2024-03-01"],"ghi_chu":""})"},
        Case{"NestedNoSuchDay", period_filter(), R"({"tu_ngay":"2025-02-30"})",
             R"(error: Ngày "2025-02-30" của trường `tu_ngay` không hợp lệ: cần một ngày có thật theo dạng )"
             "YYYY-MM-DD"},
        Case{"NestedOptionalEmpty", period_filter(), R"({"tu_ngay":"2024-01-01","den_ngay":""})",
             R"(error: Ngày "" của trường `den_ngay` không hợp lệ: cần một ngày có thật theo dạng YYYY-MM-DD)"},
        Case{"NestedInArrayForm", period_filter(), R"(["2024-01-01","2024-1-31"])",
             R"(error: Ngày "2024-1-31" của trường `den_ngay` không hợp lệ: cần một ngày có thật theo dạng )"
             "YYYY-MM-DD"},
        Case{"NestedListElement", period_filter(), R"({"tu_ngay":"2024-01-01","ngay_ghi":["2024-03-01","x"]})",
             R"(error: Ngày "x" của trường `ngay_ghi` không hợp lệ: cần một ngày có thật theo dạng YYYY-MM-DD)"},
        Case{"NestedTwoDeep", list_of(period_filter()), R"([{"tu_ngay":"2024-01-01"},{"tu_ngay":"2023-02-29"}])",
             R"(error: Ngày "2023-02-29" của trường `tu_ngay` không hợp lệ: cần một ngày có thật theo dạng )"
             "YYYY-MM-DD"},
        Case{"NestedDateTextAnyForm", period_filter(), R"({"tu_ngay":"2024-01-01","ghi_chu":"31/12"})",
             R"({"tu_ngay":"2024-01-01","den_ngay":null,"ngay_ghi":null,"ghi_chu":"31/12"})"},
        // Tax codes: nothing hidden that would make a second code look like the first; blanks are left to
        // chuan_hoa_mst.
        Case{"TaxCodeKeepsBlanksAndHyphen", tax_code(), R"(" 0101234567-001\t")", R"(" 0101234567-001\t")"},
        Case{"TaxCodeWithTrailingNul", tax_code(), R"("0101234567\u0000")",
             "error: mã số thuế không được chứa ký tự điều khiển hay ký tự ẩn (U+0000)"},
        Case{"TaxCodeWithEscape", tax_code(), R"("01\u001b01")",
             "error: mã số thuế không được chứa ký tự điều khiển hay ký tự ẩn (U+001B)"},
        Case{"TaxCodeWithDelete", tax_code(), R"("0101\u007f")",
             "error: mã số thuế không được chứa ký tự điều khiển hay ký tự ẩn (U+007F)"},
        Case{"TaxCodeWithZeroWidthSpace", tax_code(), R"("0101\u200b234567")",
             "error: mã số thuế không được chứa ký tự điều khiển hay ký tự ẩn (U+200B)"},
        Case{"TaxCodeWithByteOrderMark", tax_code(), R"("\ufeff0101234567")",
             "error: mã số thuế không được chứa ký tự điều khiển hay ký tự ẩn (U+FEFF)"},
        // Tax codes have a form the authority issues once their white space is left out: 10 digits, 10-3 for a
        // dependent unit, 12 for an individual or a household business; a blank is its command's to judge. Inside a
        // record the refusal names the field; a stored code of an earlier build's shorter form names a company still.
        Case{"TaxCodeSpacedDigits", tax_code(), R"("0100 000 000")", R"("0100 000 000")"},
        Case{"TaxCodeOfAHousehold", tax_code(), R"("001085012345")", R"("001085012345")"},
        Case{"TaxCodeOfOneDigit", tax_code(), R"("1")", not_a_tax_code("1")},
        Case{"TaxCodeOfNineDigits", tax_code(), R"("010123456")", not_a_tax_code("010123456")},
        Case{"TaxCodeOfElevenDigits", tax_code(), R"("01012345678")", not_a_tax_code("01012345678")},
        Case{"TaxCodeOfAHouseholdWithUnit", tax_code(), R"("001085012345-001")", not_a_tax_code("001085012345-001")},
        Case{"TaxCodeShortUnit", tax_code(), R"("0101234567-01")", not_a_tax_code("0101234567-01")},
        Case{"NestedTaxCodeNamesTheField", list_of(tax_code_line()), R"([{"mst_doi_tac":"0101"}])",
             not_a_tax_code("0101", "mst_doi_tac")},
        Case{"StoredTaxCodeOfAnEarlierBuild", stored_tax_code(), R"("0101-1")", R"("0101-1")"},
        Case{"StoredTaxCodeOfNoBuild", stored_tax_code(), R"("01012345678")", not_a_tax_code("01012345678")},
        Case{"TaxCodeBlank", tax_code(), R"("  ")", R"("  ")"},
        Case{"TaxCodeBranchWithoutHyphen", tax_code(), R"("0101234567001")", not_a_tax_code("0101234567001")},
        Case{"TaxCodeWithLetter", tax_code(), R"("010123456A")", not_a_tax_code("010123456A")},
        Case{"TaxCodeTwoHyphens", tax_code(), R"("0101-234-567")", not_a_tax_code("0101-234-567")},
        Case{"TaxCodeBranchTooLong", tax_code(), R"("0101234567-0012")", not_a_tax_code("0101234567-0012")},
        Case{"TaxCodeLongShownByItsStart", tax_code(), quoted_times("0123456789", 100000),
             not_a_tax_code("0123456789012345678901234567890123456…")},
        // Names, numbers and descriptions are bounded in characters, not bytes.
        Case{"NameAtItsBound", name_text(), quoted_times("ớ", kNameChars), quoted_times("ớ", kNameChars)},
        Case{"NameOverItsBound", name_text(), quoted_times("a", kNameChars + 1),
             "error: văn bản dài hơn 400 ký tự cho phép"},
        Case{"NumberOverItsBound", number_text(), quoted_times("1", kNumberChars + 1),
             "error: văn bản dài hơn 100 ký tự cho phép"},
        Case{"DescriptionAtItsBound", description_text(), quoted_times("ề", kDescriptionChars),
             quoted_times("ề", kDescriptionChars)},
        Case{"NestedNameOverItsBoundNamesTheField", partner_input(),
             R"({"ma_dt":"KH01","ten":)" + quoted_times("Công ty ", 60) + "}",
             "error: Trường `ten` dài hơn 400 ký tự cho phép"},
        Case{"TextUnbounded", text(), quoted_times("a", 100000), quoted_times("a", 100000)},
        Case{"TaxCodeFromNumber", tax_code(), "101234567",
             "error: invalid type: integer `101234567`, expected a string"},
        Case{"DateTimeFromBool", datetime(), "true", "error: invalid type: boolean `true`, expected a string"},
        Case{"ListFromMap", list_of(text()), "{}", "error: invalid type: map, expected a sequence"},
        Case{"ListBadElement", list_of(text()), R"(["a",1])", "error: invalid type: integer `1`, expected a string"},
        Case{"JsonValueKeysSorted", json_value(), R"({"b":1,"a":[{"d":1,"c":null}]})",
             R"({"a":[{"c":null,"d":1}],"b":1})"},
        // Records, object form.
        Case{"RecordFromText", query_params(), R"("x")",
             R"(error: invalid type: string "x", expected struct RagQueryParams)"},
        Case{"RecordFromNull", query_params(), "null", "error: invalid type: null, expected struct RagQueryParams"},
        Case{"EmptyObjectMissesFirstRequired", query_params(), "{}", "error: missing field `question`"},
        Case{"EmptyObjectAllOptional", all_optional(), "{}", R"({"note":null,"amount":null,"n":7})"},
        Case{"OptionalNull", query_params(), R"({"question":"q","mst":null})",
             R"({"question":"q","mst":null,"attached_doc_ids":null})"},
        Case{"OptionalMissing", query_params(), R"({"question":"q"})",
             R"({"question":"q","mst":null,"attached_doc_ids":null})"},
        Case{"RequiredTextNull", query_params(), R"({"question":null})",
             "error: invalid type: null, expected a string"},
        Case{"FirstBadKeyInByteOrder", query_params(), R"({"question":true,"mst":5})",
             "error: invalid type: integer `5`, expected a string"},
        Case{"BadKeyBeforeMissingField", query_params(), R"({"mst":5})",
             "error: invalid type: integer `5`, expected a string"},
        Case{"ExtraKeyIgnored", query_params(), R"({"Question":1,"question":"q","zzz":{"x":[1.5]}})",
             R"({"question":"q","mst":null,"attached_doc_ids":null})"},
        // Records, array form.
        Case{"ArrayExact", query_params(), R"(["q",null,["d1"]])",
             R"({"question":"q","mst":null,"attached_doc_ids":["d1"]})"},
        Case{"ArrayShort", query_params(), R"(["q",null])",
             "error: invalid length 2, expected struct RagQueryParams with 3 elements"},
        Case{"ArrayLong", query_params(), R"(["q",null,null,1])",
             "error: invalid length 4, expected fewer elements in array"},
        Case{"ArrayBadElementBeforeLength", query_params(), R"([1,null,null,1])",
             "error: invalid type: integer `1`, expected a string"},
        Case{"ArrayOneElementWord", one_field(), "[]", "error: invalid length 0, expected struct One with 1 element"},
        Case{"ListOfRecordsBadElement", list_of(one_field()), R"([[1],{"a":"x"}])",
             R"(error: invalid type: string "x", expected i64)"},
        // Records whose trailing fields may be left off, and further key names.
        Case{"TailLeftOff", portal_search_result(), "[[],7]",
             R"({"items":[],"total":7,"enriched":0,"validated":0,"downloaded":0})"},
        Case{"TailTooShort", portal_search_result(), "[[]]",
             "error: invalid length 1, expected struct PortalSearchResult with 5 elements"},
        Case{"TailTooLong", portal_search_result(), "[[],1,2,3,4,5]",
             "error: invalid length 6, expected fewer elements in array"},
        Case{"CountFraction", portal_search_result(), R"({"items":[],"total":3.5})",
             "error: invalid type: floating point `3.5`, expected i64"},
        Case{"MissingFirstInDeclarationOrder", portal_search_result(), R"({"total":1})",
             "error: missing field `items`"},
        Case{"ShortArrayNamesFirstRequiredPosition", watchdog_request(), R"(["0101",null,null,3])",
             "error: invalid length 4, expected struct WatchdogZaloAlertRequest with 7 elements"},
        Case{"ShortArraySkipsOptionalMiddle", watchdog_request(), R"(["0101"])",
             "error: invalid length 3, expected struct WatchdogZaloAlertRequest with 7 elements"},
        Case{"ArrayWithTailLeftOff", watchdog_request(), R"(["0101",null,null,3,1500000])", kWatchdogRead},
        Case{"OtherKeyName", watchdog_request(), R"({"mst":"0101","tongSoHdNguyHiem":3,"tong_thiet_hai":1500000})",
             kWatchdogRead},
        Case{"DuplicateFieldViaOtherKey", watchdog_request(),
             R"({"mst":"0101","mst_cty":"0101","tong_so_hd_nguy_hiem":3,"tong_thiet_hai":1})",
             "error: duplicate field `mst_cty`"},
        Case{"DefaultListNullRefused", watchdog_request(),
             R"({"mst_cty":"0101","tong_so_hd_nguy_hiem":3,"tong_thiet_hai":1,"danh_sach_so_hd":null})",
             "error: invalid type: null, expected a sequence"}),
    [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

// The refusal for white space inside a code, distinct from the one for a wrong form. The code is
// shown after its outer white space is removed: " 0100 000 000 " is reported as "0100 000 000".
std::string spaced(const std::string& shown, const std::string& field = "") {
  return "error: mã số thuế \"" + shown + "\"" + (field.empty() ? "" : " của trường `" + field + "`") +
         " không hợp lệ: không được có khoảng trắng giữa các ký tự";
}

// A command's tax code names one company however it was typed: the white space around it is left out, white space
// inside it is refused, and only a code a company is stored under with its white space (an earlier build kept codes
// as typed) is kept exactly, naming that company.
class ReadTaxCodeArgument : public ::testing::TestWithParam<Case> {
 protected:
  // One code with a trailing space, one with a leading space and one with spaces inside. The match
  // is on the exact text: "0102222222 " is kept as it stands, but with two trailing spaces it is
  // no longer a stored code and is trimmed to "0102222222". In the same way "0100 000 000" is
  // accepted, yet refused once further spaces surround it.
  void SetUp() override { set_stored_with_white_space({"0102222222 ", " 0103333333", "0100 000 000"}); }
  // The set outlives the fixture object, so it is emptied here; otherwise later tests in the same
  // process would read codes against these companies.
  void TearDown() override { set_stored_with_white_space({}); }
};

// Goes through read_argument where the other suite uses read_value, on the same shapes. The
// difference is visible for " 0101234567-001" and its like: read_value keeps the outer white
// space, read_argument removes it before judging the form.
TEST_P(ReadTaxCodeArgument, IsTheCodeWithoutItsSurroundingWhiteSpace) {
  EXPECT_EQ(outcome_of(GetParam(), read_argument), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ReadTaxCodeArgument,
    ::testing::Values(
        Case{"Plain", tax_code(), R"("0101234567")", R"("0101234567")"},
        Case{"TrailingSpace", tax_code(), R"("0101234567 ")", R"("0101234567")"},
        Case{"LeadingTabAndNoBreakSpace", tax_code(), R"("\t\u00a00101234567-001")", R"("0101234567-001")"},
        Case{"AroundATwelveDigitCode", tax_code(), R"("\u3000001085012345\n")", R"("001085012345")"},
        Case{"SpaceInside", tax_code(), R"("0101 234567")", spaced("0101 234567")},
        Case{"SpacesInsideAndAround", tax_code(), R"(" 0100 000 000 ")", spaced("0100 000 000")},
        Case{"NoBreakSpaceBeforeTheUnit", tax_code(), R"("0101234567\u00a0-001")", spaced("0101234567\u00a0-001")},
        Case{"InsideANestedRecordNamesTheField", list_of(tax_code_line()), R"([{"mst_doi_tac":"0101 234567"}])",
             spaced("0101 234567", "mst_doi_tac")},
        Case{"NestedTrimmed", list_of(tax_code_line()), R"([{"mst_doi_tac":" 0101234567"}])",
             R"([{"mst_doi_tac":"0101234567"}])"},
        Case{"BlankIsLeftToItsCommand", tax_code(), R"(" \t")", R"("")"},
        Case{"HiddenCharacterStillRefused", tax_code(), R"(" 0101234567\u200b")",
             "error: mã số thuế không được chứa ký tự điều khiển hay ký tự ẩn (U+200B)"},
        Case{"NotAFormStillRefused", tax_code(), R"(" 010123456 ")", not_a_tax_code("010123456")},
        // Codes companies are stored under, white space and all, name them as stored.
        Case{"StoredWithATrailingSpace", tax_code(), R"("0102222222 ")", R"("0102222222 ")"},
        Case{"StoredWithALeadingSpace", stored_tax_code(), R"(" 0103333333")", R"(" 0103333333")"},
        Case{"StoredWithSpacesInside", tax_code(), R"("0100 000 000")", R"("0100 000 000")"},
        Case{"OtherWhiteSpaceThanStored", tax_code(), R"("0102222222  ")", R"("0102222222")"},
        Case{"StoredCodeWithoutItsSpace", tax_code(), R"("0102222222")", R"("0102222222")"},
        Case{"EarlierFormTrimmed", stored_tax_code(), R"(" 0101-1 ")", R"("0101-1")"}),
    [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

}  // namespace
}  // namespace sokara::records
