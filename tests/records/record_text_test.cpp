// The text written straight from a typed value is the text of its tree, byte for byte, over the system's own records.
#include "records/record_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "assistant/ask_stream.h"
#include "assistant/service_commands.h"
#include "book_reports/records.h"
#include "books/records.h"
#include "records/fields.h"
#include "support/case_name.h"

namespace sokara::records {
namespace {

// JSON has no form for NaN or the infinities; the table expects null wherever one of these amounts
// is written.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// A plain (declaration-order) record with the field options a plain record may carry.
struct Posting {
  // Every member has a default initialiser, so Posting{} is a valid row of its own, with the
  // optional fields empty.
  std::optional<std::string> note{};
  std::vector<book_reports::LedgerRow> rows{};
  books::ChungTu header{};
  // The two free values differ in key order: OrderedJson keeps keys as inserted and Json sorts
  // them. Given {"b":1,"a":2}, this one keeps b first and extra puts a first.
  std::optional<OrderedJson> raw{};
  std::optional<Json> extra{};
  static constexpr const char* kRecordName = "Posting";
  static auto fields() {
    // The order of this tuple is the order in which the keys are written, since the record itself
    // is not sorted; only rows and header ask for sorted keys within them. Unlike note and raw,
    // extra has no leave-out option.
    return std::make_tuple(field("note", &Posting::note).omitted_when_none(),
                           field("rows", &Posting::rows).written_sorted(),
                           field("header", &Posting::header).written_sorted(),
                           field("raw", &Posting::raw).omitted_when_none(), field("extra", &Posting::extra));
  }
};

// `levels` arrays nested in one another around 1.
template <class J>
J nested(std::size_t levels) {
  // nested(0) is the bare 1 and nested(2) is [[1]], so the argument equals the number of array
  // levels. The depth cases count on that exactly.
  J value = 1;
  for (std::size_t i = 0; i < levels; ++i) value = J::array({std::move(value)});
  return value;
}

// The two functions hide the value's type, which lets scalars, lists and different records share
// one table.
struct Case {
  std::string name;
  std::function<std::string()> direct;  // write_record_json(value)
  std::function<std::string()> tree;    // write_json(to_record_json(value))
  // Left empty where the two writers only have to agree, as for texts with invalid UTF-8.
  std::optional<std::string> expected{};
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

template <class T>
Case text_of(std::string name, T value, std::optional<std::string> expected = std::nullopt) {
  // Each lambda holds its own copy of the value, so the case stays valid after text_of returns and
  // neither writer can affect what the other sees.
  return Case{std::move(name), [value] { return write_record_json(value); },
              [value] { return write_json(to_record_json(value)); }, std::move(expected)};
}

// Note the order of the amounts: co comes before no. row("x", 0, 5) therefore gives phat_sinh_co
// 0.0 and phat_sinh_no 5.0. The date and the account are the same in all rows.
book_reports::LedgerRow row(std::optional<std::string> dien_giai, double co, double no, std::string so_ct = "PC0001") {
  return book_reports::LedgerRow{std::move(dien_giai), "2024-03-05", co, no, std::move(so_ct), "6422"};
}

// Places free JSON inside a record. In a list of such events the data already lies two levels
// down, which is why the boundary cases use kMaxJsonWriteDepth - 2 and - 1.
assistant::RagStreamEvent stream_event(Json data) {
  assistant::RagStreamEvent event;
  event.data = std::move(data);
  event.event = "done";
  event.stream_id = "s1";
  return event;
}

// A ledger of `rows` rows of every kind the short cases hold, in turn: long enough to be written in pieces.
book_reports::AccountLedger long_ledger(std::size_t rows, const std::vector<std::optional<std::string>>& texts) {
  book_reports::AccountLedger ledger{{}, "642", 0, 0};
  for (std::size_t i = 0; i < rows; ++i) {
    // Texts are taken in turn by remainder, so the list must not be empty.
    const auto& text = texts[i % texts.size()];
    // With the six texts used below, row 4 takes the control characters, 2.0 and 4e9, and row 3
    // the invalid UTF-8, NaN and 3e9. A missing text stays null in the first argument but becomes
    // "" in so_ct, which cannot be null.
    ledger.items.push_back(
        row(text, i % 3 == 0 ? kNaN : 0.5 * static_cast<double>(i), static_cast<double>(i) * 1e9, text.value_or("")));
  }
  return ledger;
}

// A list of `count` free values with one nested too deep at `deep`.
std::vector<Json> list_with_one_too_deep(std::size_t count, std::size_t deep) {
  // Parentheses matter: braces could be taken as a list of two elements, the count and "x".
  std::vector<Json> list(count, Json("x"));
  // The list itself is one level, so a value nested to the full limit is one too deep. The index
  // must be below count.
  list[deep] = nested<Json>(kMaxJsonWriteDepth);
  return list;
}

std::vector<Case> cases() {
  const std::string invalid_utf8 =
      "Chi ti\xe1\xbb"
      "n m\xff\xfe"
      "t";  // cut sequence, then bytes never valid
  // The NUL is appended as a character because a string built from a literal ends at the first
  // NUL.
  const std::string controls = std::string("tab\there\nnew\r\x01\x1f\x7f \"quoted\" back\\slash\b\f") + '\0';
  // Keys come unsorted, and the second item has a number as its id and no title, so the relayed
  // record is tried on uneven input.
  const Json relayed = Json::parse(R"({"digest_date":"2024-03-05","total":2.5,"zeta":{"b":[1,{"y":2,"x":1}],"a":null},
    "items":[{"id":"n1","title":"Thuế","url":"https://example.com/a","rank":3},{"id":7,"summary":"x"}]})");
  // For the depth rows, add the levels around the value to its own. A Posting or a list adds one,
  // so kMaxJsonWriteDepth - 1 just reaches the limit and kMaxJsonWriteDepth goes past it, turning
  // the whole text into null. Rows for long lists are sized from the piece constants so that they
  // follow any change to them; the extra 7 rows keep the ledger from dividing evenly into pieces
  // of that size. In the ledger totals 1500000 + 1e300 is simply 1e+300, the smaller amount being
  // lost in rounding.
  std::vector<Case> out = {
      // Ledgers.
      text_of("EmptyLedger", book_reports::AccountLedger{{}, "642", 0, 0},
              R"({"items":[],"tai_khoan":"642","tong_co":0.0,"tong_no":0.0})"),
      text_of("LedgerRows",
              book_reports::AccountLedger{
                  {row("Tiền điện tháng 3", 0, 1500000), row(std::nullopt, 0.1, 0), row("", -0.0, 1e300, "")},
                  "6422",
                  0.1,
                  1500000 + 1e300},
              R"({"items":[{"dien_giai":"Tiền điện tháng 3","ngay_ct":"2024-03-05","phat_sinh_co":0.0,)"
              R"("phat_sinh_no":1500000.0,"so_ct":"PC0001","tai_khoan":"6422"},{"dien_giai":null,)"
              R"("ngay_ct":"2024-03-05","phat_sinh_co":0.1,"phat_sinh_no":0.0,"so_ct":"PC0001","tai_khoan":"6422"},)"
              R"({"dien_giai":"","ngay_ct":"2024-03-05","phat_sinh_co":-0.0,"phat_sinh_no":1e+300,"so_ct":"",)"
              R"("tai_khoan":"6422"}],"tai_khoan":"6422","tong_co":0.1,"tong_no":1e+300})"),
      text_of("NonFiniteAmounts", book_reports::AccountLedger{{row("x", kNaN, kInf)}, "642", -kInf, 5e-324},
              R"({"items":[{"dien_giai":"x","ngay_ct":"2024-03-05","phat_sinh_co":null,"phat_sinh_no":null,)"
              R"("so_ct":"PC0001","tai_khoan":"6422"}],"tai_khoan":"642","tong_co":null,"tong_no":5e-324})"),
      text_of("InvalidUtf8Text", row(invalid_utf8, 1, 2, invalid_utf8)),
      text_of("ControlCharactersInTexts", row(controls, 1, 2, controls)),
      // Scalars, lists and optionals on their own.
      text_of("Text", std::string("\"ký tự\"\n"), R"("\"ký tự\"\n")"),
      text_of("Null", nullptr, "null"),
      text_of("Flags", std::vector<bool>{true, false}, "[true,false]"),
      text_of("Integers",
              std::vector<int64_t>{0, -1, std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max()},
              "[0,-1,-9223372036854775808,9223372036854775807]"),
      text_of("Unsigned", std::vector<uint64_t>{0, std::numeric_limits<uint64_t>::max()}, "[0,18446744073709551615]"),
      text_of("NarrowIntegers", std::vector<int32_t>{-5, std::numeric_limits<int32_t>::min()}, "[-5,-2147483648]"),
      text_of("U32", std::optional<uint32_t>{4294967295u}, "4294967295"),
      text_of("NoneAtTheTop", std::optional<book_reports::LedgerRow>{}, "null"),
      text_of("NestedListsAndOptionals",
              std::vector<std::vector<std::optional<double>>>{{}, {1.0, std::nullopt, kNaN, 2.5}, {}},
              "[[],[1.0,null,null,2.5],[]]"),
      text_of("OptionalListOfRecords", std::optional<std::vector<book_reports::LedgerRow>>{{row("a", 1, 0)}}),
      text_of("EmptyListOfLists", std::vector<std::vector<book_reports::LedgerRow>>{}, "[]"),
      // Free JSON values: keys sorted as Json keeps them, as inserted as OrderedJson keeps them.
      text_of("FreeJson", Json::parse(R"({"z":[1,2.0,"c"],"a":{"y":null,"b":true}})"),
              R"({"a":{"b":true,"y":null},"z":[1,2.0,"c"]})"),
      text_of("RecordJson", OrderedJson::parse(R"({"z":1,"a":[{"y":1,"b":2}]})"), R"({"z":1,"a":[{"y":1,"b":2}]})"),
      // Sorted keys, other keys, fields written sorted.
      text_of("SortedKeysWithWrittenSortedFields",
              books::ChungTuDetail{
                  {books::ButToan{1, "642", "111", 150000, "Điện", std::nullopt, std::nullopt, 2.5, kNaN}},
                  books::ChungTu{9, "PC0001", "2024-03-05", "PC", std::nullopt, "thu_cong", 3, 150000, 0}}),
      text_of("RelayedWithOtherKeys", read_relayed<assistant::RagDailyUpdates>(relayed)),
      text_of("RelayedList",
              std::vector<assistant::RagDailyUpdates>{read_relayed<assistant::RagDailyUpdates>(relayed),
                                                      read_relayed<assistant::RagDailyUpdates>(Json(3))}),
      text_of("PlainRecordWithEveryFieldOption", Posting{"ghi chú",
                                                         {row("a", 1, 2)},
                                                         books::ChungTu{},
                                                         OrderedJson::parse(R"({"b":1,"a":2})"),
                                                         Json::parse(R"({"b":1,"a":2})")}),
      text_of("PlainRecordLeavingOutNone", Posting{}),
      // Deeper than the writer writes: the whole value as null, as the compact writer writes it.
      text_of("NestedToTheLimit", Posting{std::nullopt, {}, {}, nested<OrderedJson>(kMaxJsonWriteDepth - 1), {}}),
      text_of("NestedPastTheLimit", Posting{std::nullopt, {}, {}, nested<OrderedJson>(kMaxJsonWriteDepth), {}}, "null"),
      text_of("FreeValueInAListToTheLimit", std::vector<Json>{nested<Json>(kMaxJsonWriteDepth - 1)}),
      text_of("SortedRecordInAListToTheLimit",
              std::vector<assistant::RagStreamEvent>{stream_event(nested<Json>(kMaxJsonWriteDepth - 2))}),
      text_of("SortedRecordInAListPastTheLimit",
              std::vector<assistant::RagStreamEvent>{stream_event(nested<Json>(kMaxJsonWriteDepth - 1))}, "null"),
      text_of("FreeValueInAListPastTheLimit", std::vector<Json>{nested<Json>(kMaxJsonWriteDepth)}, "null"),
      // Lists long enough to be written in pieces side by side: the same bytes, and null whole when any piece's
      // element lies too deep.
      text_of("LongLedgerInPieces",
              long_ledger(kMostListPieces * kListPieceElements + 7,
                          {"Tiền điện tháng 3", std::nullopt, "", invalid_utf8, controls, "PC0001"})),
      text_of("ListJustLongEnoughForTwoPieces", std::vector<int64_t>(2 * kListPieceElements, -3)),
      text_of("LongListTooDeepInItsFirstPiece", list_with_one_too_deep(3 * kListPieceElements, 5), "null"),
      text_of("LongListTooDeepInItsLastPiece",
              list_with_one_too_deep(3 * kListPieceElements, 3 * kListPieceElements - 1), "null"),
      text_of("FreeValueTooDeepToSortIsNullInPlace",
              Posting{std::nullopt, {}, {}, std::nullopt, nested<Json>(kMaxJsonWriteDepth + 1)}),
  };
  return out;
}

class RecordText : public ::testing::TestWithParam<Case> {};

// Agreement alone would pass if both writers made the same mistake, so where a literal is given
// the direct text is held to that as well.
TEST_P(RecordText, IsTheTextOfTheTree) {
  const Case& c = GetParam();
  const std::string direct = c.direct();
  EXPECT_EQ(direct, c.tree());
  if (c.expected) {
    EXPECT_EQ(direct, *c.expected);
  }
}

INSTANTIATE_TEST_SUITE_P(Values, RecordText, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           return testing::case_name(info.param.name);
                         });

// A plain TEST that shares the suite's name but not its fixture; the parameterised tests run under
// Values/RecordText. The output begins with "[" and is never closed, because the calls append to
// whatever is there.
TEST(RecordText, AppendsAfterWhatTheTextHoldsAndReplacesOnlyItsOwnPartWhenTooDeep) {
  std::string out = "[";
  append_record_json(out, book_reports::LedgerRow{});
  out += ',';
  // The list adds a level to a value already at the limit, so this call yields null. The bracket,
  // the first row and the comma written before it must survive.
  append_record_json(out, std::vector<OrderedJson>{nested<OrderedJson>(kMaxJsonWriteDepth)});
  EXPECT_EQ(out,
            R"([{"dien_giai":null,"ngay_ct":"","phat_sinh_co":0.0,"phat_sinh_no":0.0,"so_ct":"","tai_khoan":""},null)");
}

TEST(RecordText, WrittenEnvelopeIsTheEnvelopeOfTheTree) {
  const book_reports::AccountLedger ledger{{row("Tiền điện", 0, 1500000)}, "642", 0, 1500000};
  // Run without and with a message, since the message is part of the envelope and not of the data
  // text.
  for (const std::optional<std::string>& message : {std::optional<std::string>{}, std::optional<std::string>{"Đã"}}) {
    const auto written = api_ok_written(ledger, message);
    const auto tree = api_ok_record(ledger, message);
    EXPECT_TRUE(written.data.is_null()) << "the text stands in for the tree";
    EXPECT_EQ(write_api_response_json(written), write_api_response_json(tree));
    // The second way out: building a tree from the envelope must bring back the data held as text,
    // although written.data itself is null.
    EXPECT_EQ(write_json(to_json(written)), write_json(to_json(tree)));
  }
  // A null value must still give "data":null, not an envelope with the key missing or empty.
  EXPECT_EQ(write_api_response_json(api_ok_written(nullptr)),
            R"({"success":true,"data":null,"error":null,"message":null})");
}

}  // namespace
}  // namespace sokara::records
