/*
 * Runs the bank statement import through its tool call and checks both the reply and the rows left
 * in giao_dich_ngan_hang. Two tables of statements cover how lines and headers are read; the
 * single tests after them cover refusals, size limits, repeated imports and a database failure
 * midway. Most checks pair the count in the reply with the stored rows, so a line that is lost,
 * shifted or stored twice shows on one side or the other. Messages are compared to the letter in
 * many places, so a change of wording in the importer has to be made here too.
 */
#include "banking/statement_import.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "banking_fixture.h"

namespace sokara::testing {
namespace {

// Wraps a statement in the input the tool takes, with one fixed account. The test of the stamped
// columns expects these same values back from the table, so a change here must be made there as
// well.
Json import_args(const std::string& csv, const std::string& mst = "0101000000") {
  return Json{{"input",
               {{"mst", mst},
                {"ngan_hang", "Vietcombank"},
                {"so_tai_khoan", "0071000123456"},
                {"chu_tai_khoan", "CÔNG TY TNHH ABC"},
                {"csv_content", csv}}}};
}

// A missing date comes out as the word NULL, so a row stored without one would fail the comparison
// visibly. The order by id is the order of insertion, which the tests expect to be that of the
// lines.
constexpr const char* kStoredSql =
    "SELECT COALESCE(ngay_gd, 'NULL'), dien_giai, phat_sinh_no, phat_sinh_co, so_du FROM giao_dich_ngan_hang"
    " ORDER BY id";

struct Case {
  // Becomes part of the test's name, so it must be unique in its table and made of letters, digits
  // or underscores.
  std::string name;
  std::string statement;
  std::vector<std::string> stored;  // ngay_gd|dien_giai|phat_sinh_no|phat_sinh_co|so_du, in line order
};

class StatementCase : public BankingTest, public ::testing::WithParamInterface<Case> {};

// The lines expected to be left out are not listed: they show only by being absent from both the
// count and the rows. The message is not checked here; the header cases below do that.
TEST_P(StatementCase, StoresEveryTransactionLineAndNothingElse) {
  const Case& c = GetParam();
  const Json got = data("ke_toan_import_sao_ke_ngan_hang", import_args(c.statement));
  EXPECT_EQ(got["imported"], c.stored.size());
  EXPECT_EQ(rows(kStoredSql), c.stored);
}

// A single signed amount is split by its sign, and the stored side has none: "-45,000,000" becomes
// 45000000.0 out and 0.0 in. Dots and commas both group thousands, so 10.000.050 is 10000050, and
// an ending of ,00 adds nothing. A balance keeps its sign, as in -999.950. The dated opening
// balance of the first case is no transaction, so four lines give three rows. A date of 32/03 and
// an amount grouped as 1.00.000 each drop their line, and a statement without a balance column
// stores 0.0.
INSTANTIATE_TEST_SUITE_P(
    Table, StatementCase,
    ::testing::Values(
        Case{"SemicolonSixColumnsCrlf",
             "Ngày GD;Số CT;Diễn giải;Ghi nợ;Ghi có;Số dư\r\n"
             "01/03/2024;FT24061001;Số dư đầu kỳ;0;0;10.000.000\r\n"
             "02/03/2024;FT24062002;CK thanh toán HĐ 0001234 CÔNG TY TNHH MINH AN;0;10.000.050;20.000.050\r\n"
             "03/03/2024;FT24063003;Trả tiền hàng HĐ 88 cho 0312345678;21.000.000;0;-999.950\r\n"
             "04/03/2024;FT24064004;Phí quản lý tài khoản;11.000;0;-1.010.950\r\n",
             {"2024-03-02|CK thanh toán HĐ 0001234 CÔNG TY TNHH MINH AN|0.0|10000050.0|20000050.0",
              "2024-03-03|Trả tiền hàng HĐ 88 cho 0312345678|21000000.0|0.0|-999950.0",
              "2024-03-04|Phí quản lý tài khoản|11000.0|0.0|-1010950.0"}},
        Case{"TabSixColumns",
             "Ngày\tSố tham chiếu\tMô tả\tRút ra\tGửi vào\tSố dư\n"
             "05-03-2024\tFT123\tPhi\t11000\t0\t9.989.000,00\n"
             "06-03-2024\tFT124\tNhận tiền HĐ 0000456 của 0109876543\t0\t33.000.000,00\t43.989.000,00",
             {"2024-03-05|Phi|11000.0|0.0|9989000.0",
              "2024-03-06|Nhận tiền HĐ 0000456 của 0109876543|0.0|33000000.0|43989000.0"}},
        Case{"QuotedCsvThreeColumns",
             "\"Date\",\"Description\",\"Amount\"\n"
             "\"2024-03-05\",\"Thu tien, HD 123\",\"2500000\"\n"
             "\"2024-03-06\",\"Chi trả lương tháng 2\",\"-45,000,000\"\n"
             "2024-03-07,Phí chuyển tiền,\"-22,000\"\n",
             {"2024-03-05|Thu tien, HD 123|0.0|2500000.0|0.0", "2024-03-06|Chi trả lương tháng 2|45000000.0|0.0|0.0",
              "2024-03-07|Phí chuyển tiền|22000.0|0.0|0.0"}},
        Case{"TitlesBlankLinesFourColumns",
             "\n"
             "SAO KÊ TÀI KHOẢN 0071000123456\n"
             "Chủ TK: CÔNG TY TNHH ABC\n"
             "   \n"
             "Ngày;Số CT;Nội dung;Số tiền\n"
             "10/03/2024;UNC01;Thanh toán HĐ 0000789 - CÔNG TY CP XYZ;-150.000.000\n"
             "11/03/2024;GBC02;Khách hàng trả tiền;75.500.000\n"
             "32/03/2024;GBC03;Ngày sai;1.000\n"
             "12/03/2024;GBC04;Số tiền không đọc được;1.00.000\n",
             {"2024-03-10|Thanh toán HĐ 0000789 - CÔNG TY CP XYZ|150000000.0|0.0|0.0",
              "2024-03-11|Khách hàng trả tiền|0.0|75500000.0|0.0"}},
        // Without a header each line is read by its own number of fields, whatever its separator.
        Case{"MixedSeparatorsAndSevenColumns",
             "13/03/2024\tLãi nhập gốc\t+1.250\n"
             "14/03/2024;FT9;Nộp thuế GTGT;12.345.678;0;87.654.322;VND\n"
             "15/03/2024,\"Hoàn tiền, HĐ 77\",\"1.500.000\"\n",
             {"2024-03-13|Lãi nhập gốc|0.0|1250.0|0.0", "2024-03-14|Nộp thuế GTGT|12345678.0|0.0|87654322.0",
              "2024-03-15|Hoàn tiền, HĐ 77|0.0|1500000.0|0.0"}}),
    [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

// A header line names the columns, in Vietnamese or English and in any case or marks, and every line after it is
// read by them: no field is taken for another, whatever the number of columns or their order. A line whose fields do
// not line up with the header's is named in the reply and stored nowhere.
struct HeaderCase {
  std::string name;
  std::string statement;
  std::vector<std::string> stored;  // ngay_gd|so_chung_tu|dien_giai|phat_sinh_no|phat_sinh_co|so_du, in line order
  // The whole message of the reply, with the unread lines it names, and not just a part to look
  // for.
  std::string message;
};

class HeaderStatementCase : public BankingTest, public ::testing::WithParamInterface<HeaderCase> {};

// Checks the document number as well, which the first table does not select, since a header can
// name that column.
TEST_P(HeaderStatementCase, TakesEveryFieldByItsColumn) {
  const HeaderCase& c = GetParam();
  const Json got = data("ke_toan_import_sao_ke_ngan_hang", import_args(c.statement));
  EXPECT_EQ(got["message"], c.message);
  EXPECT_EQ(got["imported"], c.stored.size());
  // A row without a document number shows the word NULL in second place.
  EXPECT_EQ(rows("SELECT ngay_gd, COALESCE(so_chung_tu, 'NULL'), dien_giai, phat_sinh_no, phat_sinh_co, so_du"
                 " FROM giao_dich_ngan_hang ORDER BY id"),
            c.stored);
}

// The opening sentence of the reply, without a full stop, so that a case can go on with ". " and
// the lines that were not read.
std::string imported_text(int n) { return fmt::format("Đã nạp thành công {} giao dịch ngân hàng vào sổ phụ", n); }

// Lines are named by their number in the file, counting titles and the header. A record with too
// many or too few fields is named, yet extra empty cells at the end do no harm: "16/03/2024,Thu
// tiền HĐ 9,0,200000,," is stored under four columns. "No." is a row number although without marks
// it has the letters of "Nợ". The overlong line has 11 bytes of date and comma, 70000 of text and
// 4 of ",0,1", which makes the 70015 of its message and is above 65536.
INSTANTIATE_TEST_SUITE_P(
    Table, HeaderStatementCase,
    ::testing::Values(
        HeaderCase{
            "FourColumnsPaidOutAndReceived",
            "Ngày,Diễn giải,Nợ,Có\n"
            "01/03/2024,Thu tiền HĐ 0000123,0,\"1.000.000\"\n"
            "02/03/2024,Trả tiền điện,250.000,0\n"
            "03/03/2024,Phí SMS,11.000,0\n"
            "04/03/2024,Lãi tiền gửi,0,1.250\n",
            {"2024-03-01|NULL|Thu tiền HĐ 0000123|0.0|1000000.0|0.0", "2024-03-02|NULL|Trả tiền điện|250000.0|0.0|0.0",
             "2024-03-03|NULL|Phí SMS|11000.0|0.0|0.0", "2024-03-04|NULL|Lãi tiền gửi|0.0|1250.0|0.0"},
            imported_text(4)},
        HeaderCase{"FiveColumnsWithTheBalance",
                   "Ngày,Diễn giải,Nợ,Có,Số dư\n"
                   "05/03/2024,Khách hàng trả tiền,0,1000000,6000000\n"
                   "06/03/2024,Chi lương,3000000,0,3000000\n",
                   {"2024-03-05|NULL|Khách hàng trả tiền|0.0|1000000.0|6000000.0",
                    "2024-03-06|NULL|Chi lương|3000000.0|0.0|3000000.0"},
                   imported_text(2)},
        HeaderCase{"SixColumnsInTheirOwnOrder",
                   "STT;Ngày giao dịch;Số tham chiếu;Số tiền ghi có;Số tiền ghi nợ;Nội dung\n"
                   "1;07/03/2024;FT24067001;0;45.000.000;Trả lương tháng 2\n"
                   "2;08/03/2024;FT24068002;12.000.000;0;Thu tiền HĐ 0000456\n",
                   {"2024-03-07|FT24067001|Trả lương tháng 2|45000000.0|0.0|0.0",
                    "2024-03-08|FT24068002|Thu tiền HĐ 0000456|0.0|12000000.0|0.0"},
                   imported_text(2)},
        HeaderCase{"EnglishHeaderInCapitals",
                   "DATE\tREFERENCE\tDESCRIPTION\tDEBIT\tCREDIT\tBALANCE\n"
                   "2024-03-09\tREF-1\tATM withdrawal\t2,000,000.00\t0\t8,000,000.00\n",
                   {"2024-03-09|REF-1|ATM withdrawal|2000000.0|0.0|8000000.0"},
                   imported_text(1)},
        HeaderCase{"TwoNamesAndUnitsWithoutMarks",
                   "Ngay GD / Transaction Date,So CT / Ref No.,Dien giai / Description,Ghi no / Debit (VND),"
                   "Ghi co / Credit (VND),So du / Balance (VND)\n"
                   "10/03/2024,GD1,Nop tien mat,0,5000000,5000000\n",
                   {"2024-03-10|GD1|Nop tien mat|0.0|5000000.0|5000000.0"},
                   imported_text(1)},
        HeaderCase{"ARowNumberIsNoDebit",
                   "No.;Ngày;Nội dung;Số tiền\n"
                   "1;11/03/2024;Phí chuyển tiền;-22.000\n",
                   {"2024-03-11|NULL|Phí chuyển tiền|22000.0|0.0|0.0"},
                   imported_text(1)},
        HeaderCase{"TitlesBeforeTheHeaderAndItsRepeat",
                   "SAO KÊ TÀI KHOẢN 0071000123456\n"
                   "Ngày;Diễn giải;Rút;Gửi\n"
                   "12/03/2024;Rút tiền mặt;500.000;0\n"
                   "Ngày;Diễn giải;Rút;Gửi\n"
                   "13/03/2024;Nộp tiền;0;700.000\n"
                   "Tổng cộng: 2 giao dịch\n",
                   {"2024-03-12|NULL|Rút tiền mặt|500000.0|0.0|0.0", "2024-03-13|NULL|Nộp tiền|0.0|700000.0|0.0"},
                   imported_text(2)},
        HeaderCase{"ALineOutOfLineIsNamedNotShifted",
                   "Ngày,Diễn giải,Nợ,Có\n"
                   "14/03/2024,Thu tiền HĐ 7, HĐ 8,0,300000\n"
                   "15/03/2024,Phí,11000\n"
                   "16/03/2024,Thu tiền HĐ 9,0,200000,,\n",
                   {"2024-03-16|NULL|Thu tiền HĐ 9|0.0|200000.0|0.0"},
                   imported_text(1) +
                       ". Không đọc được 2 dòng: dòng 2 (có 5 cột trong khi dòng tiêu đề có 4 cột (dấu phân cách trong "
                       "một ô không đặt trong ngoặc kép?)); dòng 3 (có 3 cột trong khi dòng tiêu đề có 4 cột (dấu phân "
                       "cách trong một ô không đặt trong ngoặc kép?)): sửa các dòng đó rồi nạp lại"},
        // As banks export them: a byte-order mark, an Excel header of two rows, an amount beside its side, quoted
        // separators and line breaks, a date with its time and an empty last cell.
        HeaderCase{"AByteOrderMarkBeforeTheHeader",
                   "\xEF\xBB\xBFNgày,Diễn giải,Nợ,Có\n01/03/2024,Rút tiền,250000,0\n02/03/2024,Nộp tiền,0,1000000\n",
                   {"2024-03-01|NULL|Rút tiền|250000.0|0.0|0.0", "2024-03-02|NULL|Nộp tiền|0.0|1000000.0|0.0"},
                   imported_text(2)},
        HeaderCase{"AnExcelHeaderOfTwoRows",
                   "Ngày\tDiễn giải\tPhát sinh\t\tSố dư\n\t\tNợ\tCó\t\n01/03/2024\tRút\t250.000\t\t750.000\n"
                   "02/03/2024\tNộp\t\t1.000.000\t1.750.000\n",
                   {"2024-03-01|NULL|Rút|250000.0|0.0|750000.0", "2024-03-02|NULL|Nộp|0.0|1000000.0|1750000.0"},
                   imported_text(2)},
        HeaderCase{"AnAmountBesideItsSide",
                   "Ngày;Diễn giải;Số tiền;D/C\n01/03/2024;Rút;250.000;D\n02/03/2024;Nộp;1.000.000;C\n"
                   "03/03/2024;Lạ;5.000;X\n",
                   {"2024-03-01|NULL|Rút|250000.0|0.0|0.0", "2024-03-02|NULL|Nộp|0.0|1000000.0|0.0"},
                   imported_text(2) +
                       ". Không đọc được 1 dòng: dòng 4 (cột Nợ/Có ghi \"X\", không rõ là tiền ra (Nợ, D) hay tiền "
                       "vào (Có, C)): sửa các dòng đó rồi nạp lại"},
        HeaderCase{"QuotedSeparatorsAndLineBreaks",
                   "Ngày,Diễn giải,Nợ,Có\n01/03/2024,\"Thu tiền, HĐ 7; HĐ 8\",0,300000\n"
                   "02/03/2024,\"Phí \"\"SMS\"\"\nkỳ 3\",11000,0\n03/03/2024,Phí; kỳ 4,11000,0\n",
                   {"2024-03-01|NULL|Thu tiền, HĐ 7; HĐ 8|0.0|300000.0|0.0",
                    "2024-03-02|NULL|Phí \"SMS\"\nkỳ 3|11000.0|0.0|0.0", "2024-03-03|NULL|Phí; kỳ 4|11000.0|0.0|0.0"},
                   imported_text(3)},
        HeaderCase{
            "ADateWithItsTimeAndAnEmptyLastCell",
            "Ngày GD\tDiễn giải\tNợ\tCó\r\n09/03/2024 10:15\tPhí\t11.000\t\r\n09/03/2024 11:00\tThu\t\t500.000\r\n",
            {"2024-03-09|NULL|Phí|11000.0|0.0|0.0", "2024-03-09|NULL|Thu|0.0|500000.0|0.0"},
            imported_text(2)},
        HeaderCase{
            "AnAmountInWordsIsNamed",
            "Ngày;Diễn giải;Số tiền\n01/03/2024;Thu;không rõ\n02/03/2024;Phí;(11.000)\n",
            {"2024-03-02|NULL|Phí|11000.0|0.0|0.0"},
            imported_text(1) +
                ". Không đọc được 1 dòng: dòng 2 (số tiền \"không rõ\" không đọc được): sửa các dòng đó rồi nạp lại"},
        HeaderCase{
            "AQuoteNeverClosedIsNamedWithTheLinesItTook",
            "Ngày,Diễn giải,Nợ,Có\n01/03/2024,Phí,11000,0\n02/03/2024,\"Thu HĐ 9,0,200000\n03/03/2024,Phí,5000,0\n",
            {"2024-03-01|NULL|Phí|11000.0|0.0|0.0"},
            imported_text(1) +
                ". Không đọc được 1 dòng: dòng 3–4 (có 2 cột trong khi dòng tiêu đề có 4 cột (dấu phân cách "
                "trong một ô không đặt trong ngoặc kép?); dòng này kéo dài từ dòng 3 đến dòng 4 vì một ô mở "
                "ngoặc kép: thiếu dấu ngoặc kép đóng?): sửa các dòng đó rồi nạp lại"},
        // Totals and balances without a date are no transactions; a company's line without a date is one that
        // does not read ("Tổng công ty" and "Công ty" fold to the letters of "Tổng cộng" and "Cộng").
        HeaderCase{"TotalsAreSetAsideACompanyWithoutADateIsNamed",
                   "Ngày;Diễn giải;Nợ;Có;Số dư\n;Số dư đầu kỳ;;;1.000.000\n01/03/2024;Rút;250.000;;750.000\n"
                   ";Tổng công ty Hòa Bình chuyển tiền;;5.000.000;\n;Công ty ABC trả tiền;;1.000;\n"
                   ";Tổng cộng:;250.000;0;\n;CỘNG PHÁT SINH;250.000;0;\n;Số dư cuối kỳ;;;750.000\n",
                   {"2024-03-01|NULL|Rút|250000.0|0.0|750000.0"},
                   imported_text(1) +
                       ". Không đọc được 2 dòng: dòng 4 (ngày \"\" không phải một ngày có thật dạng dd/mm/yyyy hoặc "
                       "yyyy-mm-dd); dòng 5 (ngày \"\" không phải một ngày có thật dạng dd/mm/yyyy hoặc yyyy-mm-dd): "
                       "sửa các dòng đó rồi nạp lại"},
        HeaderCase{"ALineOfAnotherSeparatorIsNamed",
                   "Ngày;Diễn giải;Số tiền\n2024-03-05,Thu tiền,1000\n06/03/2024;Phí;-11.000\n",
                   {"2024-03-06|NULL|Phí|11000.0|0.0|0.0"},
                   imported_text(1) +
                       ". Không đọc được 1 dòng: dòng 2 (có 1 cột trong khi dòng tiêu đề có 3 cột (dấu phân cách trong "
                       "một ô không đặt trong ngoặc kép?)): sửa các dòng đó rồi nạp lại"},
        HeaderCase{"ALineNoTransactionHasIsNamedUnread",
                   "Ngày,Diễn giải,Nợ,Có\n"
                   "01/03/2024," +
                       std::string(70000, 'x') +
                       ",0,1\n"
                       "02/03/2024,Phí,11000,0\n",
                   {"2024-03-02|NULL|Phí|11000.0|0.0|0.0"},
                   imported_text(1) +
                       ". Không đọc được 1 dòng: dòng 2 (dòng dài 70015 byte, quá 64 KiB của một dòng giao dịch): sửa "
                       "các dòng đó rồi nạp lại"}),
    [](const ::testing::TestParamInfo<HeaderCase>& info) { return info.param.name; });

// Without a header the fields are taken by their place, as the bank's own layouts of 4, 5 and 6 columns have them.
TEST_F(BankingTest, WithoutAHeaderFieldsAreTakenByTheirPlace) {
  // Four fields end in one signed amount, five in money out and money in, and six add the balance.
  // The three lengths stand in one statement, so the choice is made for each line and not once for
  // the file.
  const Json got =
      data("ke_toan_import_sao_ke_ngan_hang", import_args("17/03/2024;FT1;Phí SMS;-11.000\n"
                                                          "18/03/2024;FT2;Thu HĐ 5;0;2.000.000\n"
                                                          "19/03/2024;FT3;Chi HĐ 6;300.000;0;1.700.000\n"));
  EXPECT_EQ(got["imported"], 3);
  // FT1 to FT3 are expected nowhere in the rows: without a header the second field is not stored
  // as the document number, which stays NULL.
  EXPECT_EQ(
      rows("SELECT ngay_gd, COALESCE(so_chung_tu, 'NULL'), dien_giai, phat_sinh_no, phat_sinh_co, so_du"
           " FROM giao_dich_ngan_hang ORDER BY id"),
      (std::vector<std::string>{"2024-03-17|NULL|Phí SMS|11000.0|0.0|0.0", "2024-03-18|NULL|Thu HĐ 5|0.0|2000000.0|0.0",
                                "2024-03-19|NULL|Chi HĐ 6|300000.0|0.0|1700000.0"}));
}

// One line without a header is enough, since the point is the columns that do not come from the
// statement's text.
TEST_F(BankingTest, ImportStampsEveryRowWithTheAccountAndNoReconciliation) {
  // Compares the whole reply as text, so the order of its fields matters as well as their values.
  EXPECT_EQ(call("ke_toan_import_sao_ke_ngan_hang", import_args("05/03/2024;Chuyen tien;-1.500.000,00")),
            R"({"success":true,"data":{"imported":1,"message":"Đã nạp thành công 1 giao dịch ngân hàng vào sổ phụ",)"
            R"("skipped":0},)"
            R"("error":null,"message":null})");
  // Bank, account, holder and mst come from the input; VND and chua_khop are set by the import.
  // The five columns that would tie the row to a document, partner or invoice start as NULL.
  EXPECT_EQ(rows("SELECT mst_cty, ngan_hang, so_tai_khoan, chu_tai_khoan, dong_tien, trang_thai_doi_soat,"
                 " so_chung_tu, doi_tac, ma_tham_chieu, hoa_don_id, chung_tu_id FROM giao_dich_ngan_hang"),
            std::vector<std::string>{
                "0101000000|Vietcombank|0071000123456|CÔNG TY TNHH ABC|VND|chua_khop|NULL|NULL|NULL|NULL|NULL"});
}

// The text is put into the JSON as it stands, so a caller whose message holds quotes must pass
// them already escaped, as the tests below do.
std::string refused(const std::string& text) {
  return R"({"success":false,"data":null,"error":")" + text + R"(","message":null})";
}

TEST_F(BankingTest, AStatementWithoutATransactionIsRefusedAndWritesNothing) {
  // An empty text has a message of its own, apart from that of a text in which no transaction is
  // found.
  EXPECT_EQ(call("ke_toan_import_sao_ke_ngan_hang", import_args("")), refused("Nội dung file sao kê rỗng"));
  // Nothing that reads as a transaction is never "imported 0": blank lines, titles and headers, or a file that is
  // no statement at all.
  for (const char* nothing : {"\n", "SAO KÊ TÀI KHOẢN\nNgày;Diễn giải;Số tiền\n",
                              R"({"giao_dich": [{"ngay": "05/03/2024", "so_tien": 1000}]})"}) {
    // The last of these inputs holds a date and an amount, but inside JSON, so it must not be
    // taken for a transaction line. The input is printed on failure to tell the three apart.
    EXPECT_EQ(call("ke_toan_import_sao_ke_ngan_hang", import_args(nothing)), refused(banking::kNoTransactionText))
        << nothing;
  }
  // Only lines of transactions that do not read: refused, naming them.
  EXPECT_EQ(call("ke_toan_import_sao_ke_ngan_hang", import_args("Ngày;Diễn giải;Số tiền\n00/00/0000;Phí;-1.000\n")),
            refused(R"(Không nạp được giao dịch nào. Không đọc được 1 dòng: dòng 2 (ngày \"00/00/0000\" không phải )"
                    R"(một ngày có thật dạng dd/mm/yyyy hoặc yyyy-mm-dd))"));
  // Checked once at the end: none of the five refused imports above may have left a row.
  EXPECT_EQ(value("SELECT count(*) FROM giao_dich_ngan_hang"), "0");
}

// A header whose columns are not known is never read by their place: the import is refused, naming its line.
TEST_F(BankingTest, AHeaderNotUnderstoodRefusesTheImportNamingItsLine) {
  EXPECT_EQ(call("ke_toan_import_sao_ke_ngan_hang",
                 import_args("SAO KÊ TÀI KHOẢN\nMã;Thời điểm xử lý;Thông tin;Giá trị ra;Giá trị vào\n"
                             "1;01/03/2024;Phí;11000;0\n")),
            refused("Không nhận ra các cột của sao kê ở dòng 2 (\\\"Mã | Thời điểm xử lý | Thông tin | Giá trị ra | "
                    "Giá trị vào\\\"): cần một cột ngày (Ngày, Ngày GD, Ngày hạch toán, Date) và cột số tiền (Nợ và "
                    "Có, Ghi nợ và Ghi có, Rút và Gửi, Debit và Credit, hoặc Số tiền, Amount). Sao kê không được nạp "
                    "để không ghi nhầm cột: hãy sửa tên cột ở dòng đó rồi nạp lại"));
  // The refusal covers the whole statement, so the readable line after the header is not stored
  // either.
  EXPECT_EQ(value("SELECT count(*) FROM giao_dich_ngan_hang"), "0");
}

TEST_F(BankingTest, LinesOfTransactionsThatDoNotReadAreNamedAndLeftOut) {
  const Json got = data("ke_toan_import_sao_ke_ngan_hang", import_args("Ngày;Số CT;Diễn giải;Số tiền\n"
                                                                       "01/02/2024;FT1;Thu tiền HĐ 12;5.000.000\n"
                                                                       "31/02/2024;FT2;Thu tiền HĐ 13;2.000.000\n"
                                                                       "29/02/2024;FT3;Phí;-11.000\n"
                                                                       "00/00/0000;FT4;Chi lương;-30.000.000\n"));
  EXPECT_EQ(got["imported"], 2);
  // The unread lines do not fail the import: the reply counts the two that were stored and gives a
  // reason for each of the others.
  EXPECT_EQ(got["message"],
            "Đã nạp thành công 2 giao dịch ngân hàng vào sổ phụ. Không đọc được 2 dòng: dòng 3 (ngày \"31/02/2024\" "
            "không phải một ngày có thật dạng dd/mm/yyyy hoặc yyyy-mm-dd); dòng 5 (ngày \"00/00/0000\" không phải một "
            "ngày có thật dạng dd/mm/yyyy hoặc yyyy-mm-dd): sửa các dòng đó rồi nạp lại");
  EXPECT_EQ(rows("SELECT ngay_gd || '|' || dien_giai FROM giao_dich_ngan_hang ORDER BY id"),
            (std::vector<std::string>{"2024-02-01|Thu tiền HĐ 12", "2024-02-29|Phí"}));
  // The rows above would show a missing date only indirectly, as joining NULL with || gives NULL
  // in SQL; this asks for it outright.
  EXPECT_EQ(value("SELECT count(*) FROM giao_dich_ngan_hang WHERE ngay_gd IS NULL"), "0") << "nothing undated";

  // Many of them: the first are named, the rest counted.
  std::string many = "05/03/2024;Thu;1.000\n";
  // The unread lines are 2 to 26 of the file, after one good line.
  for (int i = 0; i < 25; ++i) many += "31/02/2024;Thu;1.000\n";
  const std::string message = data("ke_toan_import_sao_ke_ngan_hang", import_args(many))["message"];
  EXPECT_NE(message.find("Không đọc được 25 dòng: dòng 2 ("), std::string::npos) << message;
  // Twenty lines are named, 2 to 21, and the other five are only counted. The two checks here and
  // below hold the limit from both sides.
  EXPECT_NE(message.find("; dòng 21 ("), std::string::npos) << message;
  EXPECT_EQ(message.find("dòng 22 ("), std::string::npos) << message;
  EXPECT_NE(message.find("; và 5 dòng khác: sửa các dòng đó rồi nạp lại"), std::string::npos) << message;
}

// A quote opened and never closed takes no more than the longest line of a transaction: those lines are named as
// one, and the lines after them are read again as they stand. Every line is stored or within a named range.
TEST_F(BankingTest, AQuoteNeverClosedTakesNoMoreThanALineMayHold) {
  // The number of lines in the whole file: the header, the line that opens the quote, and good
  // lines from 3 to 4000. Together they take roughly twice 64 KiB, so the limit is reached well
  // before the end of the text.
  constexpr int kLines = 4000;
  std::string text = "Ngày,Diễn giải,Nợ,Có\n01/03/2024,\"Thu tiền mở ngoặc,0,1000\n";
  // Line i carries its own number both in the description and as the amount, which lets the
  // queries below tell which lines were stored and whether they were read whole.
  for (int i = 3; i <= kLines; ++i) text += fmt::format("02/03/2024,Thu lần {},0,{}\n", i, i);
  const Json got = data("ke_toan_import_sao_ke_ngan_hang", import_args(text));
  const std::string message = got["message"];
  const std::string prefix = "dòng 2–";
  const size_t at = message.find(prefix);
  ASSERT_NE(at, std::string::npos) << message;
  // The position and the prefix are both counted in bytes, so the dash, which takes several, is
  // passed over correctly. stoi then stops at the first character that is no digit.
  const int last = std::stoi(message.substr(at + prefix.size()));
  EXPECT_GT(last, 1000) << message;
  EXPECT_LT(last, kLines) << message;
  EXPECT_NE(message.find("quá 64 KiB của một dòng giao dịch"), std::string::npos) << message;
  // Lines after the named ones are stored, each as written.
  EXPECT_EQ(value("SELECT count(*) FROM giao_dich_ngan_hang"), std::to_string(kLines - last));
  // The description must carry the same number as the amount, so no stored row mixes two lines.
  // The cast drops the ".0" that a real number would bring into the text.
  EXPECT_EQ(value("SELECT count(*) FROM giao_dich_ngan_hang WHERE dien_giai = 'Thu lần ' || CAST(phat_sinh_co AS"
                  " INTEGER)"),
            std::to_string(kLines - last));
  // The lowest amount belongs to the line straight after the named range. With the count above,
  // this leaves no gap between the lines named and the lines stored.
  EXPECT_EQ(value("SELECT min(phat_sinh_co) FROM giao_dich_ngan_hang"), std::to_string(last + 1) + ".0");
}

TEST_F(BankingTest, AStatementAboveTheSizeLimitIsRefusedWithoutWriting) {
  // One byte over the limit, the smallest size that must be refused.
  std::string big(banking::kMaxStatementBytes + 1, ' ');
  // The text put in is exactly 30 bytes long and replaces 30 spaces, so the size stays one byte
  // over. It is a transaction that would be stored if the size were not checked.
  big.replace(0, 30, "05/03/2024;Chuyen tien;-1.000\n");
  // One byte too many is shown as 32,1 MB: the size is rounded up, so the message never says that
  // 32 MB is above 32 MB.
  EXPECT_EQ(call("ke_toan_import_sao_ke_ngan_hang", import_args(big)),
            std::string(R"({"success":false,"data":null,"error":")") +
                "Nội dung file sao kê quá lớn: 32,1 MB, tối đa 32 MB; hãy chia nhỏ file rồi nạp từng phần" +
                R"(","message":null})");
  EXPECT_EQ(value("SELECT count(*) FROM giao_dich_ngan_hang"), "0");
}

// A statement imported again, or one overlapping an earlier one, stores each transaction once: a line equal to a
// stored transaction of the same account in date, amounts, description and balance is left out and counted. Lines
// of one statement that nothing tells apart are all stored, and the reply says so.
TEST_F(BankingTest, ImportingAgainStoresEachTransactionOnce) {
  struct Import {
    std::string statement;
    std::string so_tai_khoan = "0071000123456";
    int imported;
    int skipped;
    // Empty when nothing was skipped and no lines were alike.
    std::string note;  // what the message adds after its first sentence
  };
  struct Run {
    std::string name;
    std::vector<Import> imports;
    // The rows in the table after the last import of the run, and not those that a single import
    // adds.
    int stored;
  };
  // The three lines differ from each other, so a first import of them gives no note on identical
  // lines.
  const std::string three = "05/03/2024;Phí SMS;-11.000\n06/03/2024;Lãi;2.500\n07/03/2024;Thu HĐ 12;1.000.000\n";
  // Equal in every field, so nothing tells the two apart: both are stored the first time, and both
  // are found and skipped the second time.
  const std::string twins = "05/03/2024;Phí SMS;-11.000\n05/03/2024;Phí SMS;-11.000\n";
  // The same date, amount and description, but the balances 989000 and 978000 tell the lines
  // apart, so no note on twins is expected.
  const std::string with_balances =
      "05/03/2024\tFT1\tPhí SMS\t11000\t0\t989000\n05/03/2024\tFT2\tPhí SMS\t11000\t0\t978000\n";
  const std::string skipped_note = "; bỏ qua 3 giao dịch đã có trong sổ phụ";
  const std::string twins_note = "; 2 giao dịch giống hệt nhau trong sao kê đều được ghi vì không phân biệt được";
  for (const Run& run : std::vector<Run>{
           {"TheSameStatementTwice", {{three, {}, 3, 0, ""}, {three, {}, 0, 3, skipped_note}}, 3},
           {"AnOverlappingStatement",
            {{three, {}, 3, 0, ""}, {three + "08/03/2024;Chi lương;-5.000.000\n", {}, 1, 3, skipped_note}},
            4},
           {"AnotherAccountIsItsOwn", {{three, {}, 3, 0, ""}, {three, "0071000999999", 3, 0, ""}}, 6},
           {"TwinLinesOfOneStatement",
            {{twins, {}, 2, 0, twins_note}, {twins, {}, 0, 2, "; bỏ qua 2 giao dịch đã có trong sổ phụ"}},
            2},
           {"TwinLinesWithTheirOwnBalances",
            {{with_balances, {}, 2, 0, ""}, {with_balances, {}, 0, 2, "; bỏ qua 2 giao dịch đã có trong sổ phụ"}},
            2},
       }) {
    SCOPED_TRACE(run.name);
    // The runs share statements, so rows left from one would be taken for transactions already
    // stored in the next and spoil its counts.
    exec("DELETE FROM giao_dich_ngan_hang");
    for (const Import& import : run.imports) {
      Json args = import_args(import.statement);
      args["input"]["so_tai_khoan"] = import.so_tai_khoan;
      const Json got = data("ke_toan_import_sao_ke_ngan_hang", args);
      EXPECT_EQ(got["imported"], import.imported);
      EXPECT_EQ(got["skipped"], import.skipped);
      // An import that skips all its lines still succeeds with a count of 0 and a note. This
      // differs from a statement without any transaction, which is refused.
      EXPECT_EQ(got["message"],
                fmt::format("Đã nạp thành công {} giao dịch ngân hàng vào sổ phụ{}", import.imported, import.note));
    }
    EXPECT_EQ(value("SELECT count(*) FROM giao_dich_ngan_hang"), std::to_string(run.stored));
  }
}

// A long statement: `lines` receipts of 1,000 đồng times their line number, on the days of 2024 in turn.
std::string long_statement(int lines) {
  std::string out = "Ngày;Diễn giải;Số tiền\n";
  for (int i = 1; i <= lines; ++i) {
    // Days run from 1 to 28, so each date is real in any month: i = 27 gives 28/01 and i = 28
    // gives 01/02. A date comes back after 336 lines, but the number in the description keeps the
    // lines apart. Writing the amount as i followed by .000 is proper grouping only while i is
    // below 1000.
    out += fmt::format("{:02d}/{:02d}/2024;Thu tiền lần {};{}.000\n", 1 + i % 28, 1 + i / 28 % 12, i, i);
  }
  return out;
}

TEST_F(BankingTest, ALongStatementIsStoredInLineOrder) {
  EXPECT_EQ(data("ke_toan_import_sao_ke_ngan_hang", import_args(long_statement(150)))["imported"], 150);
  // Line i has the amount i * 1000, so this holds for all 150 rows only if the ids start at 1 and
  // follow the lines without a gap. At 150 rows the import needs more than one insert of 64, so
  // the order is also checked across inserts.
  EXPECT_EQ(value("SELECT count(*) FROM giao_dich_ngan_hang WHERE phat_sinh_co = id * 1000"), "150");
  EXPECT_EQ(value("SELECT dien_giai FROM giao_dich_ngan_hang WHERE id = 150"), "Thu tiền lần 150");
}

TEST_F(BankingTest, ADatabaseFailureMidwayLeavesNoRowOfTheStatement) {
  // The fifth row fails; then, in a longer statement, the hundredth, after a first statement of 64 rows went in.
  for (const auto& [failing, lines] : {std::pair{5, 6}, std::pair{100, 150}}) {
    // The trigger of the first pass is dropped first, since the second creates one of the same
    // name. RAISE(ABORT) undoes only the statement that hit it and leaves earlier ones of the
    // transaction in place. When row 100 fails, the first 64 rows are therefore gone only if the
    // import rolls back the whole transaction.
    exec(
        fmt::format("DROP TRIGGER IF EXISTS fail_midway; CREATE TRIGGER fail_midway BEFORE INSERT ON"
                    " giao_dich_ngan_hang WHEN NEW.dien_giai = 'Thu tiền lần {}'"
                    " BEGIN SELECT RAISE(ABORT, 'disk I/O error'); END",
                    failing));
    // The text given to RAISE comes back in the reply, which shows that the import failed at the
    // trigger and not for some other reason.
    EXPECT_EQ(call("ke_toan_import_sao_ke_ngan_hang", import_args(long_statement(lines))), "rejected: disk I/O error");
    // Also what the next pass starts from: a row left by the first pass would be counted again in
    // the second.
    EXPECT_EQ(value("SELECT count(*) FROM giao_dich_ngan_hang"), "0");
  }
}

}  // namespace
}  // namespace sokara::testing
