// Records of the books, declared once: argument records the reader checks calls against, and the rows the books
// read back (companies, accounts, partners, items, voucher headers and journal lines), shared with the reports.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "core/json.h"
#include "records/fields.h"

namespace sokara::books {

using records::field;

// One company as the front end lists it; `mat_khau_ma_hoa` is the stored cipher text, never the clear password.
struct CauHinhCongTy {
  std::optional<int64_t> id;
  std::string ten_cty;
  std::string mst;
  std::string mat_khau_ma_hoa;
  std::optional<std::string> thu_muc_luu;
  bool active = false;
  std::optional<std::string> created_at;
  std::string che_do_ke_toan;  // the accounting regime the company keeps its books under (standard_chart.h)
  static constexpr const char* kRecordName = "CauHinhCongTy";
  static auto fields() {
    return std::make_tuple(field("id", &CauHinhCongTy::id), field("ten_cty", &CauHinhCongTy::ten_cty),
                           field("mst", &CauHinhCongTy::mst, records::tax_code()),
                           field("mat_khau_ma_hoa", &CauHinhCongTy::mat_khau_ma_hoa),
                           field("thu_muc_luu", &CauHinhCongTy::thu_muc_luu), field("active", &CauHinhCongTy::active),
                           field("created_at", &CauHinhCongTy::created_at, records::datetime()),
                           field("che_do_ke_toan", &CauHinhCongTy::che_do_ke_toan));
  }
};

// The rows deleted with a company, by table (and its portal session files), as `xoa_cau_hinh` reports them.
struct DeletedRows {
  int64_t but_toan = 0;
  int64_t cau_hinh = 0;
  int64_t chi_tiet_phieu_kho = 0;
  int64_t chung_tu = 0;
  int64_t danh_muc_tai_khoan = 0;
  int64_t doi_tuong = 0;
  int64_t gdt_session_files = 0;
  int64_t giao_dich_ngan_hang = 0;
  int64_t hoa_don = 0;
  int64_t hoa_don_detail = 0;
  int64_t ky_khoa_so = 0;
  int64_t lich_su_tai = 0;
  int64_t phieu_kho = 0;
  int64_t sync_state = 0;
  int64_t tscd = 0;
  int64_t vat_tu = 0;
  static constexpr const char* kRecordName = "DeletedRows";
  static constexpr bool kSortedKeys = true;
  static auto fields() {
    using D = DeletedRows;
    return std::make_tuple(field("but_toan", &D::but_toan), field("cau_hinh", &D::cau_hinh),
                           field("chi_tiet_phieu_kho", &D::chi_tiet_phieu_kho), field("chung_tu", &D::chung_tu),
                           field("danh_muc_tai_khoan", &D::danh_muc_tai_khoan), field("doi_tuong", &D::doi_tuong),
                           field("gdt_session_files", &D::gdt_session_files),
                           field("giao_dich_ngan_hang", &D::giao_dich_ngan_hang), field("hoa_don", &D::hoa_don),
                           field("hoa_don_detail", &D::hoa_don_detail), field("ky_khoa_so", &D::ky_khoa_so),
                           field("lich_su_tai", &D::lich_su_tai), field("phieu_kho", &D::phieu_kho),
                           field("sync_state", &D::sync_state), field("tscd", &D::tscd), field("vat_tu", &D::vat_tu));
  }
};

// What `xoa_cau_hinh` answers: the counts and the company's tax code.
struct CompanyDeletion {
  DeletedRows deleted;
  std::string mst;
  static constexpr const char* kRecordName = "CompanyDeletion";
  static constexpr bool kSortedKeys = true;
  static auto fields() {
    return std::make_tuple(field("deleted", &CompanyDeletion::deleted),
                           field("mst", &CompanyDeletion::mst, records::tax_code()));
  }
};

// One account of a company's chart; `active` is the integer 1 or 0.
struct TaiKhoan {
  int64_t id = 0;
  std::string so_tk;
  std::string ten_tk;
  int64_t cap = 0;
  std::optional<std::string> tk_cha;
  std::string loai_tk;
  std::string che_do;
  int64_t active = 0;
  static constexpr const char* kRecordName = "TaiKhoan";
  static auto fields() {
    return std::make_tuple(field("id", &TaiKhoan::id), field("so_tk", &TaiKhoan::so_tk),
                           field("ten_tk", &TaiKhoan::ten_tk), field("cap", &TaiKhoan::cap),
                           field("tk_cha", &TaiKhoan::tk_cha), field("loai_tk", &TaiKhoan::loai_tk),
                           field("che_do", &TaiKhoan::che_do), field("active", &TaiKhoan::active));
  }
};

// One partner (customer, supplier or other counterparty); `mst` is the partner's own tax code.
struct DoiTuong {
  int64_t id = 0;
  std::string ma_dt;
  std::string ten;
  std::optional<std::string> mst;
  std::optional<std::string> dia_chi;
  std::string loai;
  std::optional<std::string> dien_thoai;
  int64_t active = 0;
  static constexpr const char* kRecordName = "DoiTuong";
  static auto fields() {
    return std::make_tuple(field("id", &DoiTuong::id), field("ma_dt", &DoiTuong::ma_dt), field("ten", &DoiTuong::ten),
                           field("mst", &DoiTuong::mst, records::tax_code()), field("dia_chi", &DoiTuong::dia_chi),
                           field("loai", &DoiTuong::loai), field("dien_thoai", &DoiTuong::dien_thoai),
                           field("active", &DoiTuong::active));
  }
};

// One stock item with the quantity and cost on hand as stored in its row.
struct VatTuHangHoa {
  int64_t id = 0;
  std::string ma_vt;
  std::string ten;
  std::optional<std::string> dvt;
  std::optional<std::string> tk_kho;
  std::string pp_gia_von;
  double so_luong_ton = 0;
  double gia_von_ton = 0;
  int64_t active = 0;
  static constexpr const char* kRecordName = "VatTuHangHoa";
  static auto fields() {
    return std::make_tuple(field("id", &VatTuHangHoa::id), field("ma_vt", &VatTuHangHoa::ma_vt),
                           field("ten", &VatTuHangHoa::ten), field("dvt", &VatTuHangHoa::dvt),
                           field("tk_kho", &VatTuHangHoa::tk_kho), field("pp_gia_von", &VatTuHangHoa::pp_gia_von),
                           field("so_luong_ton", &VatTuHangHoa::so_luong_ton),
                           field("gia_von_ton", &VatTuHangHoa::gia_von_ton), field("active", &VatTuHangHoa::active));
  }
};

// One voucher header as read back. `khoa` is written 0 by every writer; period locks live in `ky_khoa_so`.
struct ChungTu {
  int64_t id = 0;
  std::string so_ct;
  std::string ngay_ct;
  std::string loai_ct;
  std::optional<std::string> dien_giai;
  std::string nguon;
  std::optional<int64_t> hoa_don_id;
  double tong_tien = 0;
  int64_t khoa = 0;
  static constexpr const char* kRecordName = "ChungTu";
  static auto fields() {
    return std::make_tuple(field("id", &ChungTu::id), field("so_ct", &ChungTu::so_ct),
                           field("ngay_ct", &ChungTu::ngay_ct), field("loai_ct", &ChungTu::loai_ct),
                           field("dien_giai", &ChungTu::dien_giai), field("nguon", &ChungTu::nguon),
                           field("hoa_don_id", &ChungTu::hoa_don_id), field("tong_tien", &ChungTu::tong_tien),
                           field("khoa", &ChungTu::khoa));
  }
};

struct TaiKhoanInput {
  std::string mst;
  std::string so_tk;
  std::string ten_tk;
  std::optional<int64_t> cap;
  std::optional<std::string> tk_cha;
  std::optional<std::string> loai_tk;
  std::optional<std::string> che_do;
  static constexpr const char* kRecordName = "TaiKhoanInput";
  static auto fields() {
    return std::make_tuple(field("mst", &TaiKhoanInput::mst, records::tax_code()),
                           field("so_tk", &TaiKhoanInput::so_tk, records::number_text()),
                           field("ten_tk", &TaiKhoanInput::ten_tk, records::name_text()),
                           field("cap", &TaiKhoanInput::cap),
                           field("tk_cha", &TaiKhoanInput::tk_cha, records::number_text()),
                           field("loai_tk", &TaiKhoanInput::loai_tk, records::code_text()),
                           field("che_do", &TaiKhoanInput::che_do, records::code_text()));
  }
};

struct DoiTuongInput {
  std::string mst_cty;
  std::string ma_dt;
  std::string ten;
  std::optional<std::string> mst;
  std::optional<std::string> dia_chi;
  std::optional<std::string> loai;
  std::optional<std::string> dien_thoai;
  static constexpr const char* kRecordName = "DoiTuongInput";
  static auto fields() {
    return std::make_tuple(field("mst_cty", &DoiTuongInput::mst_cty, records::tax_code()),
                           field("ma_dt", &DoiTuongInput::ma_dt, records::number_text()),
                           field("ten", &DoiTuongInput::ten, records::name_text()),
                           field("mst", &DoiTuongInput::mst, records::tax_code()),
                           field("dia_chi", &DoiTuongInput::dia_chi, records::description_text()),
                           field("loai", &DoiTuongInput::loai, records::code_text()),
                           field("dien_thoai", &DoiTuongInput::dien_thoai, records::number_text()));
  }
};

struct VatTuInput {
  std::string mst_cty;
  std::string ma_vt;
  std::string ten;
  std::optional<std::string> dvt;
  std::optional<std::string> tk_kho;
  std::optional<std::string> pp_gia_von;
  static constexpr const char* kRecordName = "VatTuInput";
  static auto fields() {
    return std::make_tuple(field("mst_cty", &VatTuInput::mst_cty, records::tax_code()),
                           field("ma_vt", &VatTuInput::ma_vt, records::number_text()),
                           field("ten", &VatTuInput::ten, records::name_text()),
                           field("dvt", &VatTuInput::dvt, records::number_text()),
                           field("tk_kho", &VatTuInput::tk_kho, records::number_text()),
                           field("pp_gia_von", &VatTuInput::pp_gia_von, records::code_text()));
  }
};

// One journal line: one debit account, one credit account, one amount. As input `id` may be left out (it reads as 0)
// but null is refused; saving replaces the lines, so the id is never used. Read back, the lines of a voucher by `id`.
struct ButToan {
  int64_t id = 0;
  std::optional<std::string> tk_no;
  std::optional<std::string> tk_co;
  double so_tien = 0;
  std::optional<std::string> dien_giai;
  std::optional<int64_t> doi_tuong_id;
  std::optional<int64_t> vat_tu_id;
  std::optional<double> so_luong;
  std::optional<double> don_gia;
  static constexpr const char* kRecordName = "ButToan";
  static auto fields() {
    return std::make_tuple(field("id", &ButToan::id).defaults(0),
                           field("tk_no", &ButToan::tk_no, records::number_text()),
                           field("tk_co", &ButToan::tk_co, records::number_text()), field("so_tien", &ButToan::so_tien),
                           field("dien_giai", &ButToan::dien_giai, records::description_text()),
                           field("doi_tuong_id", &ButToan::doi_tuong_id), field("vat_tu_id", &ButToan::vat_tu_id),
                           field("so_luong", &ButToan::so_luong), field("don_gia", &ButToan::don_gia));
  }
};

// A voucher as the front end sends it. Its day is read by the voucher writer, which refuses one that is no calendar
// day with its own text (books/voucher_writer.h).
struct ChungTuInput {
  std::string mst_cty;
  std::optional<int64_t> id;
  std::string so_ct;
  std::string ngay_ct;
  std::string loai_ct;
  std::optional<std::string> dien_giai;
  std::optional<double> tong_tien;
  std::vector<ButToan> but_toan;
  static constexpr const char* kRecordName = "ChungTuInput";
  static auto fields() {
    return std::make_tuple(field("mst_cty", &ChungTuInput::mst_cty, records::tax_code()),
                           field("id", &ChungTuInput::id), field("so_ct", &ChungTuInput::so_ct, records::number_text()),
                           field("ngay_ct", &ChungTuInput::ngay_ct, records::date_text()),
                           field("loai_ct", &ChungTuInput::loai_ct, records::number_text()),
                           field("dien_giai", &ChungTuInput::dien_giai, records::description_text()),
                           field("tong_tien", &ChungTuInput::tong_tien), field("but_toan", &ChungTuInput::but_toan));
  }
};

// `ke_toan_list_khoa_so`: one period's lock row.
struct KyKhoaSo {
  bool khoa = false;
  std::string ky;
  std::string loai_ky;
  static constexpr const char* kRecordName = "KyKhoaSo";
  static constexpr bool kSortedKeys = true;
  static auto fields() {
    return std::make_tuple(field("khoa", &KyKhoaSo::khoa), field("ky", &KyKhoaSo::ky),
                           field("loai_ky", &KyKhoaSo::loai_ky));
  }
};

// `ke_toan_seed_tai_khoan`: how many accounts the call wrote, and why none when the company already had a chart.
struct AccountSeeding {
  std::optional<std::string> reason;
  int64_t seeded = 0;
  static constexpr const char* kRecordName = "AccountSeeding";
  static constexpr bool kSortedKeys = true;
  static auto fields() {
    return std::make_tuple(field("reason", &AccountSeeding::reason).omitted_when_none(),
                           field("seeded", &AccountSeeding::seeded));
  }
};

// The key of the row an account, partner, item or voucher command wrote or deleted, as its reply names it.
struct AccountKey {
  std::string so_tk{};
  static constexpr const char* kRecordName = "AccountKey";
  static auto fields() { return std::make_tuple(field("so_tk", &AccountKey::so_tk)); }
};
struct PartnerKey {
  std::string ma_dt{};
  static constexpr const char* kRecordName = "PartnerKey";
  static auto fields() { return std::make_tuple(field("ma_dt", &PartnerKey::ma_dt)); }
};
struct ItemKey {
  std::string ma_vt{};
  static constexpr const char* kRecordName = "ItemKey";
  static auto fields() { return std::make_tuple(field("ma_vt", &ItemKey::ma_vt)); }
};
struct VoucherKey {
  int64_t id = 0;
  static constexpr const char* kRecordName = "VoucherKey";
  static auto fields() { return std::make_tuple(field("id", &VoucherKey::id)); }
};

// `ke_toan_khoa_so`: the period as the call left it.
struct PeriodLockChange {
  bool khoa = false;
  std::string ky{};
  static constexpr const char* kRecordName = "PeriodLockChange";
  static constexpr bool kSortedKeys = true;
  static auto fields() {
    return std::make_tuple(field("khoa", &PeriodLockChange::khoa), field("ky", &PeriodLockChange::ky));
  }
};

// `ke_toan_get_chung_tu`: one voucher with its lines, every object written with sorted keys.
struct ChungTuDetail {
  std::vector<ButToan> but_toan{};
  ChungTu header{};
  static constexpr const char* kRecordName = "ChungTuDetail";
  static constexpr bool kSortedKeys = true;
  static auto fields() {
    return std::make_tuple(field("but_toan", &ChungTuDetail::but_toan).written_sorted(),
                           field("header", &ChungTuDetail::header).written_sorted());
  }
};

// `ke_toan_cloud_backup`: where the snapshot was written.
struct BackupFile {
  std::string file{};
  static constexpr const char* kRecordName = "BackupFile";
  static auto fields() { return std::make_tuple(field("file", &BackupFile::file)); }
};

// `ke_toan_cloud_restore`: the snapshot's content as the file holds it (any JSON value) and where it was read.
struct BackupContent {
  Json data{};
  std::string file{};
  static constexpr const char* kRecordName = "BackupContent";
  static constexpr bool kSortedKeys = true;
  static auto fields() {
    return std::make_tuple(field("data", &BackupContent::data), field("file", &BackupContent::file));
  }
};

// One row of the general journal (free-object key order); `dien_giai` is the line's, else its voucher's.
struct DongNhatKy {
  std::optional<std::string> dien_giai;
  std::string loai_ct;
  std::string ngay_ct;
  std::string so_ct;
  double so_tien = 0;
  std::optional<std::string> tk_co;
  std::optional<std::string> tk_no;
  static constexpr const char* kRecordName = "DongNhatKy";
  static auto fields() {
    return std::make_tuple(field("dien_giai", &DongNhatKy::dien_giai), field("loai_ct", &DongNhatKy::loai_ct),
                           field("ngay_ct", &DongNhatKy::ngay_ct), field("so_ct", &DongNhatKy::so_ct),
                           field("so_tien", &DongNhatKy::so_tien), field("tk_co", &DongNhatKy::tk_co),
                           field("tk_no", &DongNhatKy::tk_no));
  }
};

// The debit and credit sums of one account for one partner; `con_lai` is always debit minus credit.
struct SoDuDoiTuong {
  double con_lai = 0;
  std::string ma_dt;
  double phat_sinh_co = 0;
  double phat_sinh_no = 0;
  std::string ten;
  static constexpr const char* kRecordName = "SoDuDoiTuong";
  static auto fields() {
    return std::make_tuple(field("con_lai", &SoDuDoiTuong::con_lai), field("ma_dt", &SoDuDoiTuong::ma_dt),
                           field("phat_sinh_co", &SoDuDoiTuong::phat_sinh_co),
                           field("phat_sinh_no", &SoDuDoiTuong::phat_sinh_no), field("ten", &SoDuDoiTuong::ten));
  }
};

}  // namespace sokara::books
