#include "banking/statement_lines.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace sokara::banking {
namespace {

using Fields = std::vector<std::string>;

TEST(StatementSplit, SeparatorFieldsAreTrimmedAndQuotedAsRfc4180) {
  EXPECT_EQ(tach_cot_theo_ky_tu(R"( "05/03/2024" ; "Chuyen ""A"" tien" ;; -1.500.000,00 ;)", ';'),
            (Fields{"05/03/2024", R"(Chuyen "A" tien)", "", "-1.500.000,00", ""}));
  // A separator between quotes is part of its field.
  EXPECT_EQ(tach_cot_theo_ky_tu("\"a;b\";c", ';'), (Fields{"a;b", "c"}));
  EXPECT_EQ(tach_cot_theo_ky_tu("05-03-2024\tFT123\tPhí\t11000", '\t'),
            (Fields{"05-03-2024", "FT123", "Phí", "11000"}));
}

TEST(StatementSplit, CsvSplitsOnlyOutsideQuotesAndKeepsDoubledQuotes) {
  EXPECT_EQ(tach_cot_csv(R"(2024-03-05,"Thu tien, HD 123",2500000)"),
            (Fields{"2024-03-05", "Thu tien, HD 123", "2500000"}));
  EXPECT_EQ(tach_cot_csv(R"(a,"say ""hi""", b ,)"), (Fields{"a", R"(say "hi")", "b", ""}));
  EXPECT_EQ(tach_cot_csv("05/03/2024,Thu tiền; HĐ 5,\"1,000\""), (Fields{"05/03/2024", "Thu tiền; HĐ 5", "1,000"}));
  EXPECT_EQ(tach_cot_csv(R"(05/03/2024,"1,500,000")"), (Fields{"05/03/2024", "1,500,000"}));
}

using Kind = LineReading::Kind;

struct Case {
  std::string name;
  std::string line;
  std::optional<StatementLine> expected;  // none: the line is set aside
  std::string unreadable = {};            // not empty: the line is unreadable, and why
};

StatementLine row(std::string ngay, std::string dien_giai, double no, double co, double so_du = 0) {
  return StatementLine{std::move(ngay), std::move(dien_giai), no, co, so_du};
}

class StatementLineCase : public ::testing::TestWithParam<Case> {};

TEST_P(StatementLineCase, ReadsTheTransactionSetsTheLineAsideOrSaysWhyItDoesNotRead) {
  const Case& c = GetParam();
  const LineReading got = read_statement_line(c.line);
  if (!c.unreadable.empty()) {
    EXPECT_EQ(got.kind, Kind::Unreadable) << c.line;
    EXPECT_EQ(got.why, c.unreadable);
    return;
  }
  ASSERT_EQ(got.kind, c.expected ? Kind::Transaction : Kind::SetAside) << c.line << ": " << got.why;
  if (!c.expected) return;
  EXPECT_EQ(got.row.ngay_gd, c.expected->ngay_gd);
  EXPECT_EQ(got.row.dien_giai, c.expected->dien_giai);
  EXPECT_EQ(got.row.phat_sinh_no, c.expected->phat_sinh_no);
  EXPECT_EQ(got.row.phat_sinh_co, c.expected->phat_sinh_co);
  EXPECT_EQ(got.row.so_du, c.expected->so_du);
}

INSTANTIATE_TEST_SUITE_P(
    Table, StatementLineCase,
    ::testing::Values(
        // Three and four fields carry one signed amount.
        Case{"SemicolonSignedOut", "05/03/2024;Chuyen tien;-1.500.000,00",
             row("2024-03-05", "Chuyen tien", 1500000, 0)},
        Case{"QuotedCsvWithComma", R"(2024-03-05,"Thu tien, HD 123",2500000)",
             row("2024-03-05", "Thu tien, HD 123", 0, 2500000)},
        Case{"QuotedCsvGroupedAmount", R"(05/03/2024,"CK thanh toán HĐ 0001234","10,000,050")",
             row("2024-03-05", "CK thanh toán HĐ 0001234", 0, 10000050)},
        Case{"FourFieldsSkipTheReference", "06/03/2024;FT24066;Trả tiền điện tháng 2;-1.000.000",
             row("2024-03-06", "Trả tiền điện tháng 2", 1000000, 0)},
        Case{"OneGroupIsThousands", "07/03/2024;Thu tiền mặt;500.000", row("2024-03-07", "Thu tiền mặt", 0, 500000)},
        // A transaction whose date or amount does not read is never stored half read: it says why.
        Case{"NoSuchDay", "31/02/2024;Phí SMS;-11.000", std::nullopt,
             "ngày \"31/02/2024\" không phải một ngày có thật dạng dd/mm/yyyy hoặc yyyy-mm-dd"},
        Case{"ZeroDay", "00/00/0000;FT5;Chuyển khoản;0;2.000.000", std::nullopt,
             "ngày \"00/00/0000\" không phải một ngày có thật dạng dd/mm/yyyy hoặc yyyy-mm-dd"},
        Case{"TimeAfterTheDay", "05/03/2024 10:15;Phí SMS;-11.000", row("2024-03-05", "Phí SMS", 11000, 0)},
        Case{"GroupsThatDoNotRead", "12/03/2024;GBC04;Tiền hàng;1.00.000", std::nullopt,
             "số tiền \"1.00.000\" không đọc được"},
        Case{"BalanceThatDoesNotRead", "12/03/2024;FT6;Lãi;0;1.000;9-9", std::nullopt, "số dư \"9-9\" không đọc được"},
        Case{"DashForNoneReadsAsZero", "13/03/2024;FT7;Nhận tiền;-;1.000", row("2024-03-13", "Nhận tiền", 0, 1000)},
        // Five fields: paid out and received; six or more: the balance too, later fields unused.
        Case{"FiveFields", "08/03/2024;FT1;Nhận tiền CÔNG TY MINH AN;0;25.000.000",
             row("2024-03-08", "Nhận tiền CÔNG TY MINH AN", 0, 25000000)},
        Case{"TabSixFields", "05-03-2024\tFT123\tPhi\t11000\t0\t9.989.000,00",
             row("2024-03-05", "Phi", 11000, 0, 9989000)},
        Case{"SevenFields", "09/03/2024;FT2;Lãi tiền gửi;0;1.250;9.990.250;VND",
             row("2024-03-09", "Lãi tiền gửi", 0, 1250, 9990250)},
        // A negative in the money-out column is money out; one in the money-in column does not say what it is.
        Case{"NegativePaidOut", "10/03/2024;FT3;Điều chỉnh;-5.000;0", row("2024-03-10", "Điều chỉnh", 5000, 0)},
        Case{"BracketedPaidOut", "10/03/2024;FT3;Điều chỉnh;(5.000);0", row("2024-03-10", "Điều chỉnh", 5000, 0)},
        Case{"NegativeReceived", "10/03/2024;FT3;Hoàn;0;-5.000", std::nullopt,
             "số tiền âm \"-5.000\" trong cột tiền vào (Có)"},
        Case{"BracketedSigned", "10/03/2024;Phí;(250.000)", row("2024-03-10", "Phí", 250000, 0)},
        Case{"TrailingMinusSigned", "10/03/2024;Phí;250000-", row("2024-03-10", "Phí", 250000, 0)},
        // The separator of a line without a header is the one under which it reads.
        Case{"SemicolonInsideACommaLine", "10/03/2024,Thu tiền; HĐ 5,2500000",
             row("2024-03-10", "Thu tiền; HĐ 5", 0, 2500000)},
        Case{"QuotedSemicolon", R"(10/03/2024,"Thu; HĐ 6",2500000)", row("2024-03-10", "Thu; HĐ 6", 0, 2500000)},
        Case{"TabWinsOverSemicolon", "11/03/2024\tHĐ 12; 13\t-2.000.000", row("2024-03-11", "HĐ 12; 13", 2000000, 0)},
        // Headers, wherever they are.
        Case{"HeaderNgay", "Ngày;Diễn giải;Số tiền", std::nullopt},
        Case{"HeaderCapitalNgay", "NGÀY GD\tDIỄN GIẢI\tSỐ TIỀN", std::nullopt},
        Case{"HeaderDate", "Date,Description,Amount", std::nullopt},
        Case{"HeaderStt", "STT;Ngày;Mã GD;Nội dung;Nợ;Có", std::nullopt},
        Case{"HeaderNo", "No.;Ngày;Nội dung;Số tiền", std::nullopt},
        // A date further on beside an amount: columns this cannot tell without a header, said rather than guessed.
        Case{"RowNumberField", "No 5;05/03/2024;Phí;-11.000", std::nullopt,
             "cột đầu \"No 5\" không phải ngày, mà sao kê không có dòng tiêu đề cho biết cột nào là ngày và số tiền"},
        // Lines that are too short or move nothing.
        Case{"Blank", " \t ", std::nullopt}, Case{"Title", "SAO KÊ TÀI KHOẢN;;", std::nullopt},
        Case{"ZeroAmount", "05/03/2024;Không phát sinh;0", std::nullopt},
        // A dated line too short, or whose amount is words, is a transaction that does not read.
        Case{"TwoFields", "05/03/2024;1.000.000", std::nullopt,
             "chỉ có 2 cột, trong khi một dòng giao dịch cần ngày, diễn giải và số tiền"},
        Case{"UnreadableAmount", "05/03/2024;Số dư đầu kỳ;không", std::nullopt, "số tiền \"không\" không đọc được"},
        Case{"BothZero", "05/03/2024;FT4;Không;0;0;1.000.000", std::nullopt}),
    [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

}  // namespace
}  // namespace sokara::banking
