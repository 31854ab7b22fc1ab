/*
 * Checks how goods lines, their amounts and the invoice's VAT are read out of stored invoice JSON.
 * The tests climb from number and text lookups under a list of keys, through whole lines and
 * detail texts, to VAT rates, proportional spreading and finished invoice goods. The last part
 * reads one text twice, with read_goods_and_rates giving a JSON tree and read_goods_values giving
 * flat values, and demands the same outcome from both. There expect_same does the comparing, fed
 * by named shapes, awkward single values and texts from the seeded Shapes generator. The tree
 * serves as the reference, so the earlier tests of the tree readers carry the meaning that the
 * flat comparison only copies.
 */
#include "goods_lines/goods_lines.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "support/result_assert.h"

namespace sokara::goods_lines {
namespace {

// One row of the table below. The name becomes the suffix of the test's name, so it must be unique
// and made of letters and digits.
struct NumberCase {
  std::string name;
  std::string object;  // JSON of the value read
  // Compared exactly, without a tolerance. It is 0 when none of the keys gives a number.
  double expected;
};

class NumberUnderKeys : public ::testing::TestWithParam<NumberCase> {};

// The keys are tried in the order a, b, c, and a value that gives no number passes the turn to the
// next key instead of ending the search.
TEST_P(NumberUnderKeys, ReadsTheFirstKeyThatGivesANumber) {
  EXPECT_EQ(json_so_theo_khoa(Json::parse(GetParam().object), {"a", "b", "c"}), GetParam().expected);
}

// Commas are dropped before the text is parsed, and a dot is the decimal point. So "1,5" becomes
// 15, "1.234,5" becomes 1.2345, and "1.234.567,8" becomes "1.234.5678", which is no number, so key
// b supplies the 3. Blanks are trimmed at the ends, the no-break space included, but one inside
// the text spoils it. The largest unsigned 64-bit integer must not turn negative on its way to a
// double.
INSTANTIATE_TEST_SUITE_P(
    Cases, NumberUnderKeys,
    ::testing::Values(NumberCase{"JsonNumbers", R"({"a":2.5})", 2.5},
                      NumberCase{"UnsignedNumber", R"({"a":18446744073709551615})", 18446744073709551615.0},
                      NumberCase{"NegativeInteger", R"({"a":-7})", -7},
                      NumberCase{"ThousandsCommas", R"({"a":"1,200,000"})", 1200000},
                      NumberCase{"CommaIsAlwaysAThousandsSeparator", R"({"a":"1,5"})", 15},
                      NumberCase{"DotThousandsCommaDecimals", R"({"a":"1.234,5"})", 1.2345},
                      NumberCase{"TwoDotsFallThrough", R"({"a":"1.234.567,8","b":3})", 3},
                      NumberCase{"TextThatDoesNotParseFallsThrough", R"({"a":"hai","b":"4"})", 4},
                      NumberCase{"TrimmedOfUnicodeBlanks", "{\"a\":\"\\u00a0 12 \\t\"}", 12},
                      NumberCase{"InnerBlankDoesNotParse", R"({"a":"1 2"})", 0},
                      NumberCase{"SignAndExponent", R"({"a":"-1.5e3"})", -1500},
                      NumberCase{"NullBoolArrayObjectSkipped", R"({"a":null,"b":true,"c":[1]})", 0},
                      NumberCase{"EmptyTextSkipped", R"({"a":"","b":9})", 9}, NumberCase{"NoKey", R"({"z":1})", 0},
                      NumberCase{"NotAnObject", R"([1,2])", 0}),
    [](const ::testing::TestParamInfo<NumberCase>& info) { return info.param.name; });

// A blank text and a value that is not a text are both passed over: "  " under a and 5 under b
// leave c, whose text comes back trimmed. The last check has b first in the JSON and a first in
// the list, and the list decides.
TEST(TextUnderKeys, TakesTheFirstTextThatIsNotBlankTrimmed) {
  EXPECT_EQ(json_chuoi_theo_khoa(Json::parse(R"({"a":"  ","b":5,"c":" Giấy A4 "})"), {"a", "b", "c"}), "Giấy A4");
  EXPECT_EQ(json_chuoi_theo_khoa(Json::parse(R"({"a":10})"), {"a"}), "") << "numbers are never texts";
  EXPECT_EQ(json_chuoi_theo_khoa(Json::parse(R"("ten")"), {"a"}), "");
  EXPECT_EQ(json_chuoi_theo_khoa(Json::parse(R"({"b":"x","a":"y"})"), {"a", "b"}), "y") << "keys in the order given";
}

// As the template workbooks read a line: texts exactly as written, numbers as their text.
struct WrittenCase {
  std::string name;
  std::string object;
  // An empty string stands both for a text found empty and for no text found.
  std::string text;  // line_text_from_keys over a, b, c
  // Stays 0 when none of the keys gives a number, even where the text is not empty.
  double number;     // line_number_from_keys over a, b, c
};

class WrittenValues : public ::testing::TestWithParam<WrittenCase> {};

// The two readers search the keys independently, so on one object they may settle on different
// keys. With {"a":"","b":"7"} the text is the empty one under a, while the number is the 7 under
// b.
TEST_P(WrittenValues, ReadAsTheInvoiceWritesThem) {
  const Json value = Json::parse(GetParam().object);
  EXPECT_EQ(line_text_from_keys(value, {"a", "b", "c"}), GetParam().text);
  EXPECT_EQ(line_number_from_keys(value, {"a", "b", "c"}), GetParam().number);
}

INSTANTIATE_TEST_SUITE_P(Cases, WrittenValues,
                         ::testing::Values(WrittenCase{"TextUntrimmed", R"({"a":" 8% "})", " 8% ", 0},
                                           WrittenCase{"EmptyTextIsATextButNoNumber", R"({"a":"","b":"7"})", "", 7},
                                           WrittenCase{"WholeNumberAsInteger", R"({"a":123})", "123", 123},
                                           WrittenCase{"WholeFloatAsInteger", R"({"a":10.0})", "10", 10},
                                           WrittenCase{"FractionShortest", R"({"a":0.08})", "0.08", 0.08},
                                           WrittenCase{"HalfFraction", R"({"a":8.5})", "8.5", 8.5},
                                           WrittenCase{"NegativeWhole", R"({"a":-3})", "-3", -3},
                                           WrittenCase{"HugeSaturates", R"({"a":1e300})", "9223372036854775807", 1e300},
                                           WrittenCase{"ThousandsCommas", R"({"a":"1,200,000"})", "1,200,000", 1200000},
                                           WrittenCase{"LeadingBlankFallsThrough", R"({"a":" 1,200","b":"x"})",
                                                       " 1,200", 0},
                                           WrittenCase{"LeadingBlankThenNumber", R"({"a":" 5","b":6})", " 5", 6},
                                           WrittenCase{"NullAndBoolSkipped", R"({"a":null,"b":true,"c":"x"})", "x", 0},
                                           WrittenCase{"NotAnObject", R"(["a"])", "", 0}),
                         [](const ::testing::TestParamInfo<WrittenCase>& info) { return info.param.name; });

// json_so_theo_khoa answers 0 both for a given zero and for a missing value; the optional keeps
// them apart. read_goods_line carries the same distinction in its co_ flags: a quantity written as
// the text "0" counts as given, while "nhiều" does not parse and counts as absent.
TEST(NumberUnderKeys, TellsALineWithoutTheValueFromALineOfZero) {
  EXPECT_EQ(json_number_if_given(Json::parse(R"({"a":0})"), {"a"}), 0.0);
  EXPECT_EQ(json_number_if_given(Json::parse(R"({"a":"hai","b":null})"), {"a", "b"}), std::nullopt);
  const DongHangHoa given = read_goods_line(Json::parse(R"({"ten":"Giấy","sl":"0","tien":0})"));
  EXPECT_TRUE(given.co_so_luong && given.co_thanh_tien);
  const DongHangHoa bare = read_goods_line(Json::parse(R"({"ten":"Giấy","sluong":"nhiều"})"));
  EXPECT_FALSE(bare.co_so_luong || bare.co_thanh_tien);
}

// std::to_string writes six decimals, so a quantity of 2 appears as 2.000000 in the expected
// texts. Lines are joined without a separator, and no lines at all give an empty string.
std::string describe(const std::vector<DongHangHoa>& lines) {
  std::string out;
  for (const auto& l : lines) {
    out += "[" + l.ten + "|" + l.dvt + "|" + std::to_string(l.so_luong) + "|" + std::to_string(l.don_gia) + "|" +
           std::to_string(l.thanh_tien) + "|" + std::to_string(l.tien_thue) + "|" + l.thue_suat + "]";
  }
  return out;
}

// The detail text is raw, since some rows are deliberately not JSON. An empty expected text means
// the detail was read and holds no named line, which is a success and not the "error" outcome.
struct DetailCase {
  std::string name;
  std::string detail;
  std::string expected;  // describe() of the lines, or "error" when the text cannot be read
};

class GoodsLinesOfADetail : public ::testing::TestWithParam<DetailCase> {};

// The named lines of a detail text, as a caller with its own rules reads them: each element of the line array
// (either stored form) read as a line.
TEST_P(GoodsLinesOfADetail, ReadsBothStoredForms) {
  auto elements = read_goods_line_array(GetParam().detail);
  if (GetParam().expected == "error") {
    // Stops the test here if the read succeeded, because the next line takes the error message.
    ASSERT_FALSE(elements.ok());
    // Compares the opening words and leaves the rest of the message free; the whole message is
    // printed on failure.
    EXPECT_TRUE(elements.error().starts_with("Chi tiết hàng hóa của hóa đơn không đọc được: ")) << elements.error();
    return;
  }
  ASSERT_OK(elements);
  std::vector<DongHangHoa> lines;
  for (const Json& element : *elements) {
    // The name is judged after reading, when it is already trimmed, so a name of blanks counts as
    // none. Elements that are not objects also come back nameless and drop out here.
    if (DongHangHoa line = read_goods_line(element); !line.ten.empty()) lines.push_back(std::move(line));
  }
  EXPECT_EQ(describe(lines), GetParam().expected);
}

// The first row mixes the key names: its second line takes its name from thhdvu and its amount
// from tien, where "300,000" reads as 300000, and the absent unit and price stay empty and 0. In
// the third row the surviving line has no ten and takes its name from tchat. JSON without a line
// array gives no lines; text that is not JSON, is blank or nests 65 deep is an error.
INSTANTIATE_TEST_SUITE_P(
    Cases, GoodsLinesOfADetail,
    ::testing::Values(
        DetailCase{"PortalObject",
                   R"({"shdon":12,"hdhhdvu":[{"stt":1,"ten":" Giấy A4 ","dvtinh":"ram","sluong":"2","dgia":50000,)"
                   R"("thtien":100000,"tthue":8000,"ltsuat":"8%"},{"thhdvu":"Mực in","sl":1,"tien":"300,000",)"
                   R"("thue":24000,"tsuat":"8%"}]})",
                   "[Giấy A4|ram|2.000000|50000.000000|100000.000000|8000.000000|8%]"
                   "[Mực in||1.000000|0.000000|300000.000000|24000.000000|8%]"},
        DetailCase{"ArrayOfLineRows",
                   R"([{"stt":"1","thhdvu":"Xăng RON95","dvtinh":"lít","sluong":10.5,"dgia":24000,"thtien":252000}])",
                   "[Xăng RON95|lít|10.500000|24000.000000|252000.000000|0.000000|]"},
        DetailCase{"UnnamedAndNonObjectElementsGiveNoLine",
                   R"({"hdhhdvu":[{"ten":"  ","thtien":5},7,null,{"tchat":"Chiết khấu","thtien":-5}]})",
                   "[Chiết khấu||0.000000|0.000000|-5.000000|0.000000|]"},
        DetailCase{"ObjectWithoutLines", R"({"shdon":1})", ""},
        DetailCase{"LinesThatAreNotAnArray", R"({"hdhhdvu":{"ten":"A"}})", ""},
        DetailCase{"EmptyArray", R"({"hdhhdvu":[]})", ""}, DetailCase{"Scalar", "42", ""},
        DetailCase{"NotJson", "{hdhhdvu:", "error"}, DetailCase{"Blank", "  ", "error"},
        DetailCase{"TooDeep", std::string(65, '[') + std::string(65, ']'), "error"}),
    [](const ::testing::TestParamInfo<DetailCase>& info) { return info.param.name; });

// read_goods_line_array does not filter: an element with an empty name and a bare number both
// survive. Dropping nameless lines is left to the caller, as GoodsLinesOfADetail does.
TEST(GoodsLineArray, KeepsEveryElementForCallersWithTheirOwnRules) {
  auto elements = read_goods_line_array(R"({"hdhhdvu":[{"ten":""},3]})");
  ASSERT_OK(elements);
  EXPECT_EQ(elements->dump(), R"([{"ten":""},3])");
  // The template workbooks take only the portal's object.
  EXPECT_EQ(read_goods_line_array(R"({"hdhhdvu":[1]})", DetailForms::ObjectOnly)->dump(), "[1]");
  // A top-level array under ObjectOnly succeeds with an empty array. A caller that allows only
  // objects therefore cannot tell it from an invoice without lines.
  EXPECT_EQ(read_goods_line_array(R"([{"thhdvu":"A"}])", DetailForms::ObjectOnly)->dump(), "[]");
  EXPECT_EQ(read_goods_line_array(R"([{"thhdvu":"A"}])", DetailForms::ObjectOrArray)->dump(), R"([{"thhdvu":"A"}])");
  const std::string too_large(kMaxDetailBytes + 1, ' ');
  EXPECT_FALSE(read_goods_line_array(too_large).ok());
}

// The portal's object also lists the invoice's VAT by rate; a text without the list, or an array of line rows, lists
// none, and one that does not read fails as the lines do.
TEST(GoodsAndRates, AreTheLinesAndTheInvoicesVatByRate) {
  // The expected dumps list members in key order, not in the order they were written: thtien moves
  // ahead of tsuat in the rates below.
  auto read = read_goods_and_rates(
      R"({"hdhhdvu":[{"ten":"A","tsuat":"8%"}],"thttltsuat":[{"tsuat":"8%","thtien":1005,"tthue":80}]})",
      DetailForms::ObjectOnly);
  ASSERT_OK(read);
  EXPECT_EQ(read->lines.dump(), R"([{"ten":"A","tsuat":"8%"}])");
  EXPECT_EQ(read->rates.dump(), R"([{"thtien":1005,"tsuat":"8%","tthue":80}])");
  // A thttltsuat that is no array counts as an empty list and does not fail the read. This call
  // and the ones below leave out the form, and the default accepts a top-level array as well as an
  // object.
  EXPECT_EQ(read_goods_and_rates(R"({"hdhhdvu":[],"thttltsuat":{}})")->rates.dump(), "[]");
  EXPECT_EQ(read_goods_and_rates(R"([{"thhdvu":"A"}])")->rates.dump(), "[]");
  EXPECT_EQ(read_goods_and_rates(R"([{"thhdvu":"A"}])")->lines.dump(), R"([{"thhdvu":"A"}])");
  EXPECT_FALSE(read_goods_and_rates("{hdhhdvu").ok());
}

}  // namespace
}  // namespace sokara::goods_lines

namespace sokara::goods_lines {
namespace {

// The name of the rate case, the rate text as written, and what it should give.
struct RateCase {
  std::string name;
  std::string rate;
  // Empty when the text names no rate, which differs from 0: "KCT" gives 0, "KHAC" alone gives
  // nothing.
  std::optional<double> fraction;
};

class VatRate : public ::testing::TestWithParam<RateCase> {};

TEST_P(VatRate, IsTheFractionTheRateTextNames) { EXPECT_EQ(vat_rate_fraction(GetParam().rate), GetParam().fraction); }

// A percent sign or a whole number means a percentage, so "5" is 0.05, while "0.08" is already a
// fraction. The comma is a decimal mark here, unlike in amounts: "5,26%" gives 0.0526, where the
// number reader would drop the comma. "KHAC" needs a value after its colon, and a negative rate is
// refused, not clamped to 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, VatRate,
    ::testing::Values(RateCase{"Percent", "10%", 0.1}, RateCase{"PercentWithBlank", " 8 % ", 0.08},
                      RateCase{"WholeNumberIsAPercentage", "5", 0.05}, RateCase{"Fraction", "0.08", 0.08},
                      RateCase{"CommaDecimal", "5,26%", 0.0526}, RateCase{"ZeroPercent", "0%", 0.0},
                      RateCase{"NotTaxed", "KCT", 0.0}, RateCase{"NotDeclared", "kkknt", 0.0},
                      RateCase{"OtherRateWithItsValue", "KHAC:3.5%", 0.035}, RateCase{"OtherRateAlone", "KHAC", {}},
                      RateCase{"Empty", "", {}}, RateCase{"Negative", "-5%", {}}),
    [](const ::testing::TestParamInfo<RateCase>& info) { return info.param.name; });

// The weights and parts match by position, so both lists have the same length.
struct SpreadCase {
  std::string name;
  double total;
  std::vector<double> weights;
  std::vector<double> parts;
};

class Spread : public ::testing::TestWithParam<SpreadCase> {};

// Exact comparison of doubles, which the table allows because its parts are whole or exact in
// binary.
TEST_P(Spread, AddsUpToTheTotalInProportion) {
  EXPECT_EQ(spread_in_proportion(GetParam().total, GetParam().weights), GetParam().parts);
}

INSTANTIATE_TEST_SUITE_P(Cases, Spread,
                         ::testing::Values(SpreadCase{"WholeByLargestRemainders", 100, {1, 1, 1}, {34, 33, 33}},
                                           SpreadCase{"ProportionalWhole", 1000, {300, 700}, {300, 700}},
                                           SpreadCase{"NegativeTotal", -7, {1, 1}, {-4, -3}},
                                           SpreadCase{"NegativeWeightsCountByTheirSize", 10, {-1, 3}, {3, 7}},
                                           SpreadCase{"NotWholeLastTakesTheRest", 1.5, {1, 2}, {0.5, 1.0}},
                                           SpreadCase{"AllWeightsZero", 9, {0, 0}, {9, 0}},
                                           SpreadCase{"NoParts", 9, {}, {}}),
                         [](const ::testing::TestParamInfo<SpreadCase>& info) { return info.param.name; });

// What one line of an invoice's goods is as the books count it.
std::string goods_text(const DongHangHoa& line) {
  // fmt writes a double in its shortest form, so whole amounts appear without decimals, unlike in
  // describe().
  return fmt::format("{}|{}|{}|{}|{}", line.ten, line.so_luong, line.don_gia, line.thanh_tien, line.tien_thue);
}

// Runs both steps in the order they depend on: read_invoice_goods gives the lines, then
// spread_invoice_vat adjusts their VAT in place to the invoice's amount. The invoice's rate goes
// to both steps for lines that have none of their own.
std::vector<std::string> goods_of(const std::string& detail, double tien_thue, const std::string& thue_suat = "") {
  auto lines = read_invoice_goods(detail, thue_suat);
  // A fatal ASSERT_ cannot be used in a function that returns a value, so the failure is recorded
  // here and the next line leaves before the lines are touched.
  EXPECT_OK(lines);
  if (!lines) return {};
  spread_invoice_vat(*lines, tien_thue, thue_suat);
  std::vector<std::string> out;
  for (const DongHangHoa& line : *lines) out.push_back(goods_text(line));
  return out;
}

// The portal's goods lines give only their rate; a trade discount (tchat 3) is subtracted before VAT and a note line
// (tchat 4) is no goods.
TEST(InvoiceGoods, TakeVatFromTheRateLowerGoodsByTheirDiscountAndLeaveNotesOut) {
  // 2 x 600,000 + 1 x 400,000 = 1,600,000, less a discount of 100,000 on the 10% goods, VAT 150,000.
  const std::string detail =
      R"({"hdhhdvu":[{"tchat":1,"ten":"Bàn","sluong":2,"dgia":600000,"thtien":1200000,"tsuat":"10%"},)"
      R"({"tchat":1,"ten":"Ghế","sluong":1,"dgia":400000,"thtien":400000,"tsuat":"10%"},)"
      R"({"tchat":3,"ten":"Chiết khấu thương mại","thtien":100000,"tsuat":"10%"},)"
      R"({"tchat":4,"ten":"Giao tại kho bên mua"}]})";
  // The discount is shared by value, 1,200,000 to 400,000, which takes 75,000 off the first line
  // and 25,000 off the second. The unit price follows the reduced amount: 1,125,000 / 2 = 562,500.
  // VAT is 10% of what is left, 112,500 + 37,500 = 150,000, so nothing remains to spread.
  EXPECT_EQ(goods_of(detail, 150000),
            (std::vector<std::string>{"Bàn|2|562500|1125000|112500", "Ghế|1|375000|375000|37500"}));
}

TEST(InvoiceGoods, TheLinesVatAddsUpToTheInvoices) {
  // Rounded per line, 333.33 + 333.33 + 333.33 VAT would lose a đồng; the invoice says 1,000.
  const std::string thirds =
      R"({"hdhhdvu":[{"ten":"A","thtien":3333,"tsuat":"10%"},{"ten":"B","thtien":3333,"tsuat":"10%"},)"
      R"({"ten":"C","thtien":3334,"tsuat":"10%"}]})";
  // Whole VAT of 333 on each line makes 999; the missing 1 goes to C, whose value is the largest.
  EXPECT_EQ(goods_of(thirds, 1000), (std::vector<std::string>{"A|0|0|3333|333", "B|0|0|3333|333", "C|0|0|3334|334"}));
  // A line without a rate takes the invoice's; an untaxed line keeps 0 while the difference goes to the taxed ones.
  const std::string mixed = R"({"hdhhdvu":[{"ten":"A","thtien":1000},{"ten":"B","thtien":1000,"tsuat":"KCT"},)"
                            R"({"ten":"C","thtien":2000,"tthue":150}]})";
  // Before spreading, the VAT is 50 for A (5% of 1,000), 0 for B and the 150 that C states,
  // together 200. The missing 50 is shared by value, 1,000 to 2,000, as 17 and 33, which gives 67
  // and 183.
  EXPECT_EQ(goods_of(mixed, 250, "5%"), (std::vector<std::string>{"A|0|0|1000|67", "B|0|0|1000|0", "C|0|0|2000|183"}));
  // A decrease keeps its signs.
  EXPECT_EQ(goods_of(R"({"hdhhdvu":[{"ten":"A","sluong":-2,"dgia":50000,"thtien":-100000,"tsuat":"8%"}]})", -8000),
            std::vector<std::string>{"A|-2|50000|-100000|-8000"});
}

// With no goods line to lower, the discount is kept, marked as LineKind::Discount, and its
// positive amount turns negative. spread_invoice_vat is not called here, so the -50000 shows that
// read_invoice_goods itself works out VAT from the line's rate.
TEST(InvoiceGoods, ADiscountWithoutGoodsStaysALineThatLowersTheValue) {
  const std::string detail = R"({"hdhhdvu":[{"tchat":3,"ten":"Chiết khấu quý I","thtien":500000,"tsuat":"10%"}]})";
  auto lines = read_invoice_goods(detail);
  ASSERT_OK(lines);
  // Must stop the test on failure, since the checks below index the first line.
  ASSERT_EQ(lines->size(), 1u);
  EXPECT_EQ((*lines)[0].kind, LineKind::Discount);
  EXPECT_EQ(goods_text((*lines)[0]), "Chiết khấu quý I|0|0|-500000|-50000");
}

// The flat reader against the tree's: every text a generator of the stored shapes makes (and cut or spoiled), read
// both ways, gives the same failure or the same value under every key and the same kind of every line.
namespace flat {

// The order must be that of the LineKey enumerators: expect_same casts an index into this array to
// a LineKey and compares the flat value with the tree's value under the name found here. Two
// swapped names would still compile and would compare different keys.
constexpr const char* kKeyNames[] = {"ten",         "tchat",  "ten_hang",  "thhdvu",    "dvtinh", "dvt",
                                     "don_vi_tinh", "ltsuat", "tsuat",     "thue_suat", "sluong", "so_luong",
                                     "sl",          "dgia",   "don_gia",   "dg",        "thtien", "tien",
                                     "tgtcthue",    "tthue",  "tien_thue", "thue"};
// Checks the number of names and not their order. With fewer names than keys, the loops up to
// kLineKeys would read past the end of the array.
static_assert(std::size(kKeyNames) == kLineKeys);

// Builds detail texts as raw strings rather than through a JSON library, so it can produce
// repeated keys, escaped names, odd spacing and out-of-range numbers that a library would tidy
// away. The pieces nest: detail() uses array_of(), which uses element(), which uses key() and
// scalar(). All draw from one generator.
class Shapes {
 public:
  // A fixed seed makes a failing run repeatable with the same build. The standard does not fix the
  // results of its distributions or of std::shuffle, so another standard library may give other
  // texts for the same seed.
  explicit Shapes(unsigned seed) : random_(seed) {}

  // Returns a JSON fragment with its quotes included, not a plain value. The list leans on places
  // where two readers could part ways: signed zeros, doubles that overflow or underflow, integers
  // just past the 64-bit limits, 2^53 + 1, escapes, surrogate pairs, and 3 and 4 both as numbers
  // and as texts.
  std::string scalar() {
    static const std::vector<std::string> kScalars = {"0",
                                                      "-0",
                                                      "1",
                                                      "-7",
                                                      "2.5",
                                                      "-0.0",
                                                      "116400.0",
                                                      "1e3",
                                                      "1E-2",
                                                      "1e400",
                                                      "-1e400",
                                                      "1e-400",
                                                      "9007199254740993",
                                                      "18446744073709551615",
                                                      "18446744073709551616",
                                                      "-9223372036854775809",
                                                      "0.08",
                                                      R"("")",
                                                      R"("  ")",
                                                      R"("1,200,000")",
                                                      R"(" 12 ")",
                                                      R"("1 2")",
                                                      R"("hai")",
                                                      R"("-1.5e3")",
                                                      R"("inf")",
                                                      R"("nan")",
                                                      R"("8%")",
                                                      R"("KCT")",
                                                      R"("0.1")",
                                                      R"("\u00a0 12 \t")",
                                                      R"("Gi\u1ea5y A4")",
                                                      R"("\ud83d\ude00 x")",
                                                      R"("Vải cotton 100%")",
                                                      R"("a\"b\\c\/d\n")",
                                                      R"("3")",
                                                      R"("4")",
                                                      R"("2.0")",
                                                      "3",
                                                      "4",
                                                      "true",
                                                      "false",
                                                      "null",
                                                      "[]",
                                                      "[1,\"2\"]",
                                                      "{}",
                                                      R"({"ten":"trong","thtien":5})"};
    return kScalars[pick(kScalars.size())];
  }

  std::string key() {
    // One draw in five gives a name that is not read. The escaped blank turns the second one into
    // "ten " with a trailing space, which must not be taken for ten.
    if (pick(5) == 0) return pick(2) ? "stt" : "ten\\u0020";
    if (pick(8) == 0) return "t\\u0068tien";  // an escaped name of a key read
    return kKeyNames[pick(kLineKeys)];
  }

  // Two draws in twelve give something other than an object, since a line array may hold anything.
  // Objects get 0 to 8 members with names drawn independently, so a name can repeat and both
  // readers must agree on which value counts.
  std::string element() {
    switch (pick(12)) {
      case 0:
        return scalar();
      case 1:
        return "[" + scalar() + "]";
      default:
        break;
    }
    std::string out = "{";
    const std::size_t members = pick(9);
    for (std::size_t i = 0; i < members; ++i) {
      if (i) out += pick(6) ? "," : " ,\n ";
      // One value in ten is an object with a key of its own, which checks that nested names are
      // not taken for the line's.
      out += "\"" + key() + "\":" + (pick(10) ? scalar() : "{\"" + key() + "\":" + scalar() + "}");
    }
    return out + "}";
  }

  // The upper bound is included: most = 3 gives 0 to 3 elements. With rate set, about five in six
  // are entries with tsuat and tthue, and the rest are ordinary elements, so the rate list meets
  // unexpected shapes too.
  std::string array_of(std::size_t most, bool rate) {
    std::string out = "[";
    const std::size_t n = pick(most + 1);
    for (std::size_t i = 0; i < n; ++i) {
      if (i) out += ",";
      out += rate ? (pick(6) ? "{\"tsuat\":" + scalar() + ",\"tthue\":" + scalar() + "}" : element()) : element();
    }
    return out + "]";
  }

  // The result is valid JSON, apart from an optional byte order mark, and is never empty, which
  // spoiled() relies on. One text in ten is a bare array of lines, the form that ObjectOnly and
  // ObjectOrArray treat differently.
  std::string detail() {
    if (pick(10) == 0) return array_of(3, false);
    std::string out = pick(20) == 0 ? "\xEF\xBB\xBF {" : "{";
    std::vector<std::string> members = {R"("dvtte":"VND")", R"("nbten":"C\u00f4ng ty")", R"("tgtthue":16738320.0)"};
    // Adds the line member once or twice, so the readers must also agree on which of two hdhhdvu
    // members counts. One in eight holds a scalar instead of an array.
    for (std::size_t n = 1 + pick(2); n > 0; --n) {
      members.push_back("\"hdhhdvu\":" + (pick(8) ? array_of(4, false) : scalar()));
    }
    if (pick(2)) members.push_back("\"thttltsuat\":" + (pick(8) ? array_of(3, true) : scalar()));
    // The same names one level down, which neither reader may take for the invoice's own lists.
    if (pick(3) == 0) members.push_back(R"("nested":{"hdhhdvu":[{"ten":"not a line"}],"thttltsuat":[]})");
    // Members move freely, so the rates may come before the lines and a repeated member may stand
    // on either side of unrelated ones.
    std::shuffle(members.begin(), members.end(), random_);
    for (std::size_t i = 0; i < members.size(); ++i) out += (i ? "," : "") + members[i];
    return out + "}";
  }

  // A text the readers must refuse, or may: cut short, a byte changed, spoiled UTF-8, nested too deep.
  std::string spoiled(std::string text) {
    // The text must not be empty, because one case writes to a picked position and pick(0) would
    // return 0. The text is a copy, so the caller keeps the intact one to compare.
    switch (pick(5)) {
      case 0:
        // The length is below the full size, so at least one byte is lost, and the result may be
        // empty.
        return text.substr(0, pick(text.size()));
      case 1:
        // The literal has 13 characters, and index 13 is its terminator, so the byte written can
        // also be NUL. The one written may equal the one replaced, which leaves the text readable.
        text[pick(text.size())] = "{}[]\",:x\\0-. "[pick(14)];
        return text;
      case 2:
        // Either a lead byte without its continuation or a surrogate encoded in three bytes, both
        // invalid in UTF-8.
        return text.insert(pick(text.size()), pick(2) ? "\xC3" : "\xED\xA0\x80");
      case 3:
        // Drops the given text. The opening and closing counts, 64 to 66, are drawn separately, so
        // the result lies on either side of the depth limit of 64 and may be unbalanced.
        return std::string(64 + pick(3), '[') + std::string(64 + pick(3), ']');
      default:
        // A trailing "x" makes the text invalid, while a trailing blank is allowed in JSON, so
        // this case also yields texts that still read.
        return text + (pick(2) ? " x" : " ");
    }
  }

  // Gives 0 to n - 1. The distribution includes both ends, and for n = 0 the bound n - 1 would
  // wrap to the largest size_t, hence the early 0.
  std::size_t pick(std::size_t n) { return n == 0 ? 0 : std::uniform_int_distribution<std::size_t>(0, n - 1)(random_); }

 private:
  // Each draw moves this state on, so adding or removing a single pick changes the texts generated
  // after it.
  std::mt19937 random_;
};

// A number with its sign and not-a-number told apart.
std::string bits(double x) { return std::isnan(x) ? "nan" : fmt::format("{}{}", std::signbit(x) ? "-" : "+", x); }
// A missing number becomes "none", so it cannot pass for a zero.
std::string bits(std::optional<double> x) { return x ? bits(*x) : "none"; }

// Reads one text both ways and compares outcome, error message, lines and rates. It does not say
// which outcome is right, only that the two agree. A failed ASSERT_ leaves this function but not
// its caller, so a caller that wants to stop must check for failure itself.
void expect_same(const std::string& text, DetailForms forms) {
  SCOPED_TRACE(text);
  const auto tree = read_goods_and_rates(text, forms);
  const auto values = read_goods_values(text, forms);
  ASSERT_EQ(bool(tree), bool(values));
  if (!tree) {
    // The messages must be equal in full, so callers can change readers without users seeing other
    // words.
    EXPECT_EQ(values.error(), tree.error());
    return;
  }
  // Must hold before the loop, which uses one index for both lists. The same goes for the rates
  // further down.
  ASSERT_EQ(values->lines.size(), tree->lines.size());
  for (std::size_t i = 0; i < values->lines.size(); ++i) {
    const Json& element = tree->lines[i];
    const LineValues& flat = values->lines[i];
    for (std::size_t k = 0; k < kLineKeys; ++k) {
      // Enum value and name share the index, which ties this loop to the order of kKeyNames.
      const auto key = static_cast<LineKey>(k);
      SCOPED_TRACE(kKeyNames[k]);
      EXPECT_EQ(line_text_from_keys(flat, {key}), line_text_from_keys(element, {kKeyNames[k]}));
      // Compared through bits(), because == would accept -0.0 for 0.0 and would reject two equal
      // NaN results.
      EXPECT_EQ(bits(line_number_from_keys(flat, {key})), bits(line_number_from_keys(element, {kKeyNames[k]})));
      EXPECT_EQ(bits(number_if_given(flat[k])), bits(json_number_if_given(element, {kKeyNames[k]})));
    }
    // Several keys at once check the fallback from one key to the next, which the single-key loop
    // cannot show. Both lists must name the same keys in the same order.
    EXPECT_EQ(line_text_from_keys(flat, {LineKey::ten, LineKey::tchat, LineKey::ten_hang, LineKey::thhdvu}),
              line_text_from_keys(element, {"ten", "tchat", "ten_hang", "thhdvu"}));
    EXPECT_EQ(bits(line_number_from_keys(flat, {LineKey::thtien, LineKey::tien, LineKey::tgtcthue})),
              bits(line_number_from_keys(element, {"thtien", "tien", "tgtcthue"})));
    EXPECT_EQ(line_kind(flat), read_goods_line(element).kind);
  }
  ASSERT_EQ(values->rates.size(), tree->rates.size());
  for (std::size_t i = 0; i < values->rates.size(); ++i) {
    const Json& entry = tree->rates[i];
    // The flat side gives an optional text and the tree side an empty string when there is none,
    // so value_or("") brings them to one form. A rate entry that is not an object must come out as
    // missing values on both sides.
    EXPECT_EQ(line_text_of(values->rates[i].tsuat).value_or(""), line_text_from_keys(entry, {"tsuat"}));
    EXPECT_EQ(bits(number_if_given(values->rates[i].tthue)), bits(json_number_if_given(entry, {"tthue"})));
  }
}

// Holds no expected value, since the tree reader supplies it.
struct FlatCase {
  std::string name;
  std::string detail;
};

// Names the shapes that random texts would rarely hit, so a failure points straight at its cause.
// Depth counts the enclosing brackets too: in TooDeepInsideTheLines the object and its array add 2
// to the 63 inner arrays, which makes 65, one above the limit. The NUL is appended as a character,
// because inside a literal it would end the conversion to std::string.
TEST(FlatGoodsValues, ReadAsTheTreeForEveryNamedShape) {
  const std::vector<FlatCase> cases = {
      {"PortalInvoice",
       R"({"dvtte":"VND","hdhhdvu":[{"dgia":116400.0,"dvtinh":"mét","ltsuat":"5%","sluong":2876.0,"stt":1,)"
       R"("ten":"Vải cotton 100%","thtien":334766400.0,"tsuat":0.05,"tthue":16738320.0}],"tgtthue":16738320.0})"},
      {"RatesListed", R"({"hdhhdvu":[{"ten":"a"}],"thttltsuat":[{"tsuat":"8%","thtien":100,"tthue":8},{"tsuat":10}]})"},
      {"RepeatedLinesKeepTheLast", R"({"hdhhdvu":[{"ten":"first"}],"hdhhdvu":[{"ten":"last"},{"ten":"2"}]})"},
      {"RepeatedLinesLastNotAnArray", R"({"hdhhdvu":[{"ten":"first"}],"hdhhdvu":7})"},
      {"RepeatedMemberKeepsTheLast", R"({"hdhhdvu":[{"ten":"a","ten":{"x":1},"thtien":"5","thtien":6}]})"},
      {"NestedKeysAreNotTheLines", R"({"x":{"hdhhdvu":[{"ten":"no"}]},"hdhhdvu":[{"y":{"ten":"no","thtien":1}}]})"},
      {"ElementsOfOtherKinds", R"({"hdhhdvu":[1,"a",null,[{"ten":"in"}],{}],"thttltsuat":[3,[],{"tsuat":"5%"}]})"},
      {"EscapedKeysAndTexts", R"({"hdh\u0068dvu":[{"t\u0065n":"\u0041\ud83d\ude00\n","thtien":"1\u002c000"}]})"},
      {"NumbersOfEveryForm", R"({"hdhhdvu":[{"sl":-0,"dg":-0.0,"thtien":18446744073709551616,"tthue":1e400,)"
                             R"("tien":-9223372036854775808,"sluong":9007199254740993}]})"},
      {"ByteOrderMark", "\xEF\xBB\xBF{\"hdhhdvu\":[{\"ten\":\"bom\"}]}"},
      {"TopLevelArray", R"([{"ten":"row","thtien":5}])"},
      {"NotJson", "{hdhhdvu"},
      {"Empty", ""},
      {"TrailingText", R"({"hdhhdvu":[]} x)"},
      {"LoneSurrogate", R"({"hdhhdvu":[{"ten":"\ud800"}]})"},
      {"InvalidUtf8", "{\"hdhhdvu\":[{\"ten\":\"\xC3\"}]}"},
      {"ControlCharacter", "{\"hdhhdvu\":[{\"ten\":\"a\tb\"}]}"},
      {"TextEndsAtANulByte", std::string(R"({"hdhhdvu":[{"ten":"a"}]})") + '\0' + "x]]"},
      {"NestingPastANulByteCounts",
       std::string(R"({"hdhhdvu":[{"ten":"a"}]})") + '\0' + std::string(65, '[') + std::string(65, ']')},
      {"DeepestAllowed", std::string(64, '[') + std::string(64, ']')},
      {"TooDeep", std::string(65, '[') + std::string(65, ']')},
      {"TooDeepInsideTheLines", R"({"hdhhdvu":[)" + std::string(63, '[') + std::string(63, ']') + "]}"},
  };
  // Both forms are run for each shape; a top-level array is where they should differ, and both
  // readers must differ in the same way.
  for (const FlatCase& c : cases) {
    SCOPED_TRACE(c.name);
    expect_same(c.detail, DetailForms::ObjectOnly);
    expect_same(c.detail, DetailForms::ObjectOrArray);
  }
}

// Goes through the edges of JSON's grammar: numbers with leading zeros or missing digits, cut
// literals, bad escapes, and overlong, surrogate, cut and too large UTF-8 sequences, next to valid
// neighbours such as a four-byte character. The numbers also test rounding: 2e-324 is below half
// the smallest double and becomes 0, while 1.8e308 is beyond the largest.
TEST(FlatGoodsValues, ReadEveryNumberAndTextAsTheTree) {
  const std::vector<std::string> values = {"0",
                                           "-0",
                                           "00",
                                           "01",
                                           "-01",
                                           "1.",
                                           ".5",
                                           "-",
                                           "+1",
                                           "1e",
                                           "1e+",
                                           "1E+5",
                                           "1e-5",
                                           "-0.0e0",
                                           "0x1",
                                           "--1",
                                           "123456789012345678",
                                           "-123456789012345678",
                                           "1234567890123456789",
                                           "-9223372036854775808",
                                           "0.1000000000000000055511151231257827",
                                           "4.9e-324",
                                           "2e-324",
                                           "1.7976931348623157e308",
                                           "1.8e308",
                                           "1 2",
                                           "tru",
                                           "nul",
                                           "truex",
                                           R"("a)",
                                           R"("\x")",
                                           R"("\u12")",
                                           R"("\uDC00")",
                                           R"("\ud83d\ude00")",
                                           "\"\xC0\xAF\"",
                                           "\"\xE0\x80\x80\"",
                                           "\"\xED\xA0\x80\"",
                                           "\"\xF4\x90\x80\x80\"",
                                           "\"\xF0\x9F\x98\x80\"",
                                           "\"\xE2\x82\"",
                                           "\"\x7F\"",
                                           "\"a\x01\"",
                                           "\"\xC3\xA9\""};
  for (const std::string& value : values) {
    // Puts each value in three places, as the value of a member read both as number and as text,
    // as a whole line element, and as the entire text after blanks, because a reader may take a
    // different path for each.
    for (const std::string& detail : {R"({"hdhhdvu":[{"thtien":)" + value + R"(,"ten":)" + value + "}]}",
                                      R"({"hdhhdvu":[)" + value + "]}", " \t" + value}) {
      expect_same(detail, DetailForms::ObjectOrArray);
    }
  }
}

// Each round compares an intact text and a spoiled version of it under the same form, which gives
// 6,000 comparisons.
TEST(FlatGoodsValues, ReadAsTheTreeForGeneratedAndSpoiledShapes) {
  Shapes shapes(20240101);
  std::size_t lines = 0, refused = 0;
  for (int i = 0; i < 3000; ++i) {
    const std::string detail = shapes.detail();
    const DetailForms forms = shapes.pick(2) ? DetailForms::ObjectOnly : DetailForms::ObjectOrArray;
    expect_same(detail, forms);
    const std::string spoiled = shapes.spoiled(detail);
    expect_same(spoiled, forms);
    // Stops at the first text that differs, whose trace names it; going on would bury it under
    // later failures.
    if (HasFailure()) return;
    if (const auto read = read_goods_values(detail, forms)) lines += read->lines.size();
    // Adds 1 for a refused text and 0 for one that still reads, such as one that only gained a
    // trailing blank.
    refused += !read_goods_values(spoiled, forms);
  }
  // The shapes hold lines, and most spoiled texts are refused.
  EXPECT_GT(lines, 2000u);
  // Both floors keep the test from passing emptily: if the generator gave no lines, or spoiled()
  // did no harm, the readers would agree without being tested. A change to the odds in Shapes can
  // move these counts.
  EXPECT_GT(refused, 1500u);
}

}  // namespace flat
}  // namespace
}  // namespace sokara::goods_lines
