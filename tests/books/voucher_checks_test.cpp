// What the voucher writer refuses before it writes, for every caller: a date that is not a calendar day or of a year
// no book keeps (before any lock is looked at), a line without an account or with one account on both sides, an
// account in neither the company's chart nor the standard chart of its regime, and an amount of 0 or not of whole
// đồng. And the two standard charts themselves.
#include "books/voucher_checks.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "books/standard_chart.h"
#include "books/voucher_writer.h"
#include "books_fixture.h"
#include "support/case_name.h"
#include "support/result_assert.h"

namespace sokara::books {
namespace {

class VoucherChecks : public testing::BooksTest {
 protected:
  // The reply text of saving a new voucher of company 0101000000 dated `ngay_ct` with `lines`.
  std::string save(const std::string& ngay_ct, const Json& lines, const std::string& so_ct = "PKT1") {
    return call("ke_toan_save_chung_tu", Json{{"params",
                                               {{"mst_cty", "0101000000"},
                                                {"so_ct", so_ct},
                                                {"ngay_ct", ngay_ct},
                                                {"loai_ct", "PKT"},
                                                {"but_toan", lines}}}}
                                             .dump());
  }
  static std::string refused(const std::string& text) {
    return R"({"success":false,"data":null,"error":")" + text + R"(","message":null})";
  }
  void regime(const std::string& che_do) {
    exec(
        "INSERT INTO cau_hinh_cong_ty (ten_cty, mst, mat_khau_ma_hoa, che_do_ke_toan) VALUES ('Công ty', '0101000000', "
        "'', "
        "'" +
        che_do + "')");
  }
  std::string stored() { return value("SELECT COUNT(*) FROM chung_tu") + value("SELECT COUNT(*) FROM but_toan"); }
};

const Json kOneLine = Json::parse(R"([{"tk_no":"642","tk_co":"111","so_tien":100}])");

struct DateCase {
  std::string name;
  std::string ngay_ct;
};

class RefusedDates : public VoucherChecks, public ::testing::WithParamInterface<DateCase> {};

// Each of them falls in no period a lock or a report of March 2025 would find, so March being locked changes nothing:
// the date is refused for what it is, and nothing is stored.
TEST_P(RefusedDates, AreRefusedBeforeAnyLockAndStoreNothing) {
  ok("ke_toan_khoa_so", R"({"mst":"0101000000","ky":"2025-03","khoa":true})");
  const std::string& ngay = GetParam().ngay_ct;
  EXPECT_EQ(save(ngay, kOneLine),
            refused("Chứng từ có Ngày \\\"" + ngay + "\\\" không hợp lệ: cần một ngày có thật theo dạng YYYY-MM-DD"));
  EXPECT_EQ(stored(), "00");
}

INSTANTIATE_TEST_SUITE_P(Cases, RefusedDates,
                         ::testing::Values(DateCase{"Slashes", "2025/03/15"}, DateCase{"Words", "hôm qua"},
                                           DateCase{"Empty", ""}, DateCase{"NoSuchDay", "2025-02-30"},
                                           DateCase{"OneDigitMonth", "2025-3-15"},
                                           DateCase{"TrailingTime", "2025-03-15 10:00"},
                                           DateCase{"DayFirst", "15/03/2025"}),
                         [](const auto& info) { return testing::case_name(info.param.name); });

class RefusedYears : public VoucherChecks, public ::testing::WithParamInterface<DateCase> {};

// A calendar day of a year no book keeps would show in no period list and no filing: refused, nothing stored.
TEST_P(RefusedYears, AreRefusedNamingTheDateAndStoreNothing) {
  const std::string& ngay = GetParam().ngay_ct;
  EXPECT_EQ(save(ngay, kOneLine),
            refused("Ngày chứng từ " + ngay + " nằm ngoài các năm sổ sách ghi nhận (từ 1900 đến 2099)"));
  EXPECT_EQ(stored(), "00");
}

INSTANTIATE_TEST_SUITE_P(Cases, RefusedYears,
                         ::testing::Values(DateCase{"YearZero", "0000-01-01"},
                                           DateCase{"AThousandYearsAgo", "1026-12-01"},
                                           DateCase{"DayBefore1900", "1899-12-31"},
                                           DateCase{"DayAfter2099", "2100-01-01"},
                                           DateCase{"LastDayOfAll", "9999-12-31"}),
                         [](const auto& info) { return testing::case_name(info.param.name); });

TEST_F(VoucherChecks, TheFirstAndLastYearsABookKeepsAreTaken) {
  EXPECT_EQ(Json::parse(save("1900-01-01", kOneLine, "A"))["success"], true);
  EXPECT_EQ(Json::parse(save("2099-12-31", kOneLine, "B"))["success"], true);
}

struct LineCase {
  std::string name;
  Json lines;
  std::string error;
};

class RefusedLines : public VoucherChecks, public ::testing::WithParamInterface<LineCase> {};

TEST_P(RefusedLines, AreRefusedWithTheirLineAndStoreNothing) {
  EXPECT_EQ(save("2025-03-15", GetParam().lines), refused(GetParam().error));
  EXPECT_EQ(stored(), "00");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedLines,
    ::testing::Values(
        LineCase{"NoAccountAtAll", Json::parse(R"([{"so_tien":5}])"), "Dòng 1: thiếu tài khoản Nợ"},
        LineCase{"NoCredit", Json::parse(R"([{"tk_no":"642","tk_co":"111","so_tien":1},{"tk_no":"642","so_tien":5}])"),
                 "Dòng 2: thiếu tài khoản Có"},
        LineCase{"BlankDebit", Json::parse(R"([{"tk_no":"  ","tk_co":"111","so_tien":5}])"),
                 "Dòng 1: thiếu tài khoản Nợ"},
        LineCase{"SameAccountOnBothSides", Json::parse(R"([{"tk_no":"131","tk_co":"131","so_tien":5}])"),
                 "Dòng 1: tài khoản Nợ và tài khoản Có cùng là 131"},
        LineCase{"AccountOfNoChart", Json::parse(R"([{"tk_no":"9999","tk_co":"111","so_tien":5}])"),
                 "Dòng 1: tài khoản 9999 không có trong danh mục tài khoản của công ty và hệ thống tài khoản theo "
                 "Thông tư 200/2014/TT-BTC"},
        LineCase{"CreditAccountOfNoChart", Json::parse(R"([{"tk_no":"111","tk_co":"5119","so_tien":5}])"),
                 "Dòng 1: tài khoản 5119 không có trong danh mục tài khoản của công ty và hệ thống tài khoản theo "
                 "Thông tư 200/2014/TT-BTC"},
        LineCase{
            "LineOfZero",
            Json::parse(R"([{"tk_no":"642","tk_co":"111","so_tien":5},{"tk_no":"642","tk_co":"111","so_tien":0}])"),
            "Dòng 2: số tiền bằng 0 — nhập số tiền hoặc bỏ dòng này"},
        LineCase{"HalfADong", Json::parse(R"([{"tk_no":"642","tk_co":"111","so_tien":1250000.5}])"),
                 "Dòng 1: số tiền 1250000.5 không phải số đồng chẵn"},
        LineCase{"ThousandthOfADong",
                 Json::parse(
                     R"([{"tk_no":"642","tk_co":"111","so_tien":7},{"tk_no":"131","tk_co":"511","so_tien":-0.001}])"),
                 "Dòng 2: số tiền -0.001 không phải số đồng chẵn"}),
    [](const auto& info) { return testing::case_name(info.param.name); });

TEST_F(VoucherChecks, AnAccountPassesInTheCompanysChartOrTheStandardChartOfItsRegime) {
  // Circular 200 (the default) has 1561 and 6427; a company under Circular 133 books them on 156 and 6422.
  EXPECT_EQ(Json::parse(save("2025-03-15", Json::parse(R"([{"tk_no":"1561","tk_co":"331","so_tien":5}])")))["success"],
            true);
  exec("DELETE FROM chung_tu");
  regime("tt133");
  const std::string tt133 =
      " không có trong danh mục tài khoản của công ty và hệ thống tài khoản theo Thông tư "
      "133/2016/TT-BTC";
  EXPECT_EQ(save("2025-03-15", Json::parse(R"([{"tk_no":"1561","tk_co":"331","so_tien":5}])")),
            refused("Dòng 1: tài khoản 1561" + tt133));
  EXPECT_EQ(
      save("2025-03-15", Json::parse(R"([{"tk_no":"6422","tk_co":"111","so_tien":5}])"), "A").find(R"("success":true)"),
      1u);
  // An account the company opened passes; one it deleted no longer does, unless the standard chart has it.
  ok("ke_toan_upsert_tai_khoan", R"({"params":{"mst":"0101000000","so_tk":"1561","ten_tk":"Giá mua"}})");
  EXPECT_EQ(
      save("2025-03-15", Json::parse(R"([{"tk_no":"1561","tk_co":"331","so_tien":5}])"), "B").find(R"("success":true)"),
      1u);
  ok("ke_toan_delete_tai_khoan", R"({"mst":"0101000000","soTk":"1561"})");
  EXPECT_EQ(save("2025-03-15", Json::parse(R"([{"tk_no":"1561","tk_co":"331","so_tien":5}])"), "C"),
            refused("Dòng 1: tài khoản 1561" + tt133));
  // Another company's chart is not this one's.
  exec("INSERT INTO danh_muc_tai_khoan (mst_cty, so_tk, ten_tk) VALUES ('0202000000', '8888', 'Của công ty khác')");
  EXPECT_EQ(save("2025-03-15", Json::parse(R"([{"tk_no":"8888","tk_co":"111","so_tien":5}])"), "D"),
            refused("Dòng 1: tài khoản 8888" + tt133));
}

TEST_F(VoucherChecks, GeneratedVouchersAreCheckedOnTheCallersTransactionToo) {
  auto conn = state->db->acquire();
  ASSERT_OK(conn);
  auto tx = db::Transaction::begin(**conn, db::Transaction::Mode::immediate);
  ASSERT_OK(tx);
  NewVoucher voucher{"0101000000", "KC1", "2025-13-01", "PKT", std::nullopt, "ket_chuyen", std::nullopt, 0.0, {}};
  auto header = insert_voucher_header(**conn, voucher, 0, DuplicateNumber::Skip);
  ASSERT_FALSE(header.ok());
  EXPECT_EQ(header.kind(), ErrorKind::InvalidInput);
  voucher.ngay_ct = "2025-01-31";
  auto id = insert_voucher_header(**conn, voucher, 0, DuplicateNumber::Skip);
  ASSERT_TRUE(id.ok() && id->has_value());
  const Status line = ghi_but_toan(**conn, "0101000000", **id, "911", "", 5, "Kết chuyển");
  EXPECT_FALSE(line.ok());
  EXPECT_EQ(line.error(), "Bút toán: thiếu tài khoản Có");
  EXPECT_EQ(line.kind(), ErrorKind::InvalidInput);
  const Status lines = insert_voucher_lines(
      **conn, "0101000000", **id,
      {ButToan{0, "911", "642", 1, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
       ButToan{0, "911", "911", 2, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt}});
  EXPECT_EQ(lines.error(), "Dòng 2: tài khoản Nợ và tài khoản Có cùng là 911");
  EXPECT_EQ(ghi_but_toan(**conn, "0101000000", **id, "911", "642", 0.5, "Kết chuyển").error(),
            "Bút toán: số tiền 0.5 không phải số đồng chẵn");
  // The lines on the transaction so far, read on its own connection.
  const auto lines_written = [&] {
    auto count = (*conn)->prepare("SELECT COUNT(*) FROM but_toan");
    if (!count) return int64_t{-1};
    auto row = count->step();
    return row.ok() && *row ? count->column_int64(0) : int64_t{-1};
  };
  EXPECT_EQ(lines_written(), 0) << "no line of a refused set is written";
  // A line of an item at no value still moves its quantity; a negative whole amount (an adjustment) is taken.
  ButToan free_goods{0, "156", "331", 0, std::nullopt, std::nullopt, std::nullopt, 3.0, 0.0};
  ButToan lowered{0, "131", "511", -200, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt};
  EXPECT_OK(insert_voucher_lines(**conn, "0101000000", **id, {free_goods, lowered}));
  EXPECT_EQ(lines_written(), 2);
}

// The two charts as the circulars give them: every sub-account under an account of its own chart, the accounts the
// circulars tell apart on their own side, and names to show.
TEST(StandardCharts, HoldEveryLevelOfBothCirculars) {
  struct Known {
    Regime regime;
    const char* so_tk;
    const char* ten_tk;  // nullptr: not in that chart
  };
  for (const Known& k : std::vector<Known>{
           {Regime::Tt200, "111", "Tiền mặt"},
           {Regime::Tt200, "1561", "Giá mua hàng hóa"},
           {Regime::Tt200, "33311", "Thuế GTGT đầu ra"},
           {Regime::Tt200, "34313", "Phụ trội trái phiếu"},
           {Regime::Tt200, "5211", "Chiết khấu thương mại"},
           {Regime::Tt200, "6427", "Chi phí dịch vụ mua ngoài"},
           {Regime::Tt200, "8212", "Chi phí thuế TNDN hoãn lại"},
           {Regime::Tt200, "911", "Xác định kết quả kinh doanh"},
           {Regime::Tt200, "9999", nullptr},
           {Regime::Tt200, "51", nullptr},
           {Regime::Tt133, "156", "Hàng hóa"},
           {Regime::Tt133, "1561", nullptr},
           {Regime::Tt133, "521", nullptr},
           {Regime::Tt133, "641", nullptr},
           {Regime::Tt133, "6421", "Chi phí bán hàng"},
           {Regime::Tt133, "6422", "Chi phí quản lý doanh nghiệp"},
           {Regime::Tt133, "33311", "Thuế GTGT đầu ra"},
           {Regime::Tt133, "5111", "Doanh thu bán hàng hóa"},
           {Regime::Tt133, "1386", "Cầm cố, thế chấp, ký quỹ, ký cược"},
       }) {
    const auto name = standard_account_name(k.regime, k.so_tk);
    if (k.ten_tk) {
      EXPECT_EQ(name.value_or("<none>"), k.ten_tk) << k.so_tk;
    } else {
      EXPECT_FALSE(name) << k.so_tk;
    }
  }
  // What the system itself books is fitted to the regime where the two circulars part ways.
  for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{{"1561", "156"},
                                                                                 {"5211", "511"},
                                                                                 {"641", "6421"},
                                                                                 {"6418", "6421"},
                                                                                 {"6427", "6422"},
                                                                                 {"8211", "821"},
                                                                                 {"6422", "6422"},
                                                                                 {"9999", "9999"}}) {
    EXPECT_EQ(fit_to_regime(Regime::Tt133, from), to) << from;
  }
  EXPECT_EQ(fit_to_regime(Regime::Tt200, "1386"), "138");
  EXPECT_EQ(regime_of("tt133"), Regime::Tt133);
  EXPECT_EQ(regime_of("TT133"), Regime::Tt200);
  EXPECT_EQ(regime_of(""), Regime::Tt200);
}

}  // namespace
}  // namespace sokara::books
