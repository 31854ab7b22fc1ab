// Records of the stock commands, declared once: the stock card, the sales beyond stock on hand and the
// weighted-average issue cost, written in declaration order. The member initialisers are the values a stored value
// that cannot be read takes.
#pragma once

#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "books/stock_reads.h"
#include "records/fields.h"

namespace sokara::inventory {

using records::field;

// The unit of an item or goods line that names none.
inline constexpr const char* kDefaultUnit = books::kDefaultItemUnit;

// One movement of a stock card: a line of a PN voucher is a receipt, a line of any other voucher an issue.
struct DongTheKho {
  std::string ngay_ct;
  std::string so_ct;
  std::string loai_ct;
  std::string dien_giai;  // the line's, else the voucher's
  double don_gia = 0;
  double nhap_sl = 0;
  double nhap_tien = 0;
  double xuat_sl = 0;
  double xuat_tien = 0;
  double ton_sl = 0;    // running quantity after the movement, never below 0
  double ton_tien = 0;  // running value after the movement, never below 0
  static constexpr const char* kRecordName = "DongTheKho";
  static auto fields() {
    using D = DongTheKho;
    return std::make_tuple(field("ngay_ct", &D::ngay_ct), field("so_ct", &D::so_ct), field("loai_ct", &D::loai_ct),
                           field("dien_giai", &D::dien_giai), field("don_gia", &D::don_gia),
                           field("nhap_sl", &D::nhap_sl), field("nhap_tien", &D::nhap_tien),
                           field("xuat_sl", &D::xuat_sl), field("xuat_tien", &D::xuat_tien),
                           field("ton_sl", &D::ton_sl), field("ton_tien", &D::ton_tien));
  }
};

// The stock card of one item for a period.
struct TheKho {
  std::string ma_vt;
  std::string ten_vt;
  std::string dvt = kDefaultUnit;
  std::string tk_kho = "156";
  std::string pp_gia_von = "binh_quan_cuoi_ky";
  std::string tu_ngay;
  std::string den_ngay;
  double ton_dau_sl = 0;
  double ton_dau_tien = 0;
  std::vector<DongTheKho> dong_the_kho;
  double tong_nhap_sl = 0;
  double tong_nhap_tien = 0;
  double tong_xuat_sl = 0;
  double tong_xuat_tien = 0;
  double ton_cuoi_sl = 0;
  double ton_cuoi_tien = 0;
  static constexpr const char* kRecordName = "TheKho";
  static auto fields() {
    using T = TheKho;
    return std::make_tuple(field("ma_vt", &T::ma_vt), field("ten_vt", &T::ten_vt), field("dvt", &T::dvt),
                           field("tk_kho", &T::tk_kho), field("pp_gia_von", &T::pp_gia_von),
                           field("tu_ngay", &T::tu_ngay), field("den_ngay", &T::den_ngay),
                           field("ton_dau_sl", &T::ton_dau_sl), field("ton_dau_tien", &T::ton_dau_tien),
                           field("dong_the_kho", &T::dong_the_kho), field("tong_nhap_sl", &T::tong_nhap_sl),
                           field("tong_nhap_tien", &T::tong_nhap_tien), field("tong_xuat_sl", &T::tong_xuat_sl),
                           field("tong_xuat_tien", &T::tong_xuat_tien), field("ton_cuoi_sl", &T::ton_cuoi_sl),
                           field("ton_cuoi_tien", &T::ton_cuoi_tien));
  }
};

// One sales-invoice line whose quantity exceeds the stock on hand at the invoice date.
struct DongXuatAmKho {
  std::string ma_vt;
  std::string ten_hang;
  std::string dvt;
  std::string ngay_xuat;
  std::string so_hd_ban;
  std::string ky_hieu_hd;
  double sl_xuat = 0;
  double sl_ton_hien_co = 0;  // the stock the sale may draw on, 0 when none
  double sl_thieu_hut = 0;
  std::string khuyen_nghi;
  static constexpr const char* kRecordName = "DongXuatAmKho";
  static auto fields() {
    using D = DongXuatAmKho;
    return std::make_tuple(field("ma_vt", &D::ma_vt), field("ten_hang", &D::ten_hang), field("dvt", &D::dvt),
                           field("ngay_xuat", &D::ngay_xuat), field("so_hd_ban", &D::so_hd_ban),
                           field("ky_hieu_hd", &D::ky_hieu_hd), field("sl_xuat", &D::sl_xuat),
                           field("sl_ton_hien_co", &D::sl_ton_hien_co), field("sl_thieu_hut", &D::sl_thieu_hut),
                           field("khuyen_nghi", &D::khuyen_nghi));
  }
};

// The weighted-average issue cost of one item sold in a period: the quantity issued from stock, its unit cost and
// their value.
struct DongGiaVon {
  std::string ma_vt;
  std::string ten_vt;
  std::string dvt = kDefaultUnit;
  double sl_xuat_trong_ky = 0;
  double don_gia_binh_quan = 0;
  double tong_gia_von = 0;
  std::optional<std::string> so_chung_tu_tao;  // the cost-of-goods voucher written by this call
  static constexpr const char* kRecordName = "DongGiaVon";
  static auto fields() {
    using D = DongGiaVon;
    return std::make_tuple(field("ma_vt", &D::ma_vt), field("ten_vt", &D::ten_vt), field("dvt", &D::dvt),
                           field("sl_xuat_trong_ky", &D::sl_xuat_trong_ky),
                           field("don_gia_binh_quan", &D::don_gia_binh_quan), field("tong_gia_von", &D::tong_gia_von),
                           field("so_chung_tu_tao", &D::so_chung_tu_tao));
  }
};

// `ke_toan_sync_kho_tu_hoa_don_mua`: what one stock sync wrote.
struct StockReceiptSync {
  int64_t created_receipts = 0;
  std::string message;
  // Item codes the run added to the catalogue (an item line of a code already there, or met twice, adds none).
  int64_t new_item_codes = 0;
  int64_t synced_invoices = 0;
  int64_t synced_items = 0;
  static constexpr const char* kRecordName = "StockReceiptSync";
  static constexpr bool kSortedKeys = true;
  static auto fields() {
    using S = StockReceiptSync;
    return std::make_tuple(field("created_receipts", &S::created_receipts), field("message", &S::message),
                           field("new_item_codes", &S::new_item_codes), field("synced_invoices", &S::synced_invoices),
                           field("synced_items", &S::synced_items));
  }
};

}  // namespace sokara::inventory
