// Statements in the layouts banks export, generated from seeds: every transaction the generator meant is stored
// as it means it (SQL over `giao_dich_ngan_hang`, line by line), or named in the reply by its line number when it
// was written so that it cannot be read; a reply of success never hides a missing or shifted line.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "banking_fixture.h"
#include "statement_generator.h"

namespace sokara::testing {
namespace {

// The name ends up in the generated test name, where GoogleTest accepts only letters, digits and
// underscores, and it must differ between layouts.
struct LayoutCase {
  std::string name;
  StatementLayout layout;
};

using Param = std::tuple<LayoutCase, uint32_t, bool>;

class StatementLayoutTest : public BankingTest, public ::testing::WithParamInterface<Param> {};

// The line ranges a reply names: "dòng 7 (…)", "dòng 7–9 (…)".
std::vector<std::pair<size_t, size_t>> named_lines(const std::string& message) {
  // The trailing " (" is required, so a line number mentioned without its bracketed reason is not
  // counted. The en dash is several bytes in UTF-8, which is why it stands in a group and not in a
  // character class.
  static const std::regex kNamed("dòng ([0-9]+)(–([0-9]+))? \\(");
  std::vector<std::pair<size_t, size_t>> out;
  for (std::sregex_iterator it(message.begin(), message.end(), kNamed), end; it != end; ++it) {
    const size_t first = std::stoul((*it)[1].str());
    // A single line becomes a range of one: "dòng 7 (" gives {7, 7}, while "dòng 7–9 (" gives {7,
    // 9}.
    out.emplace_back(first, (*it)[3].matched ? std::stoul((*it)[3].str()) : first);
  }
  return out;
}

TEST_P(StatementLayoutTest, StoresEveryLineAsTheStatementSaysOrNamesIt) {
  const auto& [layout, seed, damage] = GetParam();
  const GeneratedStatement statement = generate_statement(layout.layout, seed, 40, damage);
  const Json reply = ok("ke_toan_import_sao_ke_ngan_hang", Json{{"input",
                                                                 {{"mst", "0101000000"},
                                                                  {"ngan_hang", "Vietcombank"},
                                                                  {"so_tai_khoan", "0071000123456"},
                                                                  {"chu_tai_khoan", "CÔNG TY TNHH ABC"},
                                                                  {"csv_content", statement.text}}}});
  // Stops here on failure, since the checks below need the message and count under "data". The
  // statement text is printed so that a failing seed can be read directly.
  ASSERT_EQ(reply["success"], true) << reply.dump() << "\n" << statement.text;
  const std::string message = reply["data"]["message"];
  const auto named = named_lines(message);

  std::vector<std::string> expected;
  for (const IntendedLine& line : statement.lines) {
    bool is_named = false;
    for (const auto& [first, last] : named) is_named |= first <= line.first_line && line.last_line <= last;
    // A damaged line is left out of the expected rows, so storing it anyway fails the table
    // comparison below.
    if (line.damaged) {
      EXPECT_TRUE(is_named) << "line " << line.first_line << " is not named: " << message;
      continue;
    }
    EXPECT_FALSE(is_named) << "line " << line.first_line << " is named: " << message;
    // Must match the column order and two-decimal format of the query below, as amounts are
    // compared as text.
    expected.push_back(fmt::format("{}|{}|{:.2f}|{:.2f}|{:.2f}", line.ngay_gd, line.dien_giai, line.phat_sinh_no,
                                   line.phat_sinh_co, line.so_du));
  }
  // Expected rows are in statement order, so a missing, extra, swapped or shifted row fails here.
  EXPECT_EQ(rows("SELECT ngay_gd, dien_giai, printf('%.2f', phat_sinh_no), printf('%.2f', phat_sinh_co),"
                 " printf('%.2f', so_du) FROM giao_dich_ngan_hang ORDER BY id"),
            expected)
      << message << "\n"
      << statement.text;
  EXPECT_EQ(reply["data"]["imported"], expected.size());
  // Each damaged line needs a range of its own: with 40 lines and 3 damaged, 37 are stored and 3
  // ranges named. Merging two into one range, or naming some other line, fails.
  EXPECT_EQ(named.size(), statement.lines.size() - expected.size()) << message;
}

// Eight layouts, five seeds and both damage settings make 80 tests.
INSTANTIATE_TEST_SUITE_P(
    Banks, StatementLayoutTest,
    ::testing::Combine(::testing::Values(LayoutCase{"SemicolonWithTitle", StatementLayout::SemicolonWithTitle},
                                         LayoutCase{"ExcelTwoRowHeader", StatementLayout::ExcelTwoRowHeader},
                                         LayoutCase{"SignedWithBalance", StatementLayout::SignedWithBalance},
                                         LayoutCase{"EnglishQuoted", StatementLayout::EnglishQuoted},
                                         LayoutCase{"DebitCreditMarker", StatementLayout::DebitCreditMarker},
                                         LayoutCase{"PlainFourColumns", StatementLayout::PlainFourColumns},
                                         LayoutCase{"PlainFiveColumns", StatementLayout::PlainFiveColumns},
                                         LayoutCase{"PlainSixColumns", StatementLayout::PlainSixColumns}),
                       ::testing::Values(1u, 2u, 3u, 4u, 5u), ::testing::Bool()),
    [](const ::testing::TestParamInfo<Param>& info) {
      // Builds names such as ExcelTwoRowHeader_Seed3_Damaged, unique for each combination.
      return fmt::format("{}_Seed{}{}", std::get<0>(info.param).name, std::get<1>(info.param),
                         std::get<2>(info.param) ? "_Damaged" : "");
    });

}  // namespace
}  // namespace sokara::testing
