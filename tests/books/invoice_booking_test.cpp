// The one posting step of an invoice: what the invoice already has in the books decides what a writer adds, so a
// purchase is booked once whichever writer comes first; the partner-account lines name the counterparty.
#include "books/invoice_booking.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "books/partners.h"
#include "books_fixture.h"
#include "support/result_assert.h"
#include "support/voucher_seed.h"

namespace sokara::testing {
namespace {

constexpr const char* kMst = "0101";
constexpr int64_t kInvoice = 7;

books::BookingLine part(books::BookingPart p, const char* tk_no, const char* tk_co, double so_tien,
                        std::optional<int64_t> item = std::nullopt) {
  books::BookingLine out{p, journal_line(tk_no, tk_co, so_tien)};
  if (item) {
    out.line.vat_tu_id = item;
    out.line.so_luong = 2;
  }
  return out;
}

// A writer's booking of the purchase kInvoice: net 1,000 and VAT 100 from supplier 0300.
books::InvoiceBooking purchase(const std::string& so_ct, const std::string& loai_ct,
                               std::vector<books::BookingLine> lines) {
  books::InvoiceBooking b;
  b.voucher = voucher(kMst, so_ct, "2024-03-05", loai_ct);
  b.voucher.hoa_don_id = kInvoice;
  b.voucher.nguon = "hoa_don";
  b.party = books::InvoiceParty{" 0300 ", "Công ty Bán", std::string("Hà Nội")};
  b.lines = std::move(lines);
  return b;
}

class InvoiceBooking : public BooksTest {
 protected:
  void SetUp() override {
    BooksTest::SetUp();
    if (HasFatalFailure()) return;
    exec("INSERT INTO vat_tu_hang_hoa (id, mst_cty, ma_vt, ten) VALUES (1, '0101', 'G-1', 'Giấy')");
  }
  books::BookingWrite book(const books::InvoiceBooking& b, std::optional<int64_t> rewrite = std::nullopt) {
    auto conn = state->db->acquire();
    EXPECT_OK(conn);
    auto tx = db::Transaction::begin(**conn, db::Transaction::Mode::immediate);
    EXPECT_OK(tx);
    auto written = books::book_invoice(**conn, b, rewrite);
    EXPECT_OK(written);
    EXPECT_OK(tx->commit());
    return written ? *written : books::BookingWrite{};
  }
  // The lines of the invoice's vouchers: number, accounts, amount, item and the partner's tax code.
  std::vector<std::string> lines() {
    return rows(
        "SELECT ct.so_ct, COALESCE(bt.tk_no, '-') || '/' || COALESCE(bt.tk_co, '-'), bt.so_tien,"
        " COALESCE(bt.vat_tu_id, '-'), COALESCE(dt.mst, '-') FROM but_toan bt JOIN chung_tu ct ON ct.id = "
        "bt.chung_tu_id"
        " LEFT JOIN doi_tuong dt ON dt.id = bt.doi_tuong_id ORDER BY bt.id");
  }
  books::InvoiceBooking posting() {
    return purchase(
        "MH1", "MH",
        {part(books::BookingPart::Value, "156", "331", 1000), part(books::BookingPart::Vat, "1331", "331", 100)});
  }
  books::InvoiceBooking receipt() {
    return purchase("PN1", "PN", {part(books::BookingPart::Stock, "156", "331", 1000, 1)});
  }
};

TEST_F(InvoiceBooking, APostingWritesWhatTheInvoiceLacksAndNamesTheSupplier) {
  const books::BookingWrite first = book(posting());
  EXPECT_TRUE(first.voucher_id);
  EXPECT_EQ(first.lines_written, 2);
  EXPECT_EQ(first.after.value_amount, 1000);
  EXPECT_EQ(first.after.vat_amount, 100);
  EXPECT_EQ(lines(), (std::vector<std::string>{"MH1|156/331|1000.0|-|0300", "MH1|1331/331|100.0|-|0300"}));
  EXPECT_EQ(rows("SELECT ma_dt, ten, mst, dia_chi, loai FROM doi_tuong"),
            std::vector<std::string>{"0300|Công ty Bán|0300|Hà Nội|NCC"})
      << "the supplier is added from the invoice";
  // A second writer finds the invoice whole and writes nothing.
  books::InvoiceBooking again = posting();
  again.voucher.so_ct = "MH-A-1";
  const books::BookingWrite second = book(again);
  EXPECT_FALSE(second.voucher_id);
  EXPECT_EQ(value("SELECT COUNT(*) FROM chung_tu"), "1");
}

TEST_F(InvoiceBooking, AReceivedPurchaseGetsItsVatOnlyAndAPostedOneItsStockOnly) {
  // Received first: the receipt carries the value, the posting adds the VAT.
  book(receipt());
  book(posting());
  EXPECT_EQ(lines(), (std::vector<std::string>{"PN1|156/331|1000.0|1|0300", "MH1|1331/331|100.0|-|0300"}));
  exec("DELETE FROM chung_tu");
  // Posted first: the receipt moves the stock without posting the value again.
  book(posting());
  book(receipt());
  EXPECT_EQ(lines(),
            (std::vector<std::string>{"MH1|156/331|1000.0|-|0300", "MH1|1331/331|100.0|-|0300", "PN1|-/-|1000.0|1|-"}));
  EXPECT_EQ(value("SELECT tong_tien FROM chung_tu WHERE so_ct = 'PN1'"), "1000.0");
}

TEST_F(InvoiceBooking, ARewrittenReceiptLeavesItsOwnLinesOutOfWhatTheBooksHold) {
  const books::BookingWrite received = book(receipt());
  ASSERT_TRUE(received.voucher_id);
  // Rewritten alone it keeps the value; once the value is posted elsewhere it moves stock only.
  book(receipt(), received.voucher_id);
  EXPECT_EQ(lines(), std::vector<std::string>{"PN1|156/331|1000.0|1|0300"});
  exec("DELETE FROM chung_tu WHERE so_ct = 'PN1'");
  const books::BookingWrite again = book(receipt());
  // A voucher by hand that books the value after the receipt, not through the step.
  books::NewVoucher by_hand = voucher(kMst, "BY-HAND", "2024-03-05", "PKT", {journal_line("6422", "111", 1000)});
  by_hand.hoa_don_id = kInvoice;
  seed_voucher(*state->db, by_hand);
  book(receipt(), again.voucher_id);
  // The goods were booked as an expense, not as stock: the receipt receives none of them.
  EXPECT_EQ(lines(), (std::vector<std::string>{"BY-HAND|6422/111|1000.0|-|-"}));
  // Nothing else is missing: no writer adds the value again.
  EXPECT_FALSE(book(purchase("MH2", "MH", {part(books::BookingPart::Value, "156", "331", 1000)})).voucher_id);
}

TEST_F(InvoiceBooking, APostedPurchaseBringsInStockOnlyTheValueTheStockAccountHolds) {
  // Posted line by line: 600 of goods to stock, 400 to office supplies.
  book(purchase(
      "MH1", "MH",
      {part(books::BookingPart::Value, "1561", "331", 600), part(books::BookingPart::Value, "6423", "331", 400),
       part(books::BookingPart::Vat, "1331", "331", 100)}));
  book(purchase(
      "PN1", "PN",
      {part(books::BookingPart::Stock, "156", "331", 400, 1), part(books::BookingPart::Stock, "156", "331", 600, 1)}));
  EXPECT_EQ(rows("SELECT so_tien, so_luong FROM but_toan WHERE tk_no IS NULL ORDER BY id"),
            (std::vector<std::string>{"600.0|2.0"}))
      << "the office supplies do not enter stock";
  // Posted whole to stock, every goods line moves, whatever its amount.
  exec("DELETE FROM chung_tu");
  book(posting());
  book(purchase(
      "PN1", "PN",
      {part(books::BookingPart::Stock, "156", "331", 400, 1), part(books::BookingPart::Stock, "156", "331", 600, 1)}));
  EXPECT_EQ(rows("SELECT so_tien FROM but_toan WHERE tk_no IS NULL ORDER BY id"),
            (std::vector<std::string>{"400.0", "600.0"}));
}

TEST_F(InvoiceBooking, AnInvoiceNoVoucherNamesGetsItsVoucherEvenWithoutLines) {
  const books::BookingWrite empty = book(purchase("MH0", "MH", {}));
  EXPECT_TRUE(empty.voucher_id);
  EXPECT_EQ(value("SELECT COUNT(*) FROM chung_tu"), "1");
  EXPECT_FALSE(book(purchase("MH9", "MH", {})).voucher_id) << "named once, nothing is missing";
}

TEST_F(InvoiceBooking, TheMismatchOfABookingWithItsInvoiceIsSaid) {
  books::BookedParts after;
  after.value_amount = 1000;
  after.vat_amount = 80;
  EXPECT_EQ(books::booking_mismatch(after, "C25T/1", 100, 1100),
            "HĐ C25T/1: thuế GTGT ghi sổ 80 khác 100 trên hóa đơn, tổng ghi sổ 1080 khác 1100 trên hóa đơn");
  after.vat_amount = 100;
  EXPECT_EQ(books::booking_mismatch(after, "C25T/1", 100, 1100), std::nullopt);
  std::vector<std::string> notes(7, "x");
  EXPECT_EQ(books::joined_notes(notes), "x; x; x; x; x; và 2 hóa đơn khác");
}

TEST_F(InvoiceBooking, ThePartnerIsFoundByTaxCodeOrCodeOrAddedOnce) {
  exec(
      "INSERT INTO doi_tuong (mst_cty, ma_dt, ten, mst, loai, active) VALUES"
      " ('0101', 'KH-A', 'Khách A cũ', '0500', 'KH', 0), ('0101', 'KH-A2', 'Khách A', '0500', 'KH', 1),"
      " ('0101', '0600', 'Đặt mã theo MST', NULL, 'KH', 1)");
  auto conn = state->db->acquire();
  ASSERT_OK(conn);
  const auto id_of = [&](const char* ma_dt) {
    return std::stoll(value(std::string("SELECT id FROM doi_tuong WHERE ma_dt = '") + ma_dt + "'"));
  };
  auto found = books::partner_for_invoice(**conn, kMst, " 05 00", "Tên khác", std::nullopt, "KH");
  ASSERT_OK(found);
  EXPECT_EQ(*found, id_of("KH-A2")) << "an active partner of that tax code first";
  auto by_code = books::partner_for_invoice(**conn, kMst, "0600", "Tên khác", std::nullopt, "KH");
  ASSERT_OK(by_code);
  EXPECT_EQ(*by_code, id_of("0600"));
  auto added = books::partner_for_invoice(**conn, kMst, "0700", "Khách mới", std::nullopt, "KH");
  ASSERT_OK(added);
  auto again = books::partner_for_invoice(**conn, kMst, "0700", "Khách mới", std::nullopt, "KH");
  ASSERT_OK(again);
  EXPECT_EQ(*added, *again);
  EXPECT_EQ(value("SELECT ten || '|' || loai FROM doi_tuong WHERE ma_dt = '0700'"), "Khách mới|KH");
  auto blank = books::partner_for_invoice(**conn, kMst, " ", "Khách lẻ", std::nullopt, "KH");
  ASSERT_OK(blank);
  EXPECT_EQ(*blank, std::nullopt) << "a buyer without tax code names no partner";
}

}  // namespace
}  // namespace sokara::testing
