#include "inventory/issue_cost.h"

#include <cstdint>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "books/period_lock.h"
#include "books/stock_reads.h"
#include "books/stock_sums.h"
#include "books/voucher_writer.h"
#include "books/vouchers.h"
#include "core/decimal_text.h"
#include "core/rounding.h"
#include "inventory/goods.h"
#include "inventory/records.h"
#include "invoices/goods_json_reads.h"
#include "item_code/item_code.h"

namespace sokara::inventory {

namespace {

using VoucherRow = books::VoucherDate;

// The quantities sold in the period, by item code of the line's trimmed name, over every sales invoice read once.
Result<std::map<std::string, double>> sold_by_code(db::Connection& conn, const std::string& mst,
                                                   const std::string& tu_ngay, const std::string& den_ngay) {
  auto details =
      invoices::invoices_with_goods_json(conn, mst, "ban_ra", tu_ngay, den_ngay, invoices::DateOrder::NewestFirst);
  if (!details) return details.err();
  std::map<std::string, double> sold;
  for (const invoices::InvoiceGoodsJson& detail : *details) {
    const auto lines = read_stock_goods_lines(detail.detail_json);
    if (!lines) continue;
    for (const goods_lines::DongHangHoa& line : *lines) {
      if (!is_stock_line(line)) continue;
      sold[item_code::sinh_ma_vat_tu(line.ten)] += line.so_luong;
    }
  }
  return sold;
}

// A whole number of đồng, halves to the even neighbour whatever the floating-point environment, written without
// decimals.
std::string whole_dong(double value) { return plain_decimal(round_half_even(value) + 0.0); }

// The voucher read inside the transaction: the company's PKT voucher of that number.
Result<std::optional<VoucherRow>> stored_voucher(db::Connection& conn, const std::string& mst,
                                                 const std::string& so_ct) {
  return books::voucher_of_number(conn, mst, "PKT", so_ct);
}

// Whether the voucher may not be written: its date, or the date a voucher of that number already has (which it
// keeps), lies in a locked period.
Result<bool> voucher_locked(db::Pool& pool, const std::string& mst, const std::string& so_ct, const std::string& ngay) {
  auto locked = books::kiem_tra_ky_khoa_so(pool, mst, ngay);
  if (!locked || *locked) return locked;
  std::optional<VoucherRow> stored;
  {
    auto conn = pool.acquire();
    if (!conn) return conn.err();
    auto row = stored_voucher(**conn, mst, so_ct);
    if (!row) return row.err();
    stored = std::move(*row);
  }
  if (!stored || stored->ngay_ct == ngay) return false;
  return books::kiem_tra_ky_khoa_so(pool, mst, stored->ngay_ct);
}

// Writes the cost-of-goods voucher of `rows` and its lines in one transaction.
Status write_issue_voucher(db::Pool& pool, const std::string& mst, books::NewVoucher voucher,
                           const std::vector<DongGiaVon>& rows) {
  auto conn = pool.acquire();
  if (!conn) return conn.err();
  auto tx = db::Transaction::begin(**conn, db::Transaction::Mode::immediate);
  if (!tx) return tx.err();
  for (const DongGiaVon& row : rows) {
    auto item = books::item_id_of_code(**conn, mst, row.ma_vt);
    if (!item) return item.err();
    books::ButToan line;
    line.tk_no = "632";
    line.tk_co = "156";
    line.so_tien = row.tong_gia_von;
    line.dien_giai = "Giá vốn: " + row.ten_vt + " (SL: " + plain_decimal(row.sl_xuat_trong_ky) +
                     ", ĐG xuất BQ: " + whole_dong(row.don_gia_binh_quan) + ")";
    if (*item) line.vat_tu_id = **item;
    line.so_luong = row.sl_xuat_trong_ky;
    line.don_gia = row.don_gia_binh_quan;
    voucher.but_toan.push_back(std::move(line));
  }
  auto stored = stored_voucher(**conn, mst, voucher.so_ct);
  if (!stored) return stored.err();
  if (*stored) {
    // A voucher of this number keeps its date; its description, total and lines become this call's.
    voucher.ngay_ct = (*stored)->ngay_ct;
    auto done = books::rewrite_voucher(**conn, (*stored)->id, voucher);
    if (!done) return done.err();
  } else {
    auto id =
        books::insert_voucher_header(**conn, voucher, books::voucher_total(voucher), books::DuplicateNumber::Fail);
    if (!id) return id.err();
    if (!*id) return Err::database("Không ghi được chứng từ " + voucher.so_ct);
    if (auto st = books::insert_voucher_lines(**conn, mst, **id, voucher.but_toan); !st) return st.err();
  }
  return tx->commit();
}

}  // namespace

Result<records::ApiReply<std::vector<DongGiaVon>>> ke_toan_tinh_gia_xuat_kho_binh_quan(db::Pool& pool,
                                                                                       const std::string& mst,
                                                                                       const std::string& tu_ngay,
                                                                                       const std::string& den_ngay,
                                                                                       bool tu_dong_sinh_chung_tu) {
  std::vector<DongGiaVon> rows;
  double total = 0;
  {
    auto conn = pool.acquire();
    if (!conn) return conn.err();
    auto items = books::active_stock_items(**conn, mst);
    if (!items) return items.err();
    auto sold = sold_by_code(**conn, mst, tu_ngay, den_ngay);
    if (!sold) return sold.err();

    for (const books::StockItem& item : *items) {
      const auto found = sold->find(item.ma_vt);
      if (found == sold->end() || !(found->second > 0)) continue;
      auto opening = books::opening_stock(**conn, mst, item.id, tu_ngay);
      if (!opening) return opening.err();
      auto received = books::period_movement(**conn, mst, item.id, "PN", tu_ngay, den_ngay);
      if (!received) return received.err();
      const double quantity = opening->so_luong + received->so_luong;
      DongGiaVon row;
      row.ma_vt = item.ma_vt;
      row.ten_vt = item.ten;
      row.dvt = item.dvt;
      row.sl_xuat_trong_ky = found->second;
      row.don_gia_binh_quan = quantity > 0 ? (opening->so_tien + received->so_tien) / quantity : 0;
      // Booked in whole đồng: the fraction stays in the stock's value, which the next period's average takes in.
      row.tong_gia_von = round_half_even(row.sl_xuat_trong_ky * row.don_gia_binh_quan);
      total += row.tong_gia_von;
      rows.push_back(std::move(row));
    }
  }
  if (!tu_dong_sinh_chung_tu || !(total > 0)) return records::api_ok_record(rows);

  books::NewVoucher voucher;
  voucher.mst_cty = mst;
  voucher.so_ct = "GV";
  for (const char c : den_ngay) {
    if (c != '-') voucher.so_ct.push_back(c);
  }
  voucher.ngay_ct = den_ngay;
  voucher.loai_ct = "PKT";
  voucher.dien_giai = "Giá vốn hàng bán kỳ từ " + tu_ngay + " đến " + den_ngay;
  voucher.nguon = "tinh_gia_von";
  voucher.tong_tien = total;

  auto locked = voucher_locked(pool, mst, voucher.so_ct, den_ngay);
  if (!locked) return locked.err();
  if (*locked) return records::ApiReply<std::vector<DongGiaVon>>::failure(books::kSaveLockedText);
  // The voucher writer reads the locks again under the write lock: a lock set meanwhile refuses it the same way.
  if (auto st = write_issue_voucher(pool, mst, voucher, rows); !st) {
    if (st.kind() == ErrorKind::Locked)
      return records::ApiReply<std::vector<DongGiaVon>>::failure(books::kSaveLockedText);
    return st.err();
  }
  for (DongGiaVon& row : rows) row.so_chung_tu_tao = voucher.so_ct;
  return records::api_ok_record(rows);
}

}  // namespace sokara::inventory
