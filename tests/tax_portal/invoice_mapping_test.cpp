/*
 * Checks how one invoice item of the portal's JSON becomes a row for the database, and the small
 * readers that this mapping rests on. The first tests map whole items and compare all columns as a
 * single text, so a value that lands in the wrong column is noticed. The tables after them take
 * one rule at a time: the reference to an original invoice, the choice between several keys,
 * dates, status texts and tax rates. Much of the input is incomplete or of the wrong type, because
 * the mapping must still return a row with defaults for it.
 */
#include "tax_portal/invoice_mapping.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace sokara::tax_portal {
namespace {

// The row's columns as one text, NULL as "NULL".
std::string columns(const invoices::HoaDonTuGdt& r) {
  // Keeps a column without a value apart from an empty text, which would otherwise look the same
  // between the bars.
  auto opt = [](const std::optional<std::string>& v) { return v ? *v : std::string("NULL"); };
  // The values fill the places by position, so the expected texts below depend on this order. The
  // raw JSON is not among them and is compared separately.
  return fmt::format("{}|{}|{}|{}|{}|{}|{}|{}|{}|{}|{}|{}|{}|{}|{}|{}|{}|{}|{}|{}|{}|{}|{}|{}", r.loai_hd, r.chieu,
                     r.ky_hieu_mau, r.ky_hieu_hd, r.so_hd, opt(r.ngay_hd), r.ma_cqt, r.mst_nguoi_ban, r.ten_nguoi_ban,
                     r.dia_chi_nguoi_ban, r.mst_nguoi_mua, r.ten_nguoi_mua, r.dia_chi_nguoi_mua, r.tien_truoc_thue,
                     r.thue_suat, r.tien_thue, r.tong_tien, r.dong_tien, r.ty_gia, r.hinh_thuc_tt, r.trang_thai,
                     opt(r.ket_qua_kiem_tra), r.ma_hd_goc, r.mst_cty);
}

TEST(InvoiceMapping, APortalItemBecomesItsRow) {
  // Several values compete or need converting: the 8% of the rate line wins over the 10% beside
  // it, the text "1.5e3" becomes 1500, the empty currency becomes VND, and " 2 " is trimmed before
  // its label is looked up. The item's own mhdon and id leave the reference column empty.
  const Json item = Json::parse(R"({"khmshdon":1,"khhdon":"C24TAA","shdon":123,"tdlap":"2024-03-05T00:00:00Z",
      "cqt":"00AB","nbmst":"0101","nbten":"Bán","nbdchi":"HN","nmmst":"0202","nmten":"Mua","nmdchi":"HCM",
      "tgtcthue":"1000","thttltsuat":[{"tsuat":"8%"}],"tsuat":"10%","tgtthue":80.5,"tgtttbso":"1.5e3","dvtte":"",
      "tgia":"25000","htttoan":"TM/CK","tthai":" 2 ","ttxly":0,"mhdon":"m-1","id":"id-1"})");
  const invoices::HoaDonTuGdt row = hoa_don_tu_json_gdt(item, "0101", "ban_ra");
  EXPECT_EQ(columns(row),
            "1|ban_ra|1|C24TAA|123|2024-03-05|00AB|0101|Bán|HN|0202|Mua|HCM|1000|8%|80.5|1500|VND|25000|TM/CK|"
            "Hóa đơn thay thế|Cục thuế đã nhận||0101");
  EXPECT_EQ(row.raw_json, write_json(item));
}

TEST(InvoiceMapping, TheSmallestItemAndValuesThatAreNotAnItem) {
  // Missing amounts become 0, the exchange rate included, the currency becomes VND and the status
  // that of a new invoice. The processing result stays NULL, not empty. Direction and company are
  // taken from the arguments, so they are filled even here.
  EXPECT_EQ(columns(hoa_don_tu_json_gdt(
                Json::parse(R"({"shdon":123,"khhdon":"C24TAA","tdlap":"2024-03-05T00:00:00Z"})"), "0101", "mua_vao")),
            "|mua_vao||C24TAA|123|2024-03-05||||||||0||0|0|VND|0||Hóa đơn mới|NULL||0101");
  // An array, null or a plain text has no fields to read, yet it gives a row of defaults without
  // throwing, and its text is kept as the raw JSON.
  for (const char* text : {"[1,2]", "null", "\"x\""}) {
    const invoices::HoaDonTuGdt row = hoa_don_tu_json_gdt(Json::parse(text), "0101", "ban_ra");
    EXPECT_EQ(columns(row), "|ban_ra||||NULL||||||||0||0|0|VND|0||Hóa đơn mới|NULL||0101") << text;
    EXPECT_EQ(row.raw_json, text);
  }
}

struct ReferenceCase {
  std::string name;
  std::string item;
  std::string ma_hd_goc;
};

class OriginalReference : public ::testing::TestWithParam<ReferenceCase> {};

// Only fields that name an earlier invoice give a reference; the invoice's own code and id never do.
TEST_P(OriginalReference, ComesOnlyFromTheOriginalsFields) {
  const auto& c = GetParam();
  EXPECT_EQ(hoa_don_tu_json_gdt(Json::parse(c.item), "0101", "mua_vao").ma_hd_goc, c.ma_hd_goc);
}

// A full reference is form and series run together, a hyphen and the number: 1, C24TAB and 41 give
// "1C24TAB-41". Without a number there is no reference; with nothing but a number, it stands
// alone, trimmed but with its leading zeros. A ma_hd_goc already in the item wins over the
// portal's fields unless it is empty.
INSTANTIATE_TEST_SUITE_P(
    Table, OriginalReference,
    ::testing::Values(
        ReferenceCase{"ANewInvoiceWithItsOwnCodeAndIdHasNone", R"({"shdon":7,"tthai":1,"mhdon":"m-1","id":"4f0c-11"})",
                      ""},
        ReferenceCase{"AReplacingInvoiceNamesItsOriginal",
                      R"({"shdon":9,"tthai":2,"mhdon":"m-2","id":"x","khmshdgoc":1,"khhdgoc":"C24TAB","shdgoc":41,
                          "tdlhdgoc":"2024-02-01T00:00:00","lhdgoc":1})",
                      "1C24TAB-41"},
        ReferenceCase{"ANumberWithoutFormOrSeriesStandsAlone", R"({"shdgoc":" 00041 ","mhdon":"m"})", "00041"},
        ReferenceCase{"FormAndSeriesWithoutANumberNameNothing", R"({"khmshdgoc":1,"khhdgoc":"C24TAB","id":"x"})", ""},
        ReferenceCase{"ALocalRowKeepsItsReference", R"({"ma_hd_goc":"1C23TAA-5","shdgoc":6})", "1C23TAA-5"},
        ReferenceCase{"AnEmptyLocalReferenceFallsBackToThePortalFields", R"({"ma_hd_goc":"","shdgoc":6})", "6"}),
    [](const ::testing::TestParamInfo<ReferenceCase>& info) { return info.param.name; });

struct ReaderCase {
  std::string name;
  std::string item;
  std::string so_hd;
  double tong_tien;
};

class Readers : public ::testing::TestWithParam<ReaderCase> {};

// Both readers try the keys in the order given, but they differ in what makes a key decide, which
// is why each row feeds the two of them.
TEST_P(Readers, TakeTheFirstKeyThatDecides) {
  const auto& c = GetParam();
  const Json item = Json::parse(c.item);
  EXPECT_EQ(json_chuoi_theo_khoa(item, {"so_hd", "shdon"}), c.so_hd);
  EXPECT_EQ(json_so_theo_khoa(item, {"tong_tien", "tgtttbso"}), c.tong_tien);
}

// For texts an empty string decides, so the "9" behind it is not reached; for numbers an
// unreadable "x" is passed over and -2.5 is taken. An integer too large for a signed 64-bit value
// is skipped as well, which leaves "-7". Number texts allow a sign, an exponent and a missing
// leading zero, but no blanks, decimal commas or grouping points, so "1.500.000" ends as 0.
INSTANTIATE_TEST_SUITE_P(
    Table, Readers,
    ::testing::Values(ReaderCase{"LeadingZerosStay", R"({"shdon":"00123","tgtttbso":"1500000"})", "00123", 1500000},
                      ReaderCase{"FractionsAreNoNumberText", R"({"shdon":1.5,"tgtttbso":"1.500.000"})", "", 0},
                      ReaderCase{"EmptyTextDecides", R"({"so_hd":"","shdon":"9","tong_tien":"x","tgtttbso":-2.5})", "",
                                 -2.5},
                      ReaderCase{"NegativeAndHugeIntegers",
                                 R"({"so_hd":18446744073709551615,"shdon":-7,"tgtttbso":"-1e2"})", "-7", -100},
                      ReaderCase{"BlanksCommaAndWordsAreNoNumbers",
                                 R"({"so_hd":null,"shdon":true,"tong_tien":" 5","tgtttbso":"1,5"})", "", 0},
                      ReaderCase{"OtherSyntaxes", R"({"shdon":[1],"tong_tien":"+.5","tgtttbso":7})", "", 0.5}),
    [](const ::testing::TestParamInfo<ReaderCase>& info) { return info.param.name; });

struct TextCase {
  std::string name;
  std::string input;
  std::string output;  // "NULL" for none
};

class Dates : public ::testing::TestWithParam<TextCase> {};

TEST_P(Dates, ReadAsCalendarDates) {
  auto date = invoice_date(GetParam().input);
  EXPECT_EQ(date.value_or("NULL"), GetParam().output);
}

// A time joined by "T" needs an offset, while one after a blank does not. The day-first form is
// read from the first ten bytes, so "5/3/2024" with its eight is too short. In "05/03/202ế" the
// tenth byte is the first of a three-byte letter, and the cut must give no date instead of
// failing. 2023 has no 29 February.
INSTANTIATE_TEST_SUITE_P(
    Table, Dates,
    ::testing::Values(TextCase{"OffsetKeepsTheWrittenDay", "2024-03-05T23:30:00+07:00", "2024-03-05"},
                      TextCase{"UtcWithFraction", "2024-03-05t10:00:00.123z", "2024-03-05"},
                      TextCase{"BlankBetween", "2024-03-05 10:00:00-05:30", "2024-03-05"},
                      TextCase{"NoOffsetIsNoDate", "2024-03-05T10:00:00", "NULL"},
                      TextCase{"PlainDate", "2024-3-5", "2024-03-05"},
                      TextCase{"DayFirstWithTime", "05/03/2024 10:00", "2024-03-05"},
                      TextCase{"DayFirstNeedsTenBytes", "5/3/2024", "NULL"},
                      TextCase{"DateAndTime", "2024-03-05 7:05:00", "2024-03-05"},
                      TextCase{"NotACalendarDay", "2023-02-29", "NULL"},
                      TextCase{"CutInsideACharacter", "05/03/202ế", "NULL"}, TextCase{"Empty", "", "NULL"}),
    [](const ::testing::TestParamInfo<TextCase>& info) { return info.param.name; });

TEST(InvoiceMapping, StatusAndProcessingTexts) {
  EXPECT_EQ(invoice_status_label(""), "Hóa đơn mới");
  EXPECT_EQ(invoice_status_label("Hợp lệ"), "Hóa đơn mới");
  EXPECT_EQ(invoice_status_label("4"), "Hóa đơn đã bị thay thế");
  EXPECT_EQ(invoice_status_label("5"), "Hóa đơn đã bị điều chỉnh");
  EXPECT_EQ(invoice_status_label("Bị hủy"), "Hóa đơn đã bị hủy");
  // A code without a label comes back unchanged, so an unknown status is still shown.
  EXPECT_EQ(invoice_status_label("9"), "9");
  EXPECT_EQ(processing_result_label("").value_or("NULL"), "NULL");
  EXPECT_EQ(processing_result_label("1"), "Đang kiểm tra điều kiện cấp mã");
  EXPECT_EQ(processing_result_label("7"), "Đã kiểm tra định kỳ HĐĐT không có mã");
  // Codes are matched as text and not as numbers: "08" keeps its zero and is returned as it came.
  EXPECT_EQ(processing_result_label("08"), "08");
  // Numbers reach the tables as their decimal text; tthai and ttxly are trimmed first.
  const auto row =
      hoa_don_tu_json_gdt(Json::parse(R"({"tthai":6,"trang_thai":"x","ttxly":"\u00a05 "})"), "m", "ban_ra");
  // The code in tthai is used although trang_thai also holds a text. The processing code below is
  // surrounded by a no-break space and a plain one, so trimming has to cover more than ASCII
  // blanks.
  EXPECT_EQ(row.trang_thai, "Hóa đơn đã bị hủy");
  EXPECT_EQ(row.ket_qua_kiem_tra, "Đã cấp mã hóa đơn");
}

TEST(InvoiceMapping, TaxRateFromTheFirstRateLineElseTheTopLevel) {
  auto rate = [](const char* item) { return hoa_don_tu_json_gdt(Json::parse(item), "m", "ban_ra").thue_suat; };
  // An empty rate text in the first rate line still decides, so the 10% at the top level is not
  // used.
  EXPECT_EQ(rate(R"({"thttltsuat":[{"tsuat":""}],"tsuat":"10%"})"), "");
  // A rate in the line that is a number and not a text is passed over, and the top level is read
  // instead.
  EXPECT_EQ(rate(R"({"thttltsuat":[{"tsuat":8}],"thue_suat":"KCT"})"), "KCT");
  EXPECT_EQ(rate(R"({"thttltsuat":[],"tsthue":"5%"})"), "5%");
  // A line that is not an object is passed over too. At the top level a number is accepted and
  // written as text, unlike inside a rate line.
  EXPECT_EQ(rate(R"({"thttltsuat":["8%"],"tsuat":10})"), "10");
}

TEST(InvoiceMapping, PortalDatesAndDigits) {
  EXPECT_EQ(ngay_iso_sang_vn("2024-03-05"), "05/03/2024");
  EXPECT_EQ(ngay_iso_sang_vn("05/03/2024"), "05/03/2024");
  // A text that is not exactly in the year-first form is returned untouched, and even one leading
  // blank is enough for that.
  EXPECT_EQ(ngay_iso_sang_vn(" 2024-03-05"), " 2024-03-05");
  EXPECT_EQ(ngay_iso_sang_vn(""), "");
  EXPECT_EQ(digits_only("01GTKT0/001"), "010001");
  // The second character is an Arabic-Indic digit, which does not count: ASCII digits alone are
  // kept.
  EXPECT_EQ(digits_only("A٣"), "");
}

}  // namespace
}  // namespace sokara::tax_portal
