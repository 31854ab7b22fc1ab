/*
 * Checks how a stored signing token turns into warnings, and how tokens are saved, listed, changed
 * and deleted through the commands. Two tables of cases feed single rows to doc_dong_token_hsm
 * with a fixed day, which needs no database. The remaining tests go through the command layer and
 * follow rows from save to list, where the same derived fields appear again. Within the long test,
 * positions in the list stay valid because the updated token keeps its late expiry and sorts last.
 */
#include "oversight/token_registry.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "oversight_fixture.h"

namespace sokara::testing {
namespace {

using namespace std::chrono;

// The expiry cases are counted from this day; moving it would shift their expected days and
// warnings.
constexpr year_month_day kToday{year{2025}, month{4}, day{30}};

struct ExpiryCase {
  const char* name;
  std::optional<std::string> ngay_het_han;
  // Empty when the expiry cannot be read as a day, which is different from 0, the day of expiry
  // itself.
  std::optional<int64_t> days;
  bool warning;
};

class TokenExpiry : public ::testing::TestWithParam<ExpiryCase> {};

TEST_P(TokenExpiry, DaysLeftAndWarning) {
  // Only the expiry is filled in, so the signature kind checked at the end is what a row without
  // one reads as.
  oversight::TokenRow row;
  row.ngay_het_han = GetParam().ngay_het_han;
  const oversight::TokenHsm token = oversight::doc_dong_token_hsm(row, kToday);
  EXPECT_EQ(token.so_ngay_con_lai, GetParam().days);
  EXPECT_EQ(token.canh_bao_gia_han, GetParam().warning);
  EXPECT_EQ(token.loai_chu_ky, "USB_TOKEN");
}

// The warning includes day 30 and stops at 31. An expired token gives -1 and still warns. Text in
// another layout, or with a time after the date, gives no count and no warning, just like a
// missing expiry. The names become test names, so they hold no spaces or punctuation.
INSTANTIATE_TEST_SUITE_P(Cases, TokenExpiry,
                         ::testing::Values(ExpiryCase{"Today", "2025-04-30", 0, true},
                                           ExpiryCase{"ThirtyDays", "2025-05-30", 30, true},
                                           ExpiryCase{"ThirtyOneDays", "2025-05-31", 31, false},
                                           ExpiryCase{"Yesterday", "2025-04-29", -1, true},
                                           ExpiryCase{"DayMonthYear", "30/05/2025", std::nullopt, false},
                                           ExpiryCase{"WithTime", "2025-05-30 10:00:00", std::nullopt, false},
                                           ExpiryCase{"None", std::nullopt, std::nullopt, false}),
                         [](const auto& info) { return std::string(info.param.name); });

struct QuotaCase {
  const char* name;
  int64_t tong;
  int64_t da_dung;
  int64_t left;
  bool warning;
};

class TokenQuota : public ::testing::TestWithParam<QuotaCase> {};

// The expiry stays unset here, and the quota figures must not depend on it.
TEST_P(TokenQuota, InvoicesLeftAndWarning) {
  oversight::TokenRow row;
  row.so_hd_tong = GetParam().tong;
  row.so_hd_da_dung = GetParam().da_dung;
  const oversight::TokenHsm token = oversight::doc_dong_token_hsm(row, kToday);
  EXPECT_EQ(token.so_hd_con_lai, GetParam().left);
  EXPECT_EQ(token.canh_bao_het_hd, GetParam().warning);
}

// 100 - 50 = 50 warns and 51 does not. Using 120 of 100 gives 0, not -20, and still warns. A total
// of 0 means no quota, so 0 left raises no warning. INT64_MAX minus -5 would overflow a signed
// integer, so the result is held at INT64_MAX.
INSTANTIATE_TEST_SUITE_P(Cases, TokenQuota,
                         ::testing::Values(QuotaCase{"FiftyLeft", 100, 50, 50, true},
                                           QuotaCase{"FiftyOneLeft", 100, 49, 51, false},
                                           QuotaCase{"OverUsed", 100, 120, 0, true},
                                           QuotaCase{"NoQuota", 0, 7, 0, false},
                                           QuotaCase{"ExtremeCountsDoNotWrap", INT64_MAX, -5, INT64_MAX, false}),
                         [](const auto& info) { return std::string(info.param.name); });

class TokenRegistryTest : public OversightTest {};

TEST_F(TokenRegistryTest, SaveListUpdateDelete) {
  exec("INSERT INTO cau_hinh_cong_ty (ten_cty, mst, mat_khau_ma_hoa) VALUES ('Cty A', '0101000000', '')");
  // The expiry is far away so that the listing, which has no fixed day passed in, shows no renewal
  // warning.
  const Json first{{"mst_cty", "0101000000"}, {"nha_cung_cap", "VNPT"},       {"loai_chu_ky", "USB_TOKEN"},
                   {"seri_token", "S1"},      {"ngay_het_han", "2099-01-01"}, {"so_hd_tong", 100}};
  EXPECT_EQ(call("ke_toan_save_token", {{"input", first}}),
            R"({"success":true,"data":{"saved":true},"error":null,"message":null})");
  // Same company, provider and serial: refused; without serial two rows are kept.
  EXPECT_TRUE(call("ke_toan_save_token", {{"input", first}}).starts_with("rejected: "));
  Json no_serial{{"mst_cty", "0202000000"}, {"nha_cung_cap", "VNPT"}, {"loai_chu_ky", "HSM"}};
  data("ke_toan_save_token", {{"input", no_serial}});
  data("ke_toan_save_token", {{"input", no_serial}});

  // The refused duplicate left nothing behind: one token with a serial and two without make three.
  Json list = data("ke_toan_list_tokens", Json::object());
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0]["mst_cty"], "0202000000");  // undated first, newest first
  EXPECT_GT(list[0]["id"].get<int64_t>(), list[1]["id"].get<int64_t>());
  // No company was configured under this tax code, so there is no name to show; the first token
  // gets its name from cau_hinh_cong_ty.
  EXPECT_EQ(list[0]["ten_cty"], nullptr);
  EXPECT_EQ(list[2]["ten_cty"], "Cty A");
  EXPECT_EQ(list[2]["so_hd_con_lai"], 100);
  EXPECT_EQ(list[2]["canh_bao_gia_han"], false);

  // Adding the id turns the save into an update. Company, provider and serial are unchanged and
  // must not be refused as a duplicate of the row itself.
  Json changed = first;
  changed["id"] = list[2]["id"];
  changed["so_hd_da_dung"] = 60;
  changed["ten_cty"] = "Tên riêng";
  data("ke_toan_save_token", {{"input", changed}});
  list = data("ke_toan_list_tokens", Json::object());
  // A name given with the token wins over Cty A from the company table.
  EXPECT_EQ(list[2]["ten_cty"], "Tên riêng");
  // 100 - 60 = 40, which is within the limit of 50 and so switches on the quota warning.
  EXPECT_EQ(list[2]["so_hd_con_lai"], 40);
  EXPECT_EQ(list[2]["canh_bao_het_hd"], true);

  EXPECT_EQ(call("ke_toan_delete_token", {{"id", list[2]["id"]}}),
            R"({"success":true,"data":{"deleted":true},"error":null,"message":null})");
  // An unknown id gives an ordinary reply with success false, not a rejected call.
  EXPECT_EQ(call("ke_toan_delete_token", {{"id", 999999}}),
            R"({"success":false,"data":null,"error":"Không tìm thấy chữ ký số để xóa","message":null})");
  EXPECT_EQ(data("ke_toan_list_tokens", Json::object()).size(), 2u);
}

// An expiry that is no calendar day "YYYY-MM-DD" would list without days left and never warn: it is refused naming
// the field, and nothing is stored.
TEST_F(TokenRegistryTest, AnExpiryThatIsNoDayIsRefused) {
  for (const char* expiry : {"01/01/2020", "2020-02-30", "2025-05-30 10:00:00", ""}) {
    const Json input{
        {"mst_cty", "0101000000"}, {"nha_cung_cap", "VNPT"}, {"loai_chu_ky", "USB_TOKEN"}, {"ngay_het_han", expiry}};
    const std::string reply = call("ke_toan_save_token", {{"input", input}});
    EXPECT_TRUE(reply.starts_with("rejected: invalid args `input` for command `ke_toan_save_token`: Ngày ")) << reply;
    EXPECT_NE(reply.find("của trường `ngay_het_han`"), std::string::npos) << reply;
  }
  // Checked before the next save, so that the zero covers the refused attempts alone.
  EXPECT_EQ(value("SELECT COUNT(*) FROM quan_ly_token_hsm"), "0");
  // An explicit null is accepted and stored as NULL: a token may have no expiry, but not an
  // unreadable one.
  data("ke_toan_save_token", {{"input",
                               {{"mst_cty", "0101000000"},
                                {"nha_cung_cap", "VNPT"},
                                {"loai_chu_ky", "USB_TOKEN"},
                                {"ngay_het_han", nullptr}}}});
  EXPECT_EQ(value("SELECT COUNT(*) FROM quan_ly_token_hsm WHERE ngay_het_han IS NULL"), "1");
}

}  // namespace
}  // namespace sokara::testing
