// The note of the invoices a feature left out: the register's count by reason, with the vouchers typed by hand that
// still book one of them, and only those.
#include "books/left_out.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "books_fixture.h"
#include "support/invoice_seed.h"
#include "support/result_assert.h"
#include "support/voucher_seed.h"

namespace sokara::testing {
namespace {

TEST_F(BooksTest, TheLeftOutNameTheHandVouchersThatStillBookThem) {
  exec("INSERT INTO cau_hinh_cong_ty (ten_cty, mst, mat_khau_ma_hoa) VALUES ('Công ty', '0101', '')");
  InvoiceRow row = invoice_with_table_defaults();
  row.mst_cty = "0101";
  row.ky_hieu_hd = "C25TAB";
  std::vector<int64_t> ids;
  for (const auto& [so_hd, trang_thai] :
       {std::pair{"7", "Hóa đơn đã bị hủy"}, std::pair{"8", "Hóa đơn đã bị thay thế"}, std::pair{"9", "Hóa đơn mới"}}) {
    row.so_hd = so_hd;
    row.trang_thai = trang_thai;
    ids.push_back(seed_invoice(*state->db, row));
  }
  // By hand on the cancelled and on the standing invoice; the writers' own voucher of the replaced one.
  for (const auto& [so_ct, ngay, id, nguon] :
       {std::tuple{"TAY2", "2025-03-09", ids[0], "tay"}, std::tuple{"TAY1", "2025-03-05", ids[0], "tay"},
        std::tuple{"TAY3", "2025-03-05", ids[2], "tay"}, std::tuple{"MH8", "2025-03-05", ids[1], "hoa_don"}}) {
    books::NewVoucher v = voucher("0101", so_ct, ngay, "MH", {journal_line("1561", "331", 1000)});
    v.nguon = nguon;
    v.hoa_don_id = id;
    seed_voucher(*state->db, v);
  }

  auto left_out = books::count_left_out(*state->db, "0101", invoices::InvoiceScope{});
  ASSERT_OK(left_out);
  EXPECT_EQ(left_out->cancelled, 1);
  EXPECT_EQ(left_out->replaced, 1);
  EXPECT_EQ(left_out->hand_vouchers, (std::vector<std::string>{"TAY1 (HĐ C25TAB/7)", "TAY2 (HĐ C25TAB/7)"}));
  EXPECT_EQ(invoices::left_out_text(*left_out),
            "Bỏ qua 2 hóa đơn không còn hiệu lực: 1 hóa đơn đã bị hủy, 1 hóa đơn đã bị thay thế; chứng từ nhập tay "
            "còn ghi sổ hóa đơn không còn hiệu lực, cần kiểm tra: TAY1 (HĐ C25TAB/7), TAY2 (HĐ C25TAB/7)");

  // Outside the scope, nothing is named.
  auto sales = books::count_left_out(*state->db, "0101", invoices::InvoiceScope::window("ban_ra", {}, {}));
  ASSERT_OK(sales);
  EXPECT_EQ(sales->total(), 0);
  EXPECT_TRUE(sales->hand_vouchers.empty());
}

}  // namespace
}  // namespace sokara::testing
