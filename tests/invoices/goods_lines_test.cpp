// parse_vat_tu_rows_json: the goods lines of an invoice's older detail column.
#include "invoices/goods_lines.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace sokara::invoices {
namespace {

// Checks the parser of the older goods column by flattening its result into one line of text per
// case. A parsed list goes through describe and is compared whole, while a failure is compared
// only by the start of its message.
struct LinesCase {
  std::string name;
  std::string text;
  // "stt|thhdvu|dvtinh|sluong|dgia|thtien;..." with "-" for none, or "error:" and the start of the failure text.
  std::string expected;
};

// Found by gtest through the argument's namespace, so a failing case is printed by its name.
void PrintTo(const LinesCase& c, std::ostream* os) { *os << c.name; }

std::string describe(const std::vector<VatTuHangHoaXmlRow>& lines) {
  std::string out;
  auto text = [](const std::optional<std::string>& v) { return v.value_or("-"); };
  auto number = [](const std::optional<double>& v) { return v ? fmt::format("{}", *v) : std::string("-"); };
  for (const auto& l : lines) {
    // A line adds at least its five bars, so out is empty only before the first one.
    if (!out.empty()) out += ';';
    out += text(l.stt) + "|" + text(l.thhdvu) + "|" + text(l.dvtinh) + "|" + number(l.sluong) + "|" + number(l.dgia) +
           "|" + number(l.thtien);
  }
  return out;
}

class GoodsLines : public ::testing::TestWithParam<LinesCase> {};

TEST_P(GoodsLines, ReadsTheArrayWithExactKeys) {
  auto lines = parse_vat_tu_rows_json(GetParam().text);
  const std::string got = lines.ok() ? describe(*lines) : "error:" + lines.error();
  if (lines.ok()) {
    EXPECT_EQ(got, GetParam().expected);
  } else {
    // Only the start is compared because the end of a message may carry details the case does not
    // spell out, as with TrailingText.
    EXPECT_EQ(got.substr(0, GetParam().expected.size()), GetParam().expected) << got;
  }
}

// A line may be an object or an array of exactly six values in the order stt to thtien. Unknown
// keys are ignored, so an object with none of the known ones becomes a line of six dashes. Types
// are strict: a number for stt or a text for sluong fails the parse.
INSTANTIATE_TEST_SUITE_P(
    Cases, GoodsLines,
    ::testing::Values(
        LinesCase{"Objects",
                  R"( [{"stt":"1","thhdvu":"Giấy A4","dvtinh":"ram","sluong":2,"dgia":65000.5,"thtien":131001}] )"
                  "\n",
                  "1|Giấy A4|ram|2|65000.5|131001"},
        LinesCase{"ArraysAndUnknownKeys", R"([["2","Mực in","hộp",1,300000,300000],{"ten":"x","tsuat":0.1}])",
                  "2|Mực in|hộp|1|300000|300000;-|-|-|-|-|-"},
        LinesCase{"Empty", "[]", ""},
        LinesCase{"NumberStt", R"([{"stt":1}])", "error:invalid type: integer `1`, expected a string"},
        LinesCase{"TextQuantity", R"([{"sluong":"2"}])", "error:invalid type: string \"2\", expected f64"},
        LinesCase{"PortalObject", R"({"hdhhdvu":[]})", "error:invalid type: map, expected a sequence"},
        LinesCase{"ShortArray", R"([["1","x"]])",
                  "error:invalid length 2, expected struct VatTuHangHoaXmlRow with 6 elements"},
        LinesCase{"TrailingText", "[] x", "error:Dữ liệu dòng hàng hóa không đọc được: "}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace sokara::invoices
