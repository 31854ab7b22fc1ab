/*
 * Declares small commands from argument structs and lambdas, then checks what the command template
 * derives from those types and what a caller receives. A CommandRunner takes a table of entries,
 * runs one by name with JSON arguments and hands back a Reply, whose resolved flag, exact text and
 * code the tests compare. The commands() table serves both the reply cases and the shape checks,
 * so a change to one entry can touch several tests. The later tests cover typed records inside
 * free objects, the passing on of typed replies, and the codes that go with failures.
 */
#include "dispatch/declare.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

#include "dispatch/common_args.h"
#include "support/command_runner.h"

namespace sokara {
namespace {

// Used both as a nested argument and as a reply. It sets no kSortedKeys, so it is written as
// declared, mst before limit, where sorted keys would put limit first.
struct Params {
  std::string mst;
  std::optional<int64_t> limit;
  static constexpr const char* kRecordName = "Params";
  static auto fields() {
    return std::make_tuple(records::field("mst", &Params::mst), records::field("limit", &Params::limit));
  }
};

// A payload written as a free object: keys in byte order, a key only some replies carry left out when none.
struct Outcome {
  std::string status;
  std::optional<std::string> reason;
  std::optional<int64_t> imported;
  static constexpr const char* kRecordName = "Outcome";
  // Declared as status, reason, imported but written as imported, reason, status; the expected
  // texts below depend on that difference.
  static constexpr bool kSortedKeys = true;
  static auto fields() {
    // Two optional fields with different rules: an empty reason disappears, while an empty
    // imported stays as null. Outcome{"skipped", nullopt, nullopt} is therefore written
    // {"imported":null,"status":"skipped"}.
    return std::make_tuple(records::field("status", &Outcome::status),
                           records::field("reason", &Outcome::reason).omitted_when_none(),
                           records::field("imported", &Outcome::imported));
  }
};

// Each field is one top-level key of the call's arguments, as in
// {"params":{"mst":"0101234567"},"khoa":true}. The optional member is what makes khoa an argument
// that may be left out.
struct EchoArgs {
  Params params;
  std::optional<bool> khoa;
  static auto fields() {
    return std::make_tuple(records::field("params", &EchoArgs::params), records::field("khoa", &EchoArgs::khoa));
  }
};

// Each entry returns a different C++ type, as the reply's form is derived from it. Keep
// echo_record first, because a test below takes front(), and give a new command a line in the map
// of expected shapes.
std::vector<CommandEntry> commands() {
  return {
      command<EchoArgs>(
          "echo_record",
          [](CommandContext&, const EchoArgs& a) -> Result<Params> {
            // An empty mst is still a string, so it passes the reading of arguments and is refused
            // here. The caller then sees this bare text, without the "invalid args" prefix.
            if (a.params.mst.empty()) return Err::failed("Thiếu MST");
            Params out = a.params;
            // Makes the optional argument visible in the reply: khoa true turns limit into 0,
            // while an absent or false khoa leaves the limit that was sent.
            if (a.khoa.value_or(false)) out.limit = 0;
            return out;
          },
          State::None),
      command<NoArgs>(
          "envelope_cmd", [](CommandContext&, const NoArgs&) { return records::api_error(Err::failed("Lỗi")); },
          State::None),
      command<NoArgs>(
          "nothing_cmd", [](CommandContext&, const NoArgs&) { return nullptr; }, State::None),
      command<NoArgs>(
          "typed_envelope_cmd",
          [](CommandContext&, const NoArgs&) -> Result<records::ApiReply<Outcome>> {
            // Inside a Result, yet the caller still gets a success envelope; the second argument
            // fills its message.
            return records::api_ok_record(Outcome{"skipped", std::nullopt, std::nullopt}, "ghi chú");
          },
          State::None),
      command<NoArgs>(
          "typed_failure_cmd",
          [](CommandContext&, const NoArgs&) { return records::ApiReply<Outcome>::failure(Err::failed("Không được")); },
          State::None),
      command<NoArgs>(
          "free_json_cmd",
          [](CommandContext&, const NoArgs&) {
            // The keys are given as b, a on purpose: the reply must read {"a":2,"b":1}, so the
            // order comes from the JSON type and not from this list.
            return Json{{"b", 1}, {"a", 2}};
          },
          State::None),
  };
}

// Nothing in the table states these argument shapes by hand; keys, order and optional flags must
// all follow from EchoArgs::fields() and the member types.
TEST(DeclaredCommand, ArgumentShapesComeFromTheStruct) {
  // The copy matters: front() refers into a temporary vector that is gone at the end of this
  // statement.
  auto decl = commands().front();
  ASSERT_EQ(decl.args.size(), 2u);
  EXPECT_EQ(decl.args[0].key, "params");
  EXPECT_FALSE(decl.args[0].optional);
  EXPECT_EQ(decl.args[0].type.record->name, "Params");
  EXPECT_EQ(decl.args[1].key, "khoa");
  EXPECT_TRUE(decl.args[1].optional);
  EXPECT_FALSE(decl.needs_state);
}

// The text is compared byte for byte. For a resolved call it is JSON, so a null reply reads null;
// for a rejected one it is the bare error text without quotes. The name becomes part of the test's
// name, so it must be unique and made of letters and digits.
struct ReplyCase {
  std::string name;
  std::string command;
  Json args;
  bool resolved;
  std::string text;
};

class DeclaredCommandReply : public ::testing::TestWithParam<ReplyCase> {};

// Every case builds its own runner and table, so no case can depend on one that ran before it.
TEST_P(DeclaredCommandReply, OneWriterForEveryOutcome) {
  testing::CommandRunner runner(commands());
  Reply reply = runner.call(GetParam().command, GetParam().args);
  EXPECT_EQ(reply.resolved, GetParam().resolved);
  EXPECT_EQ(reply.text, GetParam().text);
}

// ArgumentCheckedFirst sends a limit but no mst: the missing field is reported by the reading of
// arguments and the body never runs. ErrorTextRejects sends an empty mst, which gets through to
// the body. Envelope and TypedFailure report an error and are still resolved, because the failure
// travels inside the reply.
INSTANTIATE_TEST_SUITE_P(
    Cases, DeclaredCommandReply,
    ::testing::Values(ReplyCase{"TypedRecordInDeclarationOrder",
                                "echo_record",
                                {{"params", {{"limit", 5}, {"mst", "0101234567"}}}},
                                true,
                                R"({"mst":"0101234567","limit":5})"},
                      ReplyCase{"OptionalArgumentRead",
                                "echo_record",
                                {{"params", {{"mst", "0101234567"}}}, {"khoa", true}},
                                true,
                                R"({"mst":"0101234567","limit":0})"},
                      ReplyCase{"ErrorTextRejects", "echo_record", {{"params", {{"mst", ""}}}}, false, "Thiếu MST"},
                      ReplyCase{"ArgumentCheckedFirst",
                                "echo_record",
                                {{"params", {{"limit", 5}}}},
                                false,
                                "invalid args `params` for command `echo_record`: missing field `mst`"},
                      ReplyCase{"Envelope", "envelope_cmd", Json::object(), true,
                                R"({"success":false,"data":null,"error":"Lỗi","message":null})"},
                      ReplyCase{"Null", "nothing_cmd", Json::object(), true, "null"},
                      ReplyCase{"FreeJsonSorted", "free_json_cmd", Json::object(), true, R"({"a":2,"b":1})"},
                      ReplyCase{"SortedRecordLeavesOutOnlyMarkedKeys", "typed_envelope_cmd", Json::object(), true,
                                R"({"success":true,"data":{"imported":null,"status":"skipped"},"error":null,)"
                                R"("message":"ghi chú"})"},
                      ReplyCase{"TypedFailure", "typed_failure_cmd", Json::object(), true,
                                R"({"success":false,"data":null,"error":"Không được","message":null})"}),
    [](const auto& info) { return info.param.name; });

// Commands that echo the dates they were given, declared with the shared argument structs every date range uses.
std::vector<CommandEntry> date_commands() {
  // The bodies join the two ends without looking at them, so a refused date can only have been
  // refused while the arguments were read.
  return {
      command<MstPeriodArgs>(
          "period_cmd", [](CommandContext&, const MstPeriodArgs& a) { return a.tuNgay + ".." + a.denNgay; },
          State::None),
      command<MstRangeArgs>(
          "range_cmd",
          [](CommandContext&, const MstRangeArgs& a) {
            // An end sent as null and an end not sent at all both arrive here empty, so a tuNgay
            // of null with no denNgay gives "-..-".
            return a.tuNgay.value_or("-") + ".." + a.denNgay.value_or("-");
          },
          State::None),
  };
}

struct DateCase {
  std::string name;
  std::string command;
  Json args;
  bool resolved;
  std::string text;
};

class DateArgument : public ::testing::TestWithParam<DateCase> {};

// In a rejected case the text must name the argument at fault as well as the reason.
TEST_P(DateArgument, OnlyACalendarDayStartsTheCommand) {
  testing::CommandRunner runner(date_commands());
  Reply reply = runner.call(GetParam().command, GetParam().args);
  EXPECT_EQ(reply.resolved, GetParam().resolved);
  EXPECT_EQ(reply.text, GetParam().text);
}

// The start shared by the cases where tuNgay of period_cmd is refused. Cases about denNgay or
// range_cmd write out their own.
const std::string kBadTuNgay = "invalid args `tuNgay` for command `period_cmd`: ";

// 2024-02-29 passes because 2024 is a leap year, while 2026-02-30 has the right form but is no
// day. The number 20261201 is refused for its type before any date check. A long text is shortened
// in the message: of 100 nines, 37 are shown and then an ellipsis. An optional end may be missing,
// but once given it is held to the same rule.
INSTANTIATE_TEST_SUITE_P(
    Cases, DateArgument,
    ::testing::Values(
        DateCase{"CalendarDays",
                 "period_cmd",
                 {{"mst", "0101234567"}, {"tuNgay", "2024-02-29"}, {"denNgay", "2026-12-01"}},
                 true,
                 R"("2024-02-29..2026-12-01")"},
        DateCase{"OneDigitDay",
                 "period_cmd",
                 {{"mst", "0101234567"}, {"tuNgay", "2026-12-1"}, {"denNgay", "2026-12-31"}},
                 false,
                 kBadTuNgay + R"(Ngày "2026-12-1" không hợp lệ: cần một ngày có thật theo dạng YYYY-MM-DD)"},
        DateCase{"NoSuchDay",
                 "period_cmd",
                 {{"mst", "0101234567"}, {"tuNgay", "2026-02-30"}, {"denNgay", "2026-12-31"}},
                 false,
                 kBadTuNgay + R"(Ngày "2026-02-30" không hợp lệ: cần một ngày có thật theo dạng YYYY-MM-DD)"},
        DateCase{"Empty",
                 "period_cmd",
                 {{"mst", "0101234567"}, {"tuNgay", ""}, {"denNgay", "2026-12-31"}},
                 false,
                 kBadTuNgay + R"(Ngày "" không hợp lệ: cần một ngày có thật theo dạng YYYY-MM-DD)"},
        DateCase{"DayFirst",
                 "period_cmd",
                 {{"mst", "0101234567"}, {"tuNgay", "2026-01-01"}, {"denNgay", "31/12/2026"}},
                 false,
                 "invalid args `denNgay` for command `period_cmd`: "
                 R"(Ngày "31/12/2026" không hợp lệ: cần một ngày có thật theo dạng YYYY-MM-DD)"},
        DateCase{"NotAText",
                 "period_cmd",
                 {{"mst", "0101234567"}, {"tuNgay", 20261201}, {"denNgay", "2026-12-31"}},
                 false,
                 kBadTuNgay + "invalid type: integer `20261201`, expected a string"},
        DateCase{"LongTextCut",
                 "period_cmd",
                 {{"mst", "0101234567"}, {"tuNgay", std::string(100, '9')}, {"denNgay", "2026-12-31"}},
                 false,
                 kBadTuNgay + "Ngày \"" + std::string(37, '9') +
                     "…\" không hợp lệ: cần một ngày có thật theo dạng YYYY-MM-DD"},
        DateCase{"OptionalEndsLeftOut", "range_cmd", {{"mst", "0101234567"}, {"tuNgay", nullptr}}, true, R"("-..-")"},
        DateCase{"OptionalEndChecked",
                 "range_cmd",
                 {{"mst", "0101234567"}, {"denNgay", "2026-13-01"}},
                 false,
                 "invalid args `denNgay` for command `range_cmd`: "
                 R"(Ngày "2026-13-01" không hợp lệ: cần một ngày có thật theo dạng YYYY-MM-DD)"}),
    [](const auto& info) { return info.param.name; });

// What the front end's command map learns of each command comes from its body's return type alone.
TEST(DeclaredCommand, ResultShapeFollowsTheBody) {
  // The pair is the form of the reply and the kind of its value or of the envelope's data. A
  // Result around the type leaves no trace: typed_envelope_cmd returns one and typed_failure_cmd
  // does not, yet both expect Envelope and Record.
  std::map<std::string, std::pair<ResultShape::Form, records::Kind>> expected = {
      {"echo_record", {ResultShape::Form::Value, records::Kind::Record}},
      {"envelope_cmd", {ResultShape::Form::Envelope, records::Kind::JsonValue}},
      {"nothing_cmd", {ResultShape::Form::Null, records::Kind::JsonValue}},
      {"typed_envelope_cmd", {ResultShape::Form::Envelope, records::Kind::Record}},
      {"typed_failure_cmd", {ResultShape::Form::Envelope, records::Kind::Record}},
      {"free_json_cmd", {ResultShape::Form::Unknown, records::Kind::JsonValue}},
  };
  for (const auto& decl : commands()) {
    // Stops at a command the map does not know, before operator[] below would insert an empty
    // entry and compare with that.
    ASSERT_TRUE(expected.count(decl.name)) << decl.name;
    EXPECT_EQ(decl.result.form, expected[decl.name].first) << decl.name;
    EXPECT_EQ(decl.result.type.kind, expected[decl.name].second) << decl.name;
  }
  auto outcome = records::record_shape<Outcome>();
  EXPECT_TRUE(outcome->sorted_keys);
  // These indexes follow the order in fields(), not the sorted order on the wire: 1 is reason and
  // 2 is imported.
  EXPECT_TRUE(outcome->fields[1].omitted_when_none);
  EXPECT_FALSE(outcome->fields[2].omitted_when_none);
}

// A command without a body says so in words for the user and in a stable code for the front end.
TEST(DeclaredCommand, NotBuiltCarriesItsCode) {
  // The empty glue is what makes this a command without a body. It still declares one required
  // text argument, so that the order of the two refusals can be seen.
  testing::CommandRunner runner({CommandEntry{.name = "later_cmd",
                                              .args = {ArgShape{"mst", records::text(), false}},
                                              .needs_state = false,
                                              .glue = {},
                                              .result = {},
                                              .in_place = {},
                                              .reads_only = false}});
  // Sent without mst, the call gets the code for bad arguments and not the one for a missing body;
  // with mst given, the second call gets past that check.
  Reply missing_arg = runner.call("later_cmd");
  EXPECT_EQ(missing_arg.code, kInvalidArgsCode) << "the arguments are read first";
  Reply reply = runner.call("later_cmd", {{"mst", "0101"}});
  EXPECT_FALSE(reply.resolved);
  EXPECT_EQ(reply.text, "Lệnh later_cmd chưa có trong phiên bản này của Sokara.");
  EXPECT_EQ(reply.code, kNotInThisBuildCode);
}

// A free object that holds records (a voucher with its lines): the records inside keep the sorted keys the free
// object gave them, at every depth, so typing the reply leaves its bytes as they were.
struct FreeLine {
  // Declared with zeta before alpha and without kSortedKeys, so a sorted result must come from the
  // mark on the field that holds the record.
  std::string zeta{};
  std::optional<double> alpha{};
  static constexpr const char* kRecordName = "FreeLine";
  static auto fields() {
    return std::make_tuple(records::field("zeta", &FreeLine::zeta), records::field("alpha", &FreeLine::alpha));
  }
};

// Holds FreeLine both in a vector and directly, and marks each field written_sorted, so both ways
// of nesting are covered. Its own keys are sorted too: head comes before lines.
struct WithLines {
  std::vector<FreeLine> lines{};
  FreeLine head;
  static constexpr const char* kRecordName = "WithLines";
  static constexpr bool kSortedKeys = true;
  static auto fields() {
    return std::make_tuple(records::field("lines", &WithLines::lines).written_sorted(),
                           records::field("head", &WithLines::head).written_sorted());
  }
};

TEST(TypedReply, WrittenSortedKeepsTheBytesOfTheFreeObject) {
  // The second line has no alpha, to show that sorting does not drop an empty key: it is written
  // as null.
  const WithLines value{
      .lines = {FreeLine{.zeta = "z", .alpha = 1500000.0}, FreeLine{.zeta = "y", .alpha = std::nullopt}},
      .head = FreeLine{.zeta = "h", .alpha = 0.5}};
  // The same parts put into a plain Json object, which orders keys at each level. This is the
  // reference the typed writer must match.
  const Json free{{"lines", Json(records::to_record_json(value.lines))},
                  {"head", Json(records::to_record_json(value.head))}};
  const std::string typed = write_json(records::to_record_json(value));
  EXPECT_EQ(typed, write_json(free));
  // Pins the bytes themselves; the comparison above would still hold if both ways of writing
  // changed together.
  EXPECT_EQ(typed,
            R"({"head":{"alpha":0.5,"zeta":"h"},"lines":[{"alpha":1500000.0,"zeta":"z"},{"alpha":null,"zeta":"y"}]})");
}

// An envelope whose data is always null says so to the front end's command map, and still writes null.
TEST(TypedReply, EmptyEnvelopeIsDeclaredAndWrittenWithNullData) {
  // Kept in a variable because the test looks at it twice: first at the declared form, then,
  // through a runner, at the text it writes.
  CommandEntry ack = command<NoArgs>(
      "ack_cmd", [](CommandContext&, const NoArgs&) { return records::api_ok_record(nullptr); }, State::None);
  EXPECT_EQ(ack.result.form, ResultShape::Form::EmptyEnvelope);
  testing::CommandRunner runner({ack});
  EXPECT_EQ(runner.call("ack_cmd").text, R"({"success":true,"data":null,"error":null,"message":null})");
}

// A typed reply passes on where a plain envelope is expected: its value as it is, its failure with its kind.
TEST(TypedReply, PassesOnAsAPlainEnvelope) {
  // The conversion on the next line goes from a typed reply to an untyped one. Sorted keys and the
  // dropped reason must survive it, so the data reads imported, then status.
  Result<records::ApiReply<Outcome>> typed = records::api_ok_record(Outcome{"skipped", std::nullopt, 2});
  Result<records::ApiResponse> plain = typed;
  ASSERT_TRUE(plain);
  EXPECT_EQ(records::write_api_response_json(*plain),
            R"({"success":true,"data":{"imported":2,"status":"skipped"},"error":null,"message":null})");
  // Here there is no value to convert. Both the text and the kind have to be carried over, or a
  // later caller would see an expired session as a plain failure.
  Result<records::ApiReply<Outcome>> failed = Err::of(ErrorKind::SessionExpired, "Phiên đã hết hạn");
  Result<records::ApiResponse> passed = failed;
  ASSERT_FALSE(passed);
  EXPECT_EQ(passed.error(), "Phiên đã hết hạn");
  EXPECT_EQ(passed.kind(), ErrorKind::SessionExpired);
}

// A body's failure rejects the call with its text as it is and its kind's code beside it, so the front end acts on
// the kind and never on the words; a failure of no finer kind carries no code, as before kinds were sent.
struct KindCase {
  // Names the test in the output; the expected code is an empty string where the kind has no code
  // of its own.
  std::string name;
  Err error;
  std::string code;
};

// Shared by the two parameterised tests below, so each kind is tried both as a rejection and
// inside an envelope: 11 cases make 22 tests.
class FailureKindOnTheWire : public ::testing::TestWithParam<KindCase> {};

TEST_P(FailureKindOnTheWire, RejectionCarriesTheKindsCode) {
  // A local copy that the lambda captures by value, so the command holds its own error for as long
  // as the runner keeps it.
  const Err error = GetParam().error;
  testing::CommandRunner runner({command<NoArgs>(
      "failing_cmd", [error](CommandContext&, const NoArgs&) -> Result<Params> { return error; }, State::None)});
  Reply reply = runner.call("failing_cmd");
  EXPECT_FALSE(reply.resolved);
  EXPECT_EQ(reply.text, error.text);
  EXPECT_EQ(reply.code, GetParam().code);
}

// A failure the body answers inside the envelope keeps the envelope's bytes, and its kind's code goes beside them.
TEST_P(FailureKindOnTheWire, EnvelopeFailureCarriesTheKindsCodeBesideIt) {
  const Err error = GetParam().error;
  testing::CommandRunner runner({command<NoArgs>(
      "failing_cmd", [error](CommandContext&, const NoArgs&) { return records::ApiReply<Params>::failure(error); },
      State::None)});
  Reply reply = runner.call("failing_cmd");
  // The call itself succeeded; the failure is in the envelope. The front end must therefore read
  // the code on resolved replies as well.
  EXPECT_TRUE(reply.resolved);
  // The expected bytes are built from a plain failure with the same text, so any trace of the kind
  // inside the envelope would show as a difference.
  EXPECT_EQ(reply.text, records::write_api_response_json(records::api_error(Err::failed(error.text))));
  EXPECT_EQ(reply.code, GetParam().code);
}

// The Database case has the text "database is locked" and must still give "database", not
// "locked": the code follows the kind and never the wording.
INSTANTIATE_TEST_SUITE_P(
    Kinds, FailureKindOnTheWire,
    ::testing::Values(KindCase{"Failed", Err::failed("Không rõ lỗi"), ""},
                      KindCase{"PlainErrIsFailed", Err::failed("Không rõ lỗi"), ""},
                      KindCase{"InvalidInput", Err::invalid_input("MST không hợp lệ"), "invalid_input"},
                      KindCase{"NotFound", Err::not_found("Không tìm thấy hóa đơn"), "not_found"},
                      KindCase{"Locked", Err::locked("Kỳ 03/2025 đã khóa sổ"), "locked"},
                      KindCase{"Database", Err::database("database is locked"), "database"},
                      KindCase{"OutsideService", Err::outside_service("GDT không trả lời"), "outside_service"},
                      KindCase{"SessionExpired", Err::session_expired("Phiên đã hết hạn"), "session_expired"},
                      KindCase{"RateLimited", Err::rate_limited("GDT_RATE_LIMIT"), "rate_limited"},
                      KindCase{"Cancelled", Err::cancelled("Đã dừng"), "cancelled"},
                      KindCase{"AlreadyExists", Err::already_exists("Đã có file cùng tên"), "already_exists"}),
    [](const auto& info) { return info.param.name; });

// A command this build lacks and an argument the dispatcher refused keep their own codes, which no kind of failure
// shares; the kinds run from 0 without a gap, as the front end's generated list takes them.
TEST(FailureKindOnTheWire, NoKindSharesTheDispatchersCodes) {
  int kinds = 0;
  // Counts upward until the first number that is no kind. A gap in the enum would end the loop
  // early and leave the count too small for the check below.
  while (is_error_kind(static_cast<ErrorKind>(kinds))) {
    EXPECT_STRNE(error_kind_code(static_cast<ErrorKind>(kinds)), kNotInThisBuildCode) << kinds;
    EXPECT_STRNE(error_kind_code(static_cast<ErrorKind>(kinds)), kInvalidArgsCode) << kinds;
    ++kinds;
  }
  // Relies on AlreadyExists being the last kind. A kind added after it raises the count, and this
  // line has to change with it.
  EXPECT_EQ(kinds, static_cast<int>(ErrorKind::AlreadyExists) + 1);
}

// A success envelope, and a failure of no finer kind, carry no code beside them.
TEST(FailureKindOnTheWire, SuccessAndPlainEnvelopeFailuresCarryNoCode) {
  // One success and one failure inside an envelope, neither of which has a kind with a code.
  testing::CommandRunner runner(
      {command<NoArgs>(
           "ok_cmd", [](CommandContext&, const NoArgs&) { return records::api_ok_record(std::string("x")); },
           State::None),
       command<NoArgs>(
           "text_cmd",
           [](CommandContext&, const NoArgs&) { return records::ApiReply<Params>::failure(Err::failed("Lỗi")); },
           State::None)});
  // Both calls resolve with an empty code, so an empty code alone does not mean success; the
  // envelope's own success field tells the two apart.
  for (const char* name : {"ok_cmd", "text_cmd"}) {
    Reply reply = runner.call(name);
    EXPECT_TRUE(reply.resolved) << name;
    EXPECT_EQ(reply.code, "") << name;
  }
}

}  // namespace
}  // namespace sokara
