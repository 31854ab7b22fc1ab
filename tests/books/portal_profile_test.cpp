/*
 * Tests what happens when the tax portal answers a login with the code of another company. A reply
 * goes through the handler, which ends in an error, in no redirect, or in a JSON payload that is
 * also sent as an event. On a redirect the company's row is created, reactivated or left as it is,
 * and the tests compare payload, event and row. The last tests also call the storing step
 * directly, without a reply or an event.
 */
#include "books/portal_profile.h"

#include <gtest/gtest.h>

#include <vector>

#include "books_fixture.h"
#include "local_at_rest/column_cipher.h"
#include "support/result_assert.h"

namespace sokara::books {
namespace {

class PortalProfile : public testing::BooksTest {
 protected:
  void SetUp() override {
    BooksTest::SetUp();
    // Subscribed before the test body runs, so an empty list proves that nothing was sent. Each
    // entry is the event's name, a blank and the payload.
    runner->events().subscribe(
        [this](const std::string& name, const std::string& payload) { events.push_back(name + " " + payload); });
  }

  // An error means the reply could not be acted on, an empty optional that there was no redirect,
  // and a value is the redirect's payload.
  Result<std::optional<Json>> handle(const std::string& login_mst, const std::string& reply) {
    return xu_ly_mst_chuyen_huong(runner->events(), *state, login_mst, Json::parse(reply));
  }

  std::vector<std::string> events;
};

struct NoRedirectCase {
  std::string name;
  std::string reply;
};

// The fixture itself takes no parameter, so the table's parameter is mixed in through
// WithParamInterface.
class NoRedirect : public PortalProfile, public ::testing::WithParamInterface<NoRedirectCase> {};

TEST_P(NoRedirect, WritesNothingAndSendsNoEvent) {
  // The login code has a leading blank, so the comparison has to drop white space on both sides.
  auto outcome = handle(" 0101234567", GetParam().reply);
  ASSERT_OK(outcome);
  EXPECT_FALSE(outcome->has_value());
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(value("SELECT COUNT(*) FROM cau_hinh_cong_ty"), "0");
}

// A field that is present but empty still counts as found, so the later profile_mst is not tried.
// A code given as a number or null is passed over, and the text "true" does not force a redirect
// as the boolean does; if it did, the missing code would be an error.
INSTANTIATE_TEST_SUITE_P(
    Table, NoRedirect,
    ::testing::Values(NoRedirectCase{"SameCodeApartFromBlanks", R"({"redirected_mst":"0101 234 567\t"})"},
                      NoRedirectCase{"EmptyFirstSourceEndsTheSearch", R"({"redirected_mst":"","profile_mst":"0109"})"},
                      NoRedirectCase{"OtherTypesCountAsAbsent",
                                     R"({"redirected_mst":109,"profile":{"mst":null},"mst_redirected":"true"})"},
                      NoRedirectCase{"NotAnObject", R"(["0109999999"])"}),
    [](const ::testing::TestParamInfo<NoRedirectCase>& info) { return info.param.name; });

TEST_F(PortalProfile, ARedirectCreatesTheCompanyAndTellsTheWindows) {
  // With no code or name at the top level, both come from the profile object, trimmed.
  auto outcome = handle("0101234567", R"({"profile":{"mst":" 0109999999 ","name":"  Công ty B  "}})");
  ASSERT_OK(outcome);
  ASSERT_TRUE(outcome->has_value());
  const std::string payload =
      R"({"company_created":true,"from_mst":"0101234567","imported":0,"redirected_mst":"0109999999",)"
      R"("status":"redirected","ten_cty":"Công ty B"})";
  EXPECT_EQ(write_json(**outcome), payload);
  // The event carries the same payload as the return value, byte for byte.
  EXPECT_EQ(events, std::vector<std::string>{"gdt-company-redirect " + payload});
  EXPECT_EQ(gdt_mst_redirected_marker(**outcome), "GDT_MST_REDIRECTED:0109999999");
  EXPECT_EQ(rows("SELECT ten_cty, mst, thu_muc_luu, active FROM cau_hinh_cong_ty"),
            std::vector<std::string>{"Công ty B|0109999999|NULL|1"});
  // The new company has an empty portal password until one is saved.
  EXPECT_EQ(decrypt_string(value("SELECT mat_khau_ma_hoa FROM cau_hinh_cong_ty"), state->app_key->value).value(), "");
}

TEST_F(PortalProfile, AnActiveCompanyKeepsItsNameAnInactiveOneIsReactivated) {
  exec(
      "INSERT INTO cau_hinh_cong_ty (ten_cty, mst, mat_khau_ma_hoa, active) VALUES"
      " ('Tên cũ', '0109999999', 'k', 1), ('Ngừng', '0108888888', 'k8', 0)");
  // The name in the reply does not replace the stored name of an active company.
  auto active = handle("0101234567", R"({"redirected_mst":"0109999999","ten_cty":"Tên mới"})");
  ASSERT_TRUE(active.ok() && active->has_value());
  EXPECT_EQ((**active)["company_created"], false);
  EXPECT_EQ((**active)["ten_cty"], "Tên cũ");

  auto inactive =
      handle("0101234567", R"({"profile_mst":"0108888888","profile":{"name":"B"},"ten_cty":"Đang hoạt động"})");
  ASSERT_TRUE(inactive.ok() && inactive->has_value());
  // Reactivating counts as created although the row existed. The top-level ten_cty wins over
  // profile.name, and the stored password stays as it was.
  EXPECT_EQ((**inactive)["company_created"], true);
  EXPECT_EQ(rows("SELECT ten_cty, active, mat_khau_ma_hoa FROM cau_hinh_cong_ty WHERE mst = '0108888888'"),
            std::vector<std::string>{"Đang hoạt động|1|k8"});
  EXPECT_EQ(events.size(), 2u);
}

// The boolean flag makes the reply a redirect by itself: without a code it fails before any event,
// and with the login's own code it still goes through, where the same code without the flag would
// be no redirect.
TEST_F(PortalProfile, AForcedRedirectNeedsACodeAndMayNameTheLoginsOwn) {
  auto missing = handle("0101234567", R"({"mst_redirected":true})");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "Thiếu MST từ profile GDT");
  EXPECT_TRUE(events.empty());

  exec("INSERT INTO cau_hinh_cong_ty (ten_cty, mst, mat_khau_ma_hoa) VALUES ('A', '0101234567', 'k')");
  auto own = handle("0101234567", R"({"mst_redirected":true,"redirected_mst":"0101234567"})");
  ASSERT_TRUE(own.ok() && own->has_value());
  EXPECT_EQ((**own)["company_created"], false);
  EXPECT_EQ(gdt_mst_redirected_marker(**own), "GDT_MST_REDIRECTED:0101234567");
}

// A company an earlier build stored with white space around its code is the company of the portal's code: a
// redirect to that code goes to it, and no second company is made beside it.
TEST_F(PortalProfile, ACompanyStoredWithWhiteSpaceIsTheCompanyOfItsCode) {
  exec("INSERT INTO cau_hinh_cong_ty (ten_cty, mst, mat_khau_ma_hoa, active) VALUES ('Cũ', ' 0109999999', 'k', 0)");
  auto outcome = handle("0101234567", R"({"redirected_mst":"0109999999","ten_cty":"Công ty B"})");
  ASSERT_TRUE(outcome.ok() && outcome->has_value());
  // The payload gives the code as the row holds it, leading blank included; the row is reactivated
  // and renamed, but its code is not rewritten.
  EXPECT_EQ((**outcome)["redirected_mst"], " 0109999999");
  EXPECT_EQ(rows("SELECT ten_cty, mst, active FROM cau_hinh_cong_ty"),
            std::vector<std::string>{"Công ty B| 0109999999|1"});
  // Once the code is stored as the portal gives it, that company is the one.
  exec("INSERT INTO cau_hinh_cong_ty (ten_cty, mst, mat_khau_ma_hoa) VALUES ('Mới', '0109999999', 'k')");
  // Both rows now match once blanks are dropped, and the exact code has to win over the older row.
  auto exact = luu_cong_ty_tu_profile_gdt(*state, "0109999999", "X");
  ASSERT_OK(exact);
  EXPECT_EQ(exact->mst, "0109999999");
  EXPECT_EQ(exact->ten_cty, "Mới");
}

TEST_F(PortalProfile, ACompanyWithoutANameIsNamedByItsCode) {
  // Blanks inside the code are removed too, and the ideographic space U+3000 counts as blank, so
  // the name is empty and the cleaned code takes its place.
  auto company = luu_cong_ty_tu_profile_gdt(*state, "0109 999 999", " \u3000");
  ASSERT_OK(company);
  EXPECT_EQ(company->mst, "0109999999");
  EXPECT_TRUE(company->created);
  EXPECT_EQ(company->ten_cty, "0109999999");
  EXPECT_EQ(luu_cong_ty_tu_profile_gdt(*state, " ", "A").error(), "Thiếu MST từ profile GDT");
}

}  // namespace
}  // namespace sokara::books
