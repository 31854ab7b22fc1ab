// The items and vouchers as the stock features of src/inventory read them, on a connection they hold (their own
// transaction included): a company's active items, one item by code, an item's journal movements in a window, and
// the stock vouchers found by number or by their invoice (stock on hand is books/item_stock.h's). Rows are read
// tolerantly (a stored value of the wrong kind leaves its field's default) unless a function says otherwise; only
// the statement itself fails, with the database's text.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "core/result.h"
#include "db/sqlite.h"
#include "records/fields.h"

namespace sokara::books {

// The unit of an item that names none.
inline constexpr const char* kDefaultItemUnit = "Cái";

// An active item of the company.
struct StockItem {
  int64_t id = 0;
  std::string ma_vt;
  std::string ten;
  std::string dvt = kDefaultItemUnit;
  static auto fields() {
    return std::make_tuple(records::field("id", &StockItem::id), records::field("ma_vt", &StockItem::ma_vt),
                           records::field("ten", &StockItem::ten), records::field("dvt", &StockItem::dvt));
  }
};

// The company's active items by code.
Result<std::vector<StockItem>> active_stock_items(db::Connection& conn, std::string_view mst);

// The id of the company's item `ma_vt`, active or not; none when there is no such item. Read strictly.
Result<std::optional<int64_t>> item_id_of_code(db::Connection& conn, std::string_view mst, std::string_view ma_vt);

// One item as its stock card heads it.
struct StockCardItem {
  int64_t id = 0;
  std::string ten;
  std::string dvt = kDefaultItemUnit;
  std::string tk_kho = "156";
  std::string pp_gia_von = "binh_quan_cuoi_ky";
  static auto fields() {
    using I = StockCardItem;
    return std::make_tuple(records::field("id", &I::id), records::field("ten", &I::ten), records::field("dvt", &I::dvt),
                           records::field("tk_kho", &I::tk_kho), records::field("pp_gia_von", &I::pp_gia_von));
  }
};

// The company's item `ma_vt`, active or not; none when there is no such item.
Result<std::optional<StockCardItem>> stock_card_item(db::Connection& conn, std::string_view mst,
                                                     std::string_view ma_vt);

// One journal line of an item with its voucher.
struct StockMovement {
  std::string ngay_ct;
  std::string so_ct;
  std::string loai_ct;
  std::string dien_giai;  // the line's, else the voucher's, else ""
  double so_luong = 0;
  double don_gia = 0;
  double so_tien = 0;
  static auto fields() {
    using M = StockMovement;
    return std::make_tuple(records::field("ngay_ct", &M::ngay_ct), records::field("so_ct", &M::so_ct),
                           records::field("loai_ct", &M::loai_ct), records::field("dien_giai", &M::dien_giai),
                           records::field("so_luong", &M::so_luong), records::field("don_gia", &M::don_gia),
                           records::field("so_tien", &M::so_tien));
  }
};

// The company's lines of item `vat_tu_id` in vouchers dated from `tu` to `den` (both included, text comparison),
// every voucher kind, by date, voucher and line.
Result<std::vector<StockMovement>> item_movements(db::Connection& conn, std::string_view mst, int64_t vat_tu_id,
                                                  std::string_view tu, std::string_view den);

// A voucher's id and date.
struct VoucherDate {
  int64_t id = 0;
  std::string ngay_ct;
  static auto fields() {
    return std::make_tuple(records::field("id", &VoucherDate::id), records::field("ngay_ct", &VoucherDate::ngay_ct));
  }
};

// The company's voucher of kind `loai_ct` and number `so_ct`; none when there is none.
Result<std::optional<VoucherDate>> voucher_of_number(db::Connection& conn, std::string_view mst,
                                                     std::string_view loai_ct, std::string_view so_ct);

// A voucher made from an invoice.
struct InvoiceVoucher {
  int64_t id = 0;
  std::string ngay_ct;
  int64_t hoa_don_id = 0;
  static auto fields() {
    return std::make_tuple(records::field("id", &InvoiceVoucher::id),
                           records::field("ngay_ct", &InvoiceVoucher::ngay_ct),
                           records::field("hoa_don_id", &InvoiceVoucher::hoa_don_id));
  }
};

// The company's vouchers of kind `loai_ct` written by `nguon` and linked to an invoice that no reversal meets (a
// reversed one is settled: what stands of the invoice is in the voucher that booked it again), oldest first.
Result<std::vector<InvoiceVoucher>> invoice_vouchers(db::Connection& conn, std::string_view mst,
                                                     std::string_view loai_ct, std::string_view nguon);

// One item line of a receipt made from an invoice: its item's code, quantity, unit price and value.
struct ReceivedGoods {
  std::string ma_vt;
  double so_luong = 0;
  double don_gia = 0;
  double so_tien = 0;
};

// The goods the company's receipts (vouchers of kind "PN") linked to an invoice brought into stock, by invoice: every
// invoice that has such a receipt standing (neither a reversal nor met by one), with its receipts' item lines in
// voucher and line order (none when its receipt moves nothing). Values that are not numbers read as 0, a code that is
// not text as "".
Result<std::map<int64_t, std::vector<ReceivedGoods>>> received_goods_by_invoice(db::Connection& conn,
                                                                                std::string_view mst);

// A voucher with its number, date and description.
struct NumberedVoucher {
  int64_t id = 0;
  std::string so_ct;
  std::string ngay_ct;
  std::string dien_giai;
  static auto fields() {
    using records::field;
    using V = NumberedVoucher;
    return std::make_tuple(field("id", &V::id), field("so_ct", &V::so_ct), field("ngay_ct", &V::ngay_ct),
                           field("dien_giai", &V::dien_giai));
  }
};

// The company's vouchers of kind `loai_ct` written by `nguon` dated `ngay` or later, by date and id. Texts that are
// not text read as "".
Result<std::vector<NumberedVoucher>> vouchers_of_source_from(db::Connection& conn, std::string_view mst,
                                                             std::string_view loai_ct, std::string_view nguon,
                                                             std::string_view ngay);

// One line of a voucher that moves an item, with the invoice of its voucher (0 when none).
struct ItemLine {
  int64_t hoa_don_id = 0;
  int64_t vat_tu_id = 0;
  std::string tk_no;
  std::string tk_co;
  double so_luong = 0;
  double so_tien = 0;
  static auto fields() {
    using records::field;
    using L = ItemLine;
    return std::make_tuple(field("hoa_don_id", &L::hoa_don_id), field("vat_tu_id", &L::vat_tu_id),
                           field("tk_no", &L::tk_no), field("tk_co", &L::tk_co), field("so_luong", &L::so_luong),
                           field("so_tien", &L::so_tien));
  }
};

// The item lines of the company's voucher `id`, in line order. Values that are not numbers read as 0.
Result<std::vector<ItemLine>> voucher_item_lines(db::Connection& conn, std::string_view mst, int64_t id);

// Those of the invoices `ids` of the company that a voucher of kind `loai_ct` (any kind: "") and source `nguon` is
// linked to.
Result<std::set<int64_t>> invoices_with_voucher_of(db::Connection& conn, std::string_view mst,
                                                   const std::vector<int64_t>& ids, std::string_view loai_ct,
                                                   std::string_view nguon);

// The item lines of the company's vouchers of source `nguon` that meet no voucher by its id and are numbered after
// `so_ct` ("{so_ct}-..."), in voucher and line order: what reversals gave back of a period's voucher, or booked of it
// again (invoice_reversal.h kCostOfGoodsSource).
Result<std::vector<ItemLine>> item_lines_numbered_after(db::Connection& conn, std::string_view mst,
                                                        std::string_view nguon, std::string_view so_ct);

}  // namespace sokara::books
