// Records of the book reports, declared once: the fixed-asset argument record the reader checks calls against, the
// rows read back from the books, and the report records. Results that the front end receives as free objects (keys
// in ascending byte order) are declared with their fields in that order, so their record form is the same text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "books/records.h"
#include "core/json.h"
#include "records/fields.h"

namespace sokara::book_reports {

// Rows of the journal that the books read for the reports.
using books::DongNhatKy;
using books::SoDuDoiTuong;

using records::date;
using records::field;

// One fixed asset as the front end sends it; absent accounts take those of the company's regime (211, 214, and 642 or
// under Circular 133 6422). The day it came into use
// is stored as it came (a date text).
struct TscdInput {
  std::string mst_cty;
  std::string ma_ts;
  std::string ten;
  double nguyen_gia;
  int64_t so_thang_kh;
  std::optional<std::string> ngay_su_dung;
  std::optional<std::string> tk_ts;
  std::optional<std::string> tk_kh;
  std::optional<std::string> tk_chi_phi;
  static constexpr const char* kRecordName = "TscdInput";
  static auto fields() {
    return std::make_tuple(field("mst_cty", &TscdInput::mst_cty, records::tax_code()),
                           field("ma_ts", &TscdInput::ma_ts, records::number_text()),
                           field("ten", &TscdInput::ten, records::name_text()),
                           field("nguyen_gia", &TscdInput::nguyen_gia), field("so_thang_kh", &TscdInput::so_thang_kh),
                           field("ngay_su_dung", &TscdInput::ngay_su_dung, records::date_text()),
                           field("tk_ts", &TscdInput::tk_ts, records::number_text()),
                           field("tk_kh", &TscdInput::tk_kh, records::number_text()),
                           field("tk_chi_phi", &TscdInput::tk_chi_phi, records::number_text()));
  }
};

// One listed fixed asset (free-object key order).
struct TaiSanCoDinh {
  double gia_tri_con_lai = 0;
  int64_t id = 0;
  std::string ma_ts;
  double nguyen_gia = 0;
  std::optional<std::string> ngay_su_dung;  // the day the asset came into use, as stored
  int64_t so_thang_kh = 1;
  std::string ten;
  std::optional<std::string> tk_chi_phi;
  std::optional<std::string> tk_kh;
  std::optional<std::string> tk_ts;
  static constexpr const char* kRecordName = "TaiSanCoDinh";
  static auto fields() {
    return std::make_tuple(field("gia_tri_con_lai", &TaiSanCoDinh::gia_tri_con_lai), field("id", &TaiSanCoDinh::id),
                           field("ma_ts", &TaiSanCoDinh::ma_ts), field("nguyen_gia", &TaiSanCoDinh::nguyen_gia),
                           field("ngay_su_dung", &TaiSanCoDinh::ngay_su_dung),
                           field("so_thang_kh", &TaiSanCoDinh::so_thang_kh), field("ten", &TaiSanCoDinh::ten),
                           field("tk_chi_phi", &TaiSanCoDinh::tk_chi_phi), field("tk_kh", &TaiSanCoDinh::tk_kh),
                           field("tk_ts", &TaiSanCoDinh::tk_ts));
  }
};

// `ke_toan_tinh_khau_hao`: one voucher written for the month, and the total it booked.
struct DepreciationRun {
  int64_t created = 0;
  double tong_khau_hao = 0;
  static constexpr const char* kRecordName = "DepreciationRun";
  static constexpr bool kSortedKeys = true;
  static auto fields() {
    return std::make_tuple(field("created", &DepreciationRun::created),
                           field("tong_khau_hao", &DepreciationRun::tong_khau_hao));
  }
};

// The debit and credit turnover of one account.
struct PhatSinhTaiKhoan {
  std::string tk;
  double tong_no = 0;
  double tong_co = 0;
  static constexpr const char* kRecordName = "PhatSinhTaiKhoan";
  static auto fields() {
    return std::make_tuple(field("tk", &PhatSinhTaiKhoan::tk), field("tong_no", &PhatSinhTaiKhoan::tong_no),
                           field("tong_co", &PhatSinhTaiKhoan::tong_co));
  }
};

// One account of the trial balance (free-object key order).
struct TurnoverTrialBalanceRow {
  double phat_sinh_co = 0;
  double phat_sinh_no = 0;
  std::string tai_khoan;
  static constexpr const char* kRecordName = "TurnoverTrialBalanceRow";
  static auto fields() {
    return std::make_tuple(field("phat_sinh_co", &TurnoverTrialBalanceRow::phat_sinh_co),
                           field("phat_sinh_no", &TurnoverTrialBalanceRow::phat_sinh_no),
                           field("tai_khoan", &TurnoverTrialBalanceRow::tai_khoan));
  }
};

// The trial balance of a range's turnover (free-object key order).
struct TurnoverTrialBalance {
  bool can_doi = true;
  std::vector<TurnoverTrialBalanceRow> items;
  double tong_co = 0;
  double tong_no = 0;
  static constexpr const char* kRecordName = "TurnoverTrialBalance";
  static auto fields() {
    return std::make_tuple(
        field("can_doi", &TurnoverTrialBalance::can_doi), field("items", &TurnoverTrialBalance::items),
        field("tong_co", &TurnoverTrialBalance::tong_co), field("tong_no", &TurnoverTrialBalance::tong_no));
  }
};

// One account row of the detailed trial balance; of each balance pair at most one side is non-zero.
struct DongCanDoiTaiKhoan {
  std::string so_tk;
  std::string ten_tk;
  int64_t cap = 1;
  double du_dau_no = 0;
  double du_dau_co = 0;
  double phat_sinh_no = 0;
  double phat_sinh_co = 0;
  double du_cuoi_no = 0;
  double du_cuoi_co = 0;
  static constexpr const char* kRecordName = "DongCanDoiTaiKhoan";
  static auto fields() {
    return std::make_tuple(
        field("so_tk", &DongCanDoiTaiKhoan::so_tk), field("ten_tk", &DongCanDoiTaiKhoan::ten_tk),
        field("cap", &DongCanDoiTaiKhoan::cap), field("du_dau_no", &DongCanDoiTaiKhoan::du_dau_no),
        field("du_dau_co", &DongCanDoiTaiKhoan::du_dau_co), field("phat_sinh_no", &DongCanDoiTaiKhoan::phat_sinh_no),
        field("phat_sinh_co", &DongCanDoiTaiKhoan::phat_sinh_co), field("du_cuoi_no", &DongCanDoiTaiKhoan::du_cuoi_no),
        field("du_cuoi_co", &DongCanDoiTaiKhoan::du_cuoi_co));
  }
};

// The detailed trial balance: the rows, the totals over level-1 rows, and whether the period turnover balances.
struct BangCanDoiTaiKhoan {
  std::vector<DongCanDoiTaiKhoan> items;
  double tong_dau_no = 0;
  double tong_dau_co = 0;
  double tong_ps_no = 0;
  double tong_ps_co = 0;
  double tong_cuoi_no = 0;
  double tong_cuoi_co = 0;
  bool can_doi = true;
  static constexpr const char* kRecordName = "BangCanDoiTaiKhoan";
  static auto fields() {
    return std::make_tuple(
        field("items", &BangCanDoiTaiKhoan::items), field("tong_dau_no", &BangCanDoiTaiKhoan::tong_dau_no),
        field("tong_dau_co", &BangCanDoiTaiKhoan::tong_dau_co), field("tong_ps_no", &BangCanDoiTaiKhoan::tong_ps_no),
        field("tong_ps_co", &BangCanDoiTaiKhoan::tong_ps_co), field("tong_cuoi_no", &BangCanDoiTaiKhoan::tong_cuoi_no),
        field("tong_cuoi_co", &BangCanDoiTaiKhoan::tong_cuoi_co), field("can_doi", &BangCanDoiTaiKhoan::can_doi));
  }
};

// One line of the income statement.
struct ChiTieuBaoCao {
  std::string ma_so;
  std::string chi_tieu;
  std::string thuyet_minh;
  double so_tien = 0;
  static constexpr const char* kRecordName = "ChiTieuBaoCao";
  static auto fields() {
    return std::make_tuple(field("ma_so", &ChiTieuBaoCao::ma_so), field("chi_tieu", &ChiTieuBaoCao::chi_tieu),
                           field("thuyet_minh", &ChiTieuBaoCao::thuyet_minh),
                           field("so_tien", &ChiTieuBaoCao::so_tien));
  }
};

// The general journal of a range (free-object key order).
struct GeneralJournal {
  std::vector<DongNhatKy> items;
  static constexpr const char* kRecordName = "GeneralJournal";
  static auto fields() { return std::make_tuple(field("items", &GeneralJournal::items)); }
};

// One row of the general ledger of an account (free-object key order).
struct LedgerRow {
  std::optional<std::string> dien_giai;
  std::string ngay_ct;
  double phat_sinh_co = 0;
  double phat_sinh_no = 0;
  std::string so_ct;
  std::string tai_khoan;  // the account of the line this row shows: the ledger's own, or one below it
  static constexpr const char* kRecordName = "LedgerRow";
  static auto fields() {
    return std::make_tuple(field("dien_giai", &LedgerRow::dien_giai), field("ngay_ct", &LedgerRow::ngay_ct),
                           field("phat_sinh_co", &LedgerRow::phat_sinh_co),
                           field("phat_sinh_no", &LedgerRow::phat_sinh_no), field("so_ct", &LedgerRow::so_ct),
                           field("tai_khoan", &LedgerRow::tai_khoan));
  }
};

// The general ledger of one account over a range: its movements and their totals (free-object key order).
struct AccountLedger {
  std::vector<LedgerRow> items;
  std::string tai_khoan;
  double tong_co = 0;
  double tong_no = 0;
  static constexpr const char* kRecordName = "AccountLedger";
  static auto fields() {
    return std::make_tuple(field("items", &AccountLedger::items), field("tai_khoan", &AccountLedger::tai_khoan),
                           field("tong_co", &AccountLedger::tong_co), field("tong_no", &AccountLedger::tong_no));
  }
};

// Partner balances of one account (free-object key order).
struct PartnerBalances {
  std::vector<SoDuDoiTuong> items;
  std::string tai_khoan;
  static constexpr const char* kRecordName = "PartnerBalances";
  static auto fields() {
    return std::make_tuple(field("items", &PartnerBalances::items), field("tai_khoan", &PartnerBalances::tai_khoan));
  }
};

// One invoice of the VAT listing with its counterparty (free-object key order).
struct VatListingRow {
  std::string ky_hieu_hd;
  std::optional<std::string> mst_doi_tac;
  std::string ngay_hd;
  std::string so_hd;
  std::optional<std::string> ten_doi_tac;
  std::string thue_suat;
  double tien_thue = 0;
  double tien_truoc_thue = 0;
  double tong_tien = 0;
  static constexpr const char* kRecordName = "VatListingRow";
  static auto fields() {
    return std::make_tuple(field("ky_hieu_hd", &VatListingRow::ky_hieu_hd),
                           field("mst_doi_tac", &VatListingRow::mst_doi_tac, records::tax_code()),
                           field("ngay_hd", &VatListingRow::ngay_hd), field("so_hd", &VatListingRow::so_hd),
                           field("ten_doi_tac", &VatListingRow::ten_doi_tac),
                           field("thue_suat", &VatListingRow::thue_suat), field("tien_thue", &VatListingRow::tien_thue),
                           field("tien_truoc_thue", &VatListingRow::tien_truoc_thue),
                           field("tong_tien", &VatListingRow::tong_tien));
  }
};

// The VAT listing of one direction over a range, with the two column totals (free-object key order).
struct VatListing {
  std::string chieu;
  std::vector<VatListingRow> items;
  double tong_thue = 0;
  double tong_truoc_thue = 0;
  static constexpr const char* kRecordName = "VatListing";
  static auto fields() {
    return std::make_tuple(field("chieu", &VatListing::chieu), field("items", &VatListing::items),
                           field("tong_thue", &VatListing::tong_thue),
                           field("tong_truoc_thue", &VatListing::tong_truoc_thue));
  }
};

// `ke_toan_ket_chuyen`: the closing voucher written and its number of journal lines.
struct ClosingPosting {
  int64_t created = 0;
  int64_t so_but_toan = 0;
  static constexpr const char* kRecordName = "ClosingPosting";
  static constexpr bool kSortedKeys = true;
  static auto fields() {
    return std::make_tuple(field("created", &ClosingPosting::created),
                           field("so_but_toan", &ClosingPosting::so_but_toan));
  }
};

// `ke_toan_upsert_tscd`, `ke_toan_delete_tscd`: the asset the call wrote or deleted.
struct AssetKey {
  std::string ma_ts{};
  static constexpr const char* kRecordName = "AssetKey";
  static auto fields() { return std::make_tuple(field("ma_ts", &AssetKey::ma_ts)); }
};

// `ke_toan_export_so_sach_csv`: where the journal was written.
struct JournalCsvFile {
  std::string file;
  static constexpr const char* kRecordName = "JournalCsvFile";
  static constexpr bool kSortedKeys = true;
  static auto fields() { return std::make_tuple(field("file", &JournalCsvFile::file)); }
};

// `ke_toan_bctc_xml`: the tax-filing XML document of the year, as text.
struct TaxFilingXml {
  std::string xml;
  static constexpr const char* kRecordName = "TaxFilingXml";
  static constexpr bool kSortedKeys = true;
  static auto fields() { return std::make_tuple(field("xml", &TaxFilingXml::xml)); }
};

}  // namespace sokara::book_reports
