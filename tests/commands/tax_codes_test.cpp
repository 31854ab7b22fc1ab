// Tax codes as the authority issues them, through the real argument reader of the full command table: an
// enterprise's 10 digits, a dependent unit's 10-3 and an individual's or a household business's 12 digits register a
// company, name a partner and a posted batch's partner; every other form is refused in Vietnamese naming its field;
// a company an earlier build stored under a shorter code can still be deleted.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands/command_table.h"
#include "support/store_test.h"

namespace sokara::testing {
namespace {

constexpr const char* kHousehold = "001085012345";

std::string form_text(const std::string& shown, const std::string& field = "") {
  return "mã số thuế \"" + shown + "\"" + (field.empty() ? "" : " của trường `" + field + "`") +
         " không hợp lệ: cần 10 chữ số, 10 chữ số kèm dấu - và 3 chữ số của đơn vị phụ thuộc, hoặc 12 chữ số";
}

class TaxCodes : public StoreTest {
 public:
  std::vector<CommandEntry> commands_under_test() override { return build_command_table(); }
};

struct Case {
  std::string name;
  std::string mst;
  std::string refused_as;   // the code as the refusal shows it; empty when the code is taken
  std::string stored = {};  // the code as it is stored, when taken and not as given
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class EveryForm : public TaxCodes, public ::testing::WithParamInterface<Case> {};

TEST_P(EveryForm, RegistersACompanyAndNamesAPartnerOrIsRefusedNamingTheField) {
  const Case& c = GetParam();
  const std::string company = call("luu_cau_hinh", {{"tenCty", "Hộ kinh doanh A"}, {"mst", c.mst}, {"matKhau", "x"}});
  const std::string partner = call(
      "ke_toan_upsert_doi_tuong",
      {{"params", {{"mst_cty", "0101234567"}, {"ma_dt", "KH01"}, {"ten", "Khách A"}, {"mst", c.mst}, {"loai", "KH"}}}});
  if (c.refused_as.empty()) {
    EXPECT_TRUE(company.starts_with(R"({"success":true,)")) << company;
    EXPECT_TRUE(partner.starts_with(R"({"success":true,)")) << partner;
    EXPECT_EQ(value("SELECT COUNT(*) FROM cau_hinh_cong_ty"), "1");
    EXPECT_EQ(value("SELECT mst FROM doi_tuong"), c.stored.empty() ? c.mst : c.stored);
    EXPECT_EQ(value("SELECT mst FROM cau_hinh_cong_ty"), c.stored.empty() ? c.mst : c.stored);
    return;
  }
  EXPECT_EQ(company, "rejected: invalid args `mst` for command `luu_cau_hinh`: " + form_text(c.refused_as));
  EXPECT_EQ(partner, "rejected: invalid args `params` for command `ke_toan_upsert_doi_tuong`: " +
                         form_text(c.refused_as, "mst"));
  EXPECT_EQ(value("SELECT COUNT(*) FROM cau_hinh_cong_ty"), "0");
  EXPECT_EQ(value("SELECT COUNT(*) FROM doi_tuong"), "0");
}

INSTANTIATE_TEST_SUITE_P(
    Codes, EveryForm,
    ::testing::Values(Case{"Enterprise", "0101234567", ""}, Case{"DependentUnit", "0101234567-001", ""},
                      Case{"Household", kHousehold, ""}, Case{"BlanksAround", " 001085012345 ", "", kHousehold},
                      Case{"One", "1", "1"}, Case{"NineDigits", "010123456", "010123456"},
                      Case{"ElevenDigits", "01012345678", "01012345678"},
                      Case{"ThirteenDigits", "0101234567001", "0101234567001"},
                      Case{"UnitOfTwoDigits", "0101234567-01", "0101234567-01"},
                      Case{"ShortUnit", "010123456-001", "010123456-001"},
                      Case{"HouseholdWithUnit", "001085012345-001", "001085012345-001"},
                      Case{"Letters", "01012345AB", "01012345AB"}, Case{"TwoHyphens", "0101-234-567", "0101-234-567"}),
    [](const auto& info) { return info.param.name; });

// A company stored under a 12-digit code (by an earlier build, or from a portal profile) is used by every command and
// deleted with its data; one stored under a code earlier builds took and the authority does not issue is deleted
// too, though nothing else takes that code any more.
TEST_F(TaxCodes, ACompanyStoredByAnEarlierBuildIsUsedAndDeleted) {
  exec(std::string("INSERT INTO cau_hinh_cong_ty (ten_cty, mst, mat_khau_ma_hoa) VALUES ('Hộ A', '") + kHousehold +
       "', ''), ('Cũ', '1', '')");
  EXPECT_EQ(data("ke_toan_seed_tai_khoan", {{"mst", kHousehold}, {"cheDo", "tt200"}})["seeded"], 29);
  EXPECT_EQ(data("ke_toan_list_tai_khoan", {{"mst", kHousehold}}).size(), 29u);
  EXPECT_EQ(call("ke_toan_list_tai_khoan", {{"mst", "1"}}),
            "rejected: invalid args `mst` for command `ke_toan_list_tai_khoan`: " + form_text("1"));

  for (const char* mst : {kHousehold, "1"}) {
    const Json deleted = ok("xoa_cau_hinh", {{"mst", mst}});
    EXPECT_EQ(deleted["success"], true) << deleted.dump();
    EXPECT_EQ(deleted["data"]["mst"], mst);
    EXPECT_EQ(deleted["data"]["deleted"]["cau_hinh"], 1);
  }
  EXPECT_EQ(value("SELECT COUNT(*) FROM cau_hinh_cong_ty"), "0");
  EXPECT_EQ(value("SELECT COUNT(*) FROM danh_muc_tai_khoan"), "0");
  // What no build ever took stays refused by the deletion as well.
  EXPECT_EQ(call("xoa_cau_hinh", {{"mst", "01012345678"}}),
            "rejected: invalid args `mst` for command `xoa_cau_hinh`: " + form_text("01012345678"));
}

}  // namespace
}  // namespace sokara::testing
