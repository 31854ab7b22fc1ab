/*
 * Checks how one purchase invoice is judged risky from its status, its check result and its
 * seller's tax code. A table of cases goes through a single parameterised test that builds a
 * seller list and a row, runs PurchaseJudge and compares the kind, the level and the expected
 * penalty. The table also fixes the precedence of the kinds, since several of its rows satisfy
 * more than one rule. A separate test checks the explanation text for a listed seller.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "oversight/invoice_watchdog.h"
#include "support/result_assert.h"

namespace sokara::oversight {
namespace {

struct StatusCase {
  std::string name;
  std::string trang_thai;
  std::optional<std::string> ket_qua_kiem_tra;
  std::string mst_nguoi_ban;
  std::string kind;  // empty: not risky
};

// GoogleTest finds this by the type's namespace and prints the case name in failure messages
// instead of its raw contents.
void PrintTo(const StatusCase& c, std::ostream* os) { *os << c.name; }

class JudgePurchase : public ::testing::TestWithParam<StatusCase> {};

TEST_P(JudgePurchase, GivesTheFirstKindThatApplies) {
  const StatusCase& c = GetParam();
  auto sellers = HighRiskSellers::parse("0109999991\n");
  ASSERT_OK(sellers);
  invoices::PurchaseStatusRow row;
  row.trang_thai = c.trang_thai;
  row.ket_qua_kiem_tra = c.ket_qua_kiem_tra;
  row.mst_nguoi_ban = c.mst_nguoi_ban;
  // Tax and pre-tax amount differ, so the penalty shows its base: 300 is three times the tax of
  // 100, not a share of 1000.
  row.tien_thue = 100;
  row.tien_truoc_thue = 1000;
  const std::optional<HoaDonRuiRo> risky = PurchaseJudge(*sellers)(row);
  EXPECT_EQ(risky ? risky->loai_vi_pham : "", c.kind);
  // A row that is not risky has no further fields to compare, and reading them through an empty
  // optional would be undefined.
  if (!risky) return;
  // Cancelled invoices and listed sellers are the grave kinds and carry a penalty; replaced and
  // adjusted ones give a warning with a penalty of 0.
  const bool danger = c.kind == "DA_BI_HUY" || c.kind == "MST_RUI_RO";
  EXPECT_EQ(risky->muc_do_rui_ro, danger ? "NGUY_HIEM" : "CANH_BAO");
  EXPECT_EQ(risky->tien_phat_du_kien, danger ? 300.0 : 0.0);
  EXPECT_EQ(risky->trang_thai_gdt, c.trang_thai);
}

const char* kListed = "0109999991";
const char* kClean = "0311111111";

// Letter case is ignored, but a digit counts only as the whole status: "3" is cancelled, "3 " is
// not. The check result can reveal a cancellation, even on an adjusting invoice. Hyphens in a tax
// code are dropped, so 0109-999-991 matches the list, while the branch code 0109999991-001 keeps
// three more digits and does not. The words "đã bị" separate the replaced original from the
// invoice that replaces it.
INSTANTIATE_TEST_SUITE_P(
    Table, JudgePurchase,
    ::testing::Values(
        // Cancelled comes before everything, also a listed seller.
        StatusCase{"CancelledFromListedSeller", "Hóa đơn đã bị hủy", {}, kListed, "DA_BI_HUY"},
        StatusCase{"CancelledInCapitals", "HÓA ĐƠN ĐÃ BỊ HỦY", {}, kClean, "DA_BI_HUY"},
        StatusCase{"Deleted", "Đã xóa", {}, kClean, "DA_BI_HUY"},
        StatusCase{"DigitThree", "3", {}, kClean, "DA_BI_HUY"}, StatusCase{"DigitThreeWithBlank", "3 ", {}, kClean, ""},
        StatusCase{"CheckResultSaysCancelled", "Hóa đơn mới", "Hóa đơn Đã bị hủy bởi người bán", kClean, "DA_BI_HUY"},
        // A listed seller comes before replaced and adjusted.
        StatusCase{"ListedSellerWithHyphens", "Hóa đơn mới", {}, "0109-999-991", "MST_RUI_RO"},
        StatusCase{"ListedSellerReplaced", "Hóa đơn đã bị thay thế", {}, kListed, "MST_RUI_RO"},
        StatusCase{"ListedSellerOfAReplacingInvoice", "Hóa đơn thay thế", {}, kListed, "MST_RUI_RO"},
        StatusCase{"ListedBranchCode", "Hóa đơn mới", {}, "0109999991-001", ""},
        // Replaced and adjusted: only the original, by its status.
        StatusCase{"ReplacedInvoice", "Hóa đơn đã bị thay thế", {}, kClean, "BI_THAY_THE"},
        StatusCase{"ReplacedInCapitals", "HÓA ĐƠN ĐÃ BỊ THAY THẾ", {}, kClean, "BI_THAY_THE"},
        StatusCase{"DigitFour", "4", {}, kClean, "BI_THAY_THE"},
        StatusCase{"AdjustedInvoice", "Hóa đơn đã bị điều chỉnh", {}, kClean, "BI_DIEU_CHINH"},
        StatusCase{"DigitFive", "5", {}, kClean, "BI_DIEU_CHINH"},
        // The replacing and the adjusting invoice stand on their own status.
        StatusCase{"ReplacingInvoice", "Hóa đơn thay thế", {}, kClean, ""},
        StatusCase{"AdjustingInvoice", "Hóa đơn điều chỉnh", {}, kClean, ""},
        StatusCase{"CancelledAdjustingInvoice", "Hóa đơn điều chỉnh", "Hóa đơn đã bị hủy", kClean, "DA_BI_HUY"},
        // Nothing.
        StatusCase{"NewInvoice", "Hóa đơn mới", {}, kClean, ""}, StatusCase{"EmptyStatus", "", {}, kClean, ""}),
    [](const auto& info) { return info.param.name; });

// Shares its suite name with the table above, whose tests run under the prefix Table/.
TEST(JudgePurchase, ExplainsAListedSellerWithItsNote) {
  auto sellers = HighRiskSellers::parse("0109999991\n");
  ASSERT_OK(sellers);
  invoices::PurchaseStatusRow row;
  // The leading blank does not prevent the match, yet the text below quotes the code as stored,
  // hence the two spaces after "Người bán".
  row.mst_nguoi_ban = " 0109999991";
  const auto risky = PurchaseJudge(*sellers)(row);
  ASSERT_TRUE(risky);
  EXPECT_EQ(risky->mo_ta_chi_tiet,
            "Người bán  0109999991: Thuộc danh mục 524 Doanh nghiệp rủi ro cao về hóa đơn theo Công văn "
            "1332/TCT-TTKT. Nguy cơ hóa đơn mua bán bất hợp pháp.");
}

}  // namespace
}  // namespace sokara::oversight
