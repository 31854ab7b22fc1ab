// The export date range and the lenient JSON text reader kept beside the export commands.
#include "reports/date_range.h"

#include <gtest/gtest.h>

#include "core/json_text.h"

namespace sokara::reports {
namespace {

// The name becomes the last part of the generated test's name, so it must be unique within its
// list and hold nothing but letters, digits and underscores.
struct RangeCase {
  std::string name;
  std::string tu_ngay, den_ngay;
  // nullopt means the range is accepted; otherwise the whole message has to match, which also pins
  // down which check answered first.
  std::optional<std::string> problem;
};

class DateRangeTest : public ::testing::TestWithParam<RangeCase> {};

TEST_P(DateRangeTest, AnswersTheFirstProblem) {
  EXPECT_EQ(check_export_date_range(GetParam().tu_ngay, GetParam().den_ngay), GetParam().problem);
}

// The message carries the measured length, so this text fits a distance of 94 days and no other;
// AYear spells out its own with 365.
const std::string kTooLong94 = "Khoảng xuất tối đa 93 ngày (hiện 94 ngày). Hãy chọn theo tháng/quý rồi xuất lại.";

// The length is end minus start, not the number of days covered. From 1 January to 1 April 2024 is
// 31 + 29 + 31 = 91 days, so 3 April gives 93 and passes while 4 April gives 94 and is refused.
// Without a 29 February, 4 April 2025 is still 93.
INSTANTIATE_TEST_SUITE_P(
    Cases, DateRangeTest,
    ::testing::Values(
        // Accepted.
        RangeCase{"SameDay", "2024-03-05", "2024-03-05", std::nullopt},
        RangeCase{"NinetyThreeDays", "2024-01-01", "2024-04-03", std::nullopt},
        RangeCase{"NonLeapFirstJanuaryToFourthApril", "2025-01-01", "2025-04-04", std::nullopt},
        RangeCase{"FullQuarter", "2024-10-01", "2024-12-31", std::nullopt},
        // Refused, in the order of the checks.
        RangeCase{"NinetyFourDays", "2024-01-01", "2024-04-04", kTooLong94},
        RangeCase{"AYear", "2024-01-01", "2024-12-31",
                  "Khoảng xuất tối đa 93 ngày (hiện 365 ngày). Hãy chọn theo tháng/quý rồi xuất lại."},
        RangeCase{"EndBeforeStart", "2024-03-05", "2024-03-04", "Đến ngày phải sau hoặc bằng từ ngày"},
        RangeCase{"BothInvalidNamesTheStart", "05/03/2024", "2024-02-30", "Từ ngày không hợp lệ (YYYY-MM-DD)"},
        RangeCase{"StartNotACalendarDay", "2023-02-29", "2023-03-01", "Từ ngày không hợp lệ (YYYY-MM-DD)"},
        RangeCase{"EndNotACalendarDay", "2024-02-01", "2024-02-30", "Đến ngày không hợp lệ (YYYY-MM-DD)"},
        RangeCase{"EndWithTrailingText", "2024-02-01", "2024-02-03 ", "Đến ngày không hợp lệ (YYYY-MM-DD)"},
        RangeCase{"EmptyStart", "", "2024-02-03", "Từ ngày không hợp lệ (YYYY-MM-DD)"}),
    [](const auto& info) { return info.param.name; });

struct TextCase {
  std::string name;
  // The whole value handed to the reader, not just what stands under the key, so a case can also
  // pass something that is not an object.
  Json value;
  std::string expected;
};

class DocChuoiJsonTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(DocChuoiJsonTest, ReadsATrimmedTextOrNothing) {
  EXPECT_EQ(doc_chuoi_json(GetParam().value, "k"), GetParam().expected);
}

// A wrong kind is answered with an empty text, not with an error or a conversion: the number 5
// does not become "5". The Array case holds "k" as an element, which must not be taken for a key.
INSTANTIATE_TEST_SUITE_P(Cases, DocChuoiJsonTest,
                         ::testing::Values(TextCase{"TrimmedText", Json{{"k", "  x "}}, "x"},
                                           TextCase{"UnicodeSpaceTrimmed", Json{{"k", "\u00a0mã\u3000"}}, "mã"},
                                           TextCase{"Number", Json{{"k", 5}}, ""},
                                           TextCase{"Null", Json{{"k", nullptr}}, ""},
                                           TextCase{"Object", Json{{"k", Json::object()}}, ""},
                                           TextCase{"MissingKey", Json{{"other", "x"}}, ""},
                                           TextCase{"Array", Json::array({"k", "x"}), ""}),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace sokara::reports
