// Records of the banking commands, declared once: the argument record the reader checks calls against, the invoice row
// the reports read, and the result records the commands answer with (written in declaration order).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "core/json.h"
#include "invoices/party_reads.h"
#include "records/fields.h"

namespace sokara::banking {

using records::date;
using records::field;

struct ImportSaoKeInput {
  std::string mst;
  std::string ngan_hang;
  std::string so_tai_khoan;
  std::string chu_tai_khoan;
  std::string csv_content;
  static constexpr const char* kRecordName = "ImportSaoKeInput";
  static auto fields() {
    return std::make_tuple(field("mst", &ImportSaoKeInput::mst, records::tax_code()),
                           field("ngan_hang", &ImportSaoKeInput::ngan_hang, records::name_text()),
                           field("so_tai_khoan", &ImportSaoKeInput::so_tai_khoan, records::number_text()),
                           field("chu_tai_khoan", &ImportSaoKeInput::chu_tai_khoan, records::name_text()),
                           field("csv_content", &ImportSaoKeInput::csv_content, records::bulk_text()));
  }
};

// What a statement import answers: how many transactions it stored, how many it left out as already stored, and the
// sentence that says so. Written as a free object, keys in ascending byte order.
struct StatementImportResult {
  int32_t imported = 0;
  std::string message;
  int32_t skipped = 0;
  static constexpr const char* kRecordName = "StatementImportResult";
  static constexpr bool kSortedKeys = true;
  static auto fields() {
    return std::make_tuple(field("imported", &StatementImportResult::imported),
                           field("message", &StatementImportResult::message),
                           field("skipped", &StatementImportResult::skipped));
  }
};

// One bank transaction as stored in `giao_dich_ngan_hang`: the list's answer, read column by column. The member
// initialisers are the values a stored value of the wrong kind reads as.
struct GiaoDichNganHang {
  int64_t id = 0;
  std::string ngan_hang;
  std::string so_tai_khoan;
  std::string chu_tai_khoan;
  std::optional<std::string> ngay_gd;
  std::optional<std::string> so_chung_tu;
  std::optional<std::string> dien_giai;
  double phat_sinh_no = 0;  // money paid out of the account
  double phat_sinh_co = 0;  // money received
  double so_du = 0;
  std::optional<std::string> doi_tac;
  std::string trang_thai_doi_soat = "chua_khop";
  std::optional<int64_t> hoa_don_id;
  std::optional<int64_t> chung_tu_id;
  static constexpr const char* kRecordName = "GiaoDichNganHang";
  static auto fields() {
    using G = GiaoDichNganHang;
    return std::make_tuple(field("id", &G::id), field("ngan_hang", &G::ngan_hang),
                           field("so_tai_khoan", &G::so_tai_khoan), field("chu_tai_khoan", &G::chu_tai_khoan),
                           field("ngay_gd", &G::ngay_gd), field("so_chung_tu", &G::so_chung_tu),
                           field("dien_giai", &G::dien_giai), field("phat_sinh_no", &G::phat_sinh_no),
                           field("phat_sinh_co", &G::phat_sinh_co), field("so_du", &G::so_du),
                           field("doi_tac", &G::doi_tac), field("trang_thai_doi_soat", &G::trang_thai_doi_soat),
                           field("hoa_don_id", &G::hoa_don_id), field("chung_tu_id", &G::chung_tu_id));
  }
};

// The invoice a bank transaction most likely pays or collects.
struct HoaDonKhop {
  int64_t id = 0;
  std::string chieu;
  std::string so_hd;
  std::string ky_hieu_hd;
  std::string ngay_hd;
  std::string mst_doi_tac;  // the buyer's tax code on a sales invoice, the seller's on a purchase invoice
  std::string ten_doi_tac;
  double tong_tien = 0;
  double lech_tien = 0;  // |tong_tien - the transaction's amount|
  bool tren_20_trieu = false;
  static constexpr const char* kRecordName = "HoaDonKhop";
  static auto fields() {
    using H = HoaDonKhop;
    return std::make_tuple(field("id", &H::id), field("chieu", &H::chieu), field("so_hd", &H::so_hd),
                           field("ky_hieu_hd", &H::ky_hieu_hd), field("ngay_hd", &H::ngay_hd),
                           field("mst_doi_tac", &H::mst_doi_tac, records::tax_code()),
                           field("ten_doi_tac", &H::ten_doi_tac), field("tong_tien", &H::tong_tien),
                           field("lech_tien", &H::lech_tien), field("tren_20_trieu", &H::tren_20_trieu));
  }
};

// The reconciliation suggestion for one unreconciled bank transaction.
struct DoiSoatGoiY {
  int64_t gd_id = 0;
  std::string ngay_gd;
  double so_tien = 0;
  std::string loai_gd;  // "thu_tien" or "chi_tien"
  std::string dien_giai;
  bool da_khop = false;
  std::optional<HoaDonKhop> hoa_don_khop;
  std::optional<std::string> goi_y_dinh_khoan;
  static constexpr const char* kRecordName = "DoiSoatGoiY";
  static auto fields() {
    using D = DoiSoatGoiY;
    return std::make_tuple(field("gd_id", &D::gd_id), field("ngay_gd", &D::ngay_gd), field("so_tien", &D::so_tien),
                           field("loai_gd", &D::loai_gd), field("dien_giai", &D::dien_giai),
                           field("da_khop", &D::da_khop), field("hoa_don_khop", &D::hoa_don_khop),
                           field("goi_y_dinh_khoan", &D::goi_y_dinh_khoan));
  }
};

// One purchase invoice of 20,000,000 VND or more, and whether a bank payment for it was found.
struct KiemTraHoaDon20Tr {
  int64_t hoa_don_id = 0;
  std::string so_hd;
  std::string ky_hieu_hd;
  std::string ngay_hd;
  std::string mst_nguoi_ban;
  std::string ten_nguoi_ban;
  double tong_tien = 0;
  bool da_thanh_toan_qua_nh = false;
  std::string ghi_chu_luat;
  static constexpr const char* kRecordName = "KiemTraHoaDon20Tr";
  static auto fields() {
    using K = KiemTraHoaDon20Tr;
    return std::make_tuple(
        field("hoa_don_id", &K::hoa_don_id), field("so_hd", &K::so_hd), field("ky_hieu_hd", &K::ky_hieu_hd),
        field("ngay_hd", &K::ngay_hd), field("mst_nguoi_ban", &K::mst_nguoi_ban, records::tax_code()),
        field("ten_nguoi_ban", &K::ten_nguoi_ban), field("tong_tien", &K::tong_tien),
        field("da_thanh_toan_qua_nh", &K::da_thanh_toan_qua_nh), field("ghi_chu_luat", &K::ghi_chu_luat));
  }
};

// An invoice as the reconciliation and the debt reports read it, through the invoice register.
using ReconciliationInvoice = invoices::InvoiceWithParties;

// One line of the debt ageing: an open invoice, or another debt of a partner, with what is left of it and how old it
// is at the cut-off date; or what a partner paid ahead of its debts, not aged.
struct DongTuoiNo {
  std::optional<int64_t> doi_tuong_id;  // the report does not look partners up: always none
  std::string ma_dt;                    // the other party's tax code, as `mst`
  std::string ten_dt;
  std::string mst;
  std::string so_hd;
  std::string ngay_hd;
  double tong_tien = 0;
  double da_thanh_toan = 0;
  double con_lai = 0;
  int64_t so_ngay_qua_han = 0;
  std::string nhom_tuoi_no;  // "0-30 ngày", "31-60 ngày", "61-90 ngày", ">90 ngày"; "Trả trước" for what was paid ahead
  static constexpr const char* kRecordName = "DongTuoiNo";
  static auto fields() {
    using D = DongTuoiNo;
    return std::make_tuple(field("doi_tuong_id", &D::doi_tuong_id), field("ma_dt", &D::ma_dt),
                           field("ten_dt", &D::ten_dt), field("mst", &D::mst, records::tax_code()),
                           field("so_hd", &D::so_hd), field("ngay_hd", &D::ngay_hd), field("tong_tien", &D::tong_tien),
                           field("da_thanh_toan", &D::da_thanh_toan), field("con_lai", &D::con_lai),
                           field("so_ngay_qua_han", &D::so_ngay_qua_han), field("nhom_tuoi_no", &D::nhom_tuoi_no));
  }
};

// The debt ageing of one account: the open invoices and other debts, oldest first, then what partners paid ahead;
// the total of every line and the totals of the four age groups.
struct BaoCaoTuoiNo {
  std::string tai_khoan;
  double tong_cong_no = 0;
  double trong_han_0_30 = 0;
  double qua_han_31_60 = 0;
  double qua_han_61_90 = 0;
  double qua_han_tren_90 = 0;
  std::vector<DongTuoiNo> chi_tiet;
  static constexpr const char* kRecordName = "BaoCaoTuoiNo";
  static auto fields() {
    using B = BaoCaoTuoiNo;
    return std::make_tuple(field("tai_khoan", &B::tai_khoan), field("tong_cong_no", &B::tong_cong_no),
                           field("trong_han_0_30", &B::trong_han_0_30), field("qua_han_31_60", &B::qua_han_31_60),
                           field("qua_han_61_90", &B::qua_han_61_90), field("qua_han_tren_90", &B::qua_han_tren_90),
                           field("chi_tiet", &B::chi_tiet));
  }
};

// One invoice (or other debt) of a debt confirmation letter: written as a free object, keys in ascending byte order.
struct DebtLetterInvoice {
  double con_lai = 0;  // what is still to pay, never below 0
  double da_thanh_toan = 0;
  std::string ky_hieu_hd;
  std::string ngay_hd;
  std::string so_hd;
  double tong_tien = 0;
  static constexpr const char* kRecordName = "DebtLetterInvoice";
  static constexpr bool kSortedKeys = true;
  static auto fields() {
    using D = DebtLetterInvoice;
    return std::make_tuple(field("con_lai", &D::con_lai), field("da_thanh_toan", &D::da_thanh_toan),
                           field("ky_hieu_hd", &D::ky_hieu_hd), field("ngay_hd", &D::ngay_hd),
                           field("so_hd", &D::so_hd), field("tong_tien", &D::tong_tien));
  }
};

// The data of a debt confirmation letter between the company (party A) and one partner (party B) at a cut-off date.
struct ThuXacNhanCongNo {
  std::string tieu_de;
  std::string ben_a_ten;
  std::string ben_a_mst;
  std::string ben_a_dia_chi;
  std::string ben_b_ten;
  std::string ben_b_mst;
  std::string ben_b_dia_chi;
  std::string tai_khoan;
  std::string ngay_chot;
  double so_du_dau_ky = 0;
  double tong_phat_sinh_tang = 0;
  double tong_phat_sinh_giam = 0;
  double so_du_cuoi_ky = 0;  // the partner's balance on the account; below 0 on the other side
  std::string so_du_bang_chu;
  std::vector<DebtLetterInvoice> hoa_don_chi_tiet;
  std::string can_cu_phap_ly;
  static constexpr const char* kRecordName = "ThuXacNhanCongNo";
  static auto fields() {
    using T = ThuXacNhanCongNo;
    return std::make_tuple(
        field("tieu_de", &T::tieu_de), field("ben_a_ten", &T::ben_a_ten),
        field("ben_a_mst", &T::ben_a_mst, records::tax_code()), field("ben_a_dia_chi", &T::ben_a_dia_chi),
        field("ben_b_ten", &T::ben_b_ten), field("ben_b_mst", &T::ben_b_mst, records::tax_code()),
        field("ben_b_dia_chi", &T::ben_b_dia_chi), field("tai_khoan", &T::tai_khoan), field("ngay_chot", &T::ngay_chot),
        field("so_du_dau_ky", &T::so_du_dau_ky), field("tong_phat_sinh_tang", &T::tong_phat_sinh_tang),
        field("tong_phat_sinh_giam", &T::tong_phat_sinh_giam), field("so_du_cuoi_ky", &T::so_du_cuoi_ky),
        field("so_du_bang_chu", &T::so_du_bang_chu), field("hoa_don_chi_tiet", &T::hoa_don_chi_tiet),
        field("can_cu_phap_ly", &T::can_cu_phap_ly));
  }
};

}  // namespace sokara::banking
