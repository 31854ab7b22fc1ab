#include "books/invoice_reversal.h"

#include <gtest/gtest.h>

#include <cstdlib>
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

  // One reversal run over both invoices, in a transaction of its own, committed, as a sync on `today` runs it.
  books::InvoiceReversal reverse(const std::string& today = "2025-04-10") {
    auto conn = state->db->acquire();
    EXPECT_OK(conn);
    auto tx = db::Transaction::begin(**conn, db::Transaction::Mode::immediate);
    EXPECT_OK(tx);
    auto done = books::reverse_uncounted_bookings(**conn, kMst, {cancelled, standing}, today);
    EXPECT_OK(done);
    EXPECT_OK(tx->commit());
    return done ? *done : books::InvoiceReversal{};
  }

  // The run of a sync that lists both invoices as standing.
  books::InvoiceReversal restore(const std::string& today = "2025-04-10") {
    auto conn = state->db->acquire();
    EXPECT_OK(conn);
    auto tx = db::Transaction::begin(**conn, db::Transaction::Mode::immediate);
    EXPECT_OK(tx);
    auto done = books::restore_counted_bookings(**conn, kMst, {cancelled, standing}, today);
    EXPECT_OK(done);
    EXPECT_OK(tx->commit());
    return done ? *done : books::InvoiceReversal{};
  }

  void set_status(int64_t id, const std::string& trang_thai) {
    exec("UPDATE hoa_don SET trang_thai = '" + trang_thai + "' WHERE id = " + std::to_string(id));
  }

  // Debit less credit per account of the vouchers linked to invoice `id` that were not typed by hand, from SQL.
  std::vector<std::string> booked_of(int64_t id) {
    const std::string of =
        " FROM but_toan b JOIN chung_tu c ON c.id = b.chung_tu_id WHERE c.hoa_don_id = " + std::to_string(id) +
        " AND c.nguon <> 'tay'";
    return rows("SELECT tk, TOTAL(so_tien) FROM (SELECT b.tk_no AS tk, b.so_tien" + of +
                " UNION ALL SELECT b.tk_co, -b.so_tien" + of + ") GROUP BY tk HAVING abs(TOTAL(so_tien)) > 0.001");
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

// The portal changes the cancelled invoice's status again and again (generated orders of cancel and stand-again over
// several seeds, each sync running both passes as the store does): after every sync the invoice's vouchers book the
// original's lines while it stands and nothing while it does not (SQL over the journal), each voucher is met at most
// once, and a delete never leaves a voucher that meets another standing alone: it is refused exactly for a voucher
// some other one meets, naming it.
TEST_F(InvoiceReversal, AnInvoiceCancelledAndStandingAgainIsBookedExactlyWhileItStands) {
  const std::vector<std::string> original = booked_of(cancelled);
  const std::vector<std::string> nothing;
  ASSERT_FALSE(original.empty());
  for (unsigned seed : {1u, 2u, 3u, 4u}) {
    SCOPED_TRACE(seed);
    std::srand(seed);
    bool counts = false;  // as seeded
    for (int step = 0; step < 6; ++step) {
      const bool listed_counting = std::rand() % 2 == 0;
      set_status(cancelled, listed_counting ? "Hóa đơn mới" : "Hóa đơn đã bị hủy");
      reverse();
      restore();
      counts = listed_counting;
      EXPECT_EQ(booked_of(cancelled), counts ? original : nothing) << "step " << step;
      EXPECT_EQ(value("SELECT COUNT(*) FROM (SELECT chung_tu_goc_id FROM chung_tu WHERE chung_tu_goc_id IS NOT NULL"
                      " GROUP BY chung_tu_goc_id HAVING COUNT(*) > 1)"),
                "0");
    }
  }
  // Each rebooking is numbered as the original with "-GL" and a counter, each reversal as what it meets with "-DAO".
  for (const std::string& so_ct : rows("SELECT so_ct FROM chung_tu WHERE hoa_don_id = " + std::to_string(cancelled))) {
    EXPECT_TRUE(so_ct == "MH7" || so_ct.starts_with("MH7-DAO") || so_ct.starts_with("MH7-GL")) << so_ct;
    EXPECT_EQ(so_ct.find("-GL-GL"), std::string::npos) << so_ct;
  }
  EXPECT_EQ(value("SELECT COUNT(*) FROM chung_tu WHERE chung_tu_goc_id = " + std::to_string(booked[1])), "0");
  // Deletes, newest first: each voucher another meets is refused naming it; the others go.
  for (const std::string& row : rows("SELECT c.id, COALESCE((SELECT group_concat(r.so_ct) FROM chung_tu r WHERE"
                                     " r.chung_tu_goc_id = c.id), '') FROM chung_tu c WHERE c.hoa_don_id = " +
                                     std::to_string(cancelled) + " ORDER BY c.id")) {
    const std::string id = row.substr(0, row.find('|'));
    const std::string met_by = row.substr(row.find('|') + 1);
    auto deleted = books::delete_voucher(*state->db, kMst, std::stoll(id));
    if (met_by.empty()) {
      EXPECT_OK(deleted);
      continue;
    }
    ASSERT_FALSE(deleted) << id;
    EXPECT_EQ(deleted.kind(), ErrorKind::InvalidInput);
    EXPECT_NE(deleted.error().find(met_by), std::string::npos) << deleted.error();
  }
  EXPECT_EQ(value("SELECT COUNT(*) FROM chung_tu r WHERE r.chung_tu_goc_id IS NOT NULL AND NOT EXISTS"
                  " (SELECT 1 FROM chung_tu o WHERE o.id = r.chung_tu_goc_id)"),
            "0")
      << "a reversal left alone";
}

// The reversal goes to the first day no lock covers: a closed period is open (the reply names the closing to run
// again), a locked one is passed, and only the rest of the year locked sends it into the next year, which the reply
// says.
TEST_F(InvoiceReversal, AClosedMonthTakesTheReversalAndALockedYearSendsItOnSaying) {
  books::NewVoucher closing = voucher(kMst, "KC20250430", "2025-04-30");
  closing.nguon = std::string(books::kClosingSource);
  seed_voucher(*state->db, closing);
  books::InvoiceReversal closed = reverse();
  EXPECT_EQ(closed.reversed, 1);
  EXPECT_EQ(value("SELECT ngay_ct FROM chung_tu WHERE nguon = 'dao_hoa_don'"), "2025-04-10");
  ASSERT_EQ(closed.notes.size(), 0u) << "the reversal moves no account of the income statement";

  set_status(cancelled, "Hóa đơn mới");
  exec("INSERT INTO ky_khoa_so (mst_cty, ky) VALUES ('0101', '2025-Q2'), ('0101', '2025-Q3'), ('0101', '2025-Q4')");
  books::InvoiceReversal later = restore();
  EXPECT_EQ(later.reversed, 1);
  EXPECT_EQ(value("SELECT so_ct || '|' || ngay_ct FROM chung_tu WHERE chung_tu_goc_id = (SELECT id FROM chung_tu"
                  " WHERE nguon = 'dao_hoa_don')"),
            "MH7-GL|2026-01-01");
  EXPECT_EQ(later.notes, std::vector<std::string>{
                             "MH7-GL ghi ngày 01/01/2026 của năm sau: các tháng còn lại của năm 2025 đã khóa sổ"});
}

}  // namespace
}  // namespace sokara::testing
