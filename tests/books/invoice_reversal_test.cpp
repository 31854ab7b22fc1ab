#include "books/invoice_reversal.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "books_fixture.h"
#include "support/invoice_seed.h"
#include "support/result_assert.h"
#include "support/voucher_seed.h"

namespace sokara::testing {
namespace {

constexpr const char* kMst = "0101";

// Small books of a company whose cancelled purchase was booked by the vouchers from invoices (goods on 1561, a
// number "MH7-DAO" already held by a voucher typed by hand) and whose other purchase, still standing, was too.
class InvoiceReversal : public BooksTest {
 protected:
  void SetUp() override {
    BooksTest::SetUp();
    if (HasFatalFailure()) return;
    exec("INSERT INTO cau_hinh_cong_ty (ten_cty, mst, mat_khau_ma_hoa) VALUES ('Công ty', '0101', '')");
    InvoiceRow row = invoice_with_table_defaults();
    row.mst_cty = kMst;
    row.so_hd = "7";
    row.ky_hieu_hd = "C25TAB";
    row.trang_thai = "Hóa đơn đã bị hủy";
    cancelled = seed_invoice(*state->db, row);
    row.so_hd = "8";
    row.trang_thai = "Hóa đơn mới";
    standing = seed_invoice(*state->db, row);
    for (const auto& [id, so_ct] : {std::pair{cancelled, "MH7"}, std::pair{standing, "MH8"}}) {
      books::NewVoucher v = voucher(kMst, so_ct, "2025-03-05", "MH",
                                    {journal_line("1561", "331", 1000000), journal_line("1331", "331", 100000)});
      v.nguon = "hoa_don";
      v.hoa_don_id = id;
      booked.push_back(seed_voucher(*state->db, v));
    }
    seed_voucher(*state->db, voucher(kMst, "MH7-DAO", "2025-03-06", "MH", {journal_line("6428", "1111", 5)}));
  }

  // One reversal run over both invoices, in a transaction of its own, committed.
  books::InvoiceReversal reverse() {
    auto conn = state->db->acquire();
    EXPECT_OK(conn);
    auto tx = db::Transaction::begin(**conn, db::Transaction::Mode::immediate);
    EXPECT_OK(tx);
    auto done = books::reverse_uncounted_bookings(**conn, kMst, {cancelled, standing}, "2025-04-10");
    EXPECT_OK(done);
    EXPECT_OK(tx->commit());
    return done ? *done : books::InvoiceReversal{};
  }

  int64_t cancelled = 0;
  int64_t standing = 0;
  std::vector<int64_t> booked;
};

// A reversal the voucher writer refuses (1561 is not an account of Circular 133) writes nothing and says so; once
// the account may be posted again it is written, under the next free number, its lines the original's negated; asked
// again, nothing more is written; the standing invoice's voucher is never touched.
TEST_F(InvoiceReversal, ARefusedReversalIsNamedAndWrittenOnALaterRunOnceOnly) {
  exec("UPDATE cau_hinh_cong_ty SET che_do_ke_toan = 'tt133'");
  books::InvoiceReversal refused = reverse();
  EXPECT_EQ(refused.reversed, 0);
  ASSERT_EQ(refused.notes.size(), 1u);
  EXPECT_TRUE(refused.notes[0].starts_with("Không đảo được MH7: ")) << refused.notes[0];
  EXPECT_EQ(value("SELECT COUNT(*) FROM chung_tu WHERE nguon = 'dao_hoa_don'"), "0");

  exec("UPDATE cau_hinh_cong_ty SET che_do_ke_toan = 'tt200'");
  books::InvoiceReversal written = reverse();
  EXPECT_EQ(written.reversed, 1);
  EXPECT_EQ(written.notes, std::vector<std::string>{});
  EXPECT_EQ(rows("SELECT so_ct, ngay_ct, loai_ct, dien_giai, hoa_don_id, tong_tien, chung_tu_goc_id FROM chung_tu"
                 " WHERE nguon = 'dao_hoa_don'"),
            std::vector<std::string>{"MH7-DAO-2|2025-04-10|MH|Đảo MH7: HĐ C25TAB/7 đã bị hủy trên cổng thuế|" +
                                     std::to_string(cancelled) + "|-1100000.0|" + std::to_string(booked[0])});
  EXPECT_EQ(rows("SELECT b.tk_no, b.tk_co, b.so_tien FROM but_toan b JOIN chung_tu c ON c.id = b.chung_tu_id"
                 " WHERE c.nguon = 'dao_hoa_don' ORDER BY b.id"),
            (std::vector<std::string>{"1561|331|-1000000.0", "1331|331|-100000.0"}));
  EXPECT_EQ(reverse().reversed, 0);
  EXPECT_EQ(value("SELECT COUNT(*) FROM chung_tu WHERE chung_tu_goc_id = " + std::to_string(booked[1])), "0");
}

}  // namespace
}  // namespace sokara::testing
