// The invoice register's records, declared once: the argument records that calls are checked against, and the
// invoice, page and goods-line records that rows and detail texts are read into and replies are written from.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "core/json.h"
#include "invoices/columns.h"
#include "records/fields.h"

namespace sokara::invoices {

using records::date;
using records::date_text;
using records::datetime;
using records::field;

// The columns of an invoice row that every invoice record carries, declared once; the records below add their own
// and list their fields in the order of the table, through the column lists that follow (each column as the
// catalogue of columns.h declares it; `id` stays optional, as the reply type has always said).
struct InvoiceColumns {
  std::optional<int64_t> id;
  std::string loai_hd;
  std::string chieu;
  std::string ky_hieu_mau;
  std::string ky_hieu_hd;
  std::string so_hd;
  std::optional<std::string> ngay_hd;
  std::optional<std::string> ma_cqt;
  std::string mst_nguoi_ban;
  std::string ten_nguoi_ban;
  std::optional<std::string> dia_chi_nguoi_ban;
  std::optional<std::string> mst_nguoi_mua;
  std::optional<std::string> ten_nguoi_mua;
  std::optional<std::string> dia_chi_nguoi_mua;
  double tien_truoc_thue = 0;
  std::string thue_suat;
  double tien_thue = 0;
  double tong_tien = 0;
  std::string dong_tien;
  std::optional<double> ty_gia;
  std::optional<std::string> hinh_thuc_tt;
  std::string trang_thai;
  std::optional<std::string> ket_qua_kiem_tra;
  std::optional<std::string> ma_hd_goc;
  std::optional<std::string> file_pdf;
  std::optional<std::string> file_xml;
  std::string mst_cty;
  std::optional<std::string> created_at;
};

namespace columns {

// A field of record R (derived from InvoiceColumns) for one of the shared columns.
template <class R, class Column, class M>
auto shared(const Column& column, M InvoiceColumns::*member) {
  return column(static_cast<M R::*>(member));
}

// From `id` to `ngay_hd`.
template <class R>
auto through_date() {
  using C = InvoiceColumns;
  return std::make_tuple(col::id.kept_optional(static_cast<std::optional<int64_t> R::*>(&C::id)),
                         shared<R>(col::loai_hd, &C::loai_hd), shared<R>(col::chieu, &C::chieu),
                         shared<R>(col::ky_hieu_mau, &C::ky_hieu_mau), shared<R>(col::ky_hieu_hd, &C::ky_hieu_hd),
                         shared<R>(col::so_hd, &C::so_hd), shared<R>(col::ngay_hd, &C::ngay_hd));
}

// From `ma_cqt` to `ma_hd_goc`.
template <class R>
auto authority_to_original() {
  using C = InvoiceColumns;
  return std::make_tuple(
      shared<R>(col::ma_cqt, &C::ma_cqt), shared<R>(col::mst_nguoi_ban, &C::mst_nguoi_ban),
      shared<R>(col::ten_nguoi_ban, &C::ten_nguoi_ban), shared<R>(col::dia_chi_nguoi_ban, &C::dia_chi_nguoi_ban),
      shared<R>(col::mst_nguoi_mua, &C::mst_nguoi_mua), shared<R>(col::ten_nguoi_mua, &C::ten_nguoi_mua),
      shared<R>(col::dia_chi_nguoi_mua, &C::dia_chi_nguoi_mua), shared<R>(col::tien_truoc_thue, &C::tien_truoc_thue),
      shared<R>(col::thue_suat, &C::thue_suat), shared<R>(col::tien_thue, &C::tien_thue),
      shared<R>(col::tong_tien, &C::tong_tien), shared<R>(col::dong_tien, &C::dong_tien),
      shared<R>(col::ty_gia, &C::ty_gia), shared<R>(col::hinh_thuc_tt, &C::hinh_thuc_tt),
      shared<R>(col::trang_thai, &C::trang_thai), shared<R>(col::ket_qua_kiem_tra, &C::ket_qua_kiem_tra),
      shared<R>(col::ma_hd_goc, &C::ma_hd_goc));
}

// From `file_pdf` to `created_at`.
template <class R>
auto files_to_creation() {
  using C = InvoiceColumns;
  return std::make_tuple(shared<R>(col::file_pdf, &C::file_pdf), shared<R>(col::file_xml, &C::file_xml),
                         shared<R>(col::mst_cty, &C::mst_cty), shared<R>(col::created_at, &C::created_at));
}

}  // namespace columns

// One stored invoice as the front end receives it. Every list query delivers `raw_json` as NULL; `ngay_tao` is the
// `ntao` of the stored portal JSON, computed by the query.
struct HoaDon : InvoiceColumns {
  std::optional<std::string> ngay_tao;
  std::optional<std::string> raw_json;
  static constexpr const char* kRecordName = "HoaDon";
  static auto fields() {
    return std::tuple_cat(columns::through_date<HoaDon>(), std::make_tuple(field("ngay_tao", &HoaDon::ngay_tao)),
                          columns::authority_to_original<HoaDon>(),
                          std::make_tuple(field("raw_json", &HoaDon::raw_json)), columns::files_to_creation<HoaDon>());
  }
};

// One page of invoices, newest first, with its count (-1 where it was not counted) and the keyset cursor of its
// last row.
struct TrangHoaDon {
  std::vector<HoaDon> items;
  int64_t total = 0;
  int64_t page = 1;
  int64_t page_size = 0;
  std::optional<std::string> next_cursor_ngay;
  std::optional<int64_t> next_cursor_id;
  static constexpr const char* kRecordName = "TrangHoaDon";
  static auto fields() {
    using T = TrangHoaDon;
    return std::make_tuple(field("items", &T::items), field("total", &T::total), field("page", &T::page),
                           field("page_size", &T::page_size), field("next_cursor_ngay", &T::next_cursor_ngay),
                           field("next_cursor_id", &T::next_cursor_id));
  }
};

// One invoice with its goods-line JSON (the detail table's text, else the invoice row's older column), for the
// template workbooks; never sent to the front end.
struct HoaDonKemChiTiet : InvoiceColumns {
  std::optional<std::string> detail_json;
  static constexpr const char* kRecordName = "HoaDonKemChiTiet";
  static auto fields() {
    using H = HoaDonKemChiTiet;
    return std::tuple_cat(columns::through_date<H>(), columns::authority_to_original<H>(),
                          std::make_tuple(field("detail_json", &H::detail_json)), columns::files_to_creation<H>());
  }
};

// The outcome of a template workbook export.
struct KetQuaXuatExcelMau {
  std::string file_path;
  uint64_t sheet_count = 0;
  uint64_t invoice_count = 0;
  uint64_t line_count = 0;
  uint64_t missing_detail_count = 0;
  std::vector<std::string> warnings;
  static constexpr const char* kRecordName = "KetQuaXuatExcelMau";
  static auto fields() {
    using K = KetQuaXuatExcelMau;
    return std::make_tuple(field("file_path", &K::file_path), field("sheet_count", &K::sheet_count),
                           field("invoice_count", &K::invoice_count), field("line_count", &K::line_count),
                           field("missing_detail_count", &K::missing_detail_count), field("warnings", &K::warnings));
  }
};

struct TimKiemHoaDon {
  std::string mst;
  std::string tu_ngay;
  std::string den_ngay;
  std::string loai;
  std::optional<std::string> loai_hd;
  static constexpr const char* kRecordName = "TimKiemHoaDon";
  static auto fields() {
    return std::make_tuple(field("mst", &TimKiemHoaDon::mst, records::tax_code()),
                           field("tu_ngay", &TimKiemHoaDon::tu_ngay, date()),
                           field("den_ngay", &TimKiemHoaDon::den_ngay, date()), field("loai", &TimKiemHoaDon::loai),
                           field("loai_hd", &TimKiemHoaDon::loai_hd));
  }
};

// The cursor's date is the previous page's `next_cursor_ngay`, a date text the page reads itself (invoices/pages.h).
struct TimKiemHoaDonPhanTrang {
  std::string mst;
  std::string tu_ngay;
  std::string den_ngay;
  std::string loai;
  std::optional<std::string> loai_hd;
  std::optional<std::string> trang_thai;
  std::optional<std::string> ket_qua_kiem_tra;
  std::optional<int64_t> page;
  std::optional<int64_t> page_size;
  std::optional<std::string> cursor_ngay;
  std::optional<int64_t> cursor_id;
  static constexpr const char* kRecordName = "TimKiemHoaDonPhanTrang";
  static auto fields() {
    return std::make_tuple(
        field("mst", &TimKiemHoaDonPhanTrang::mst, records::tax_code()),
        field("tu_ngay", &TimKiemHoaDonPhanTrang::tu_ngay, date()),
        field("den_ngay", &TimKiemHoaDonPhanTrang::den_ngay, date()), field("loai", &TimKiemHoaDonPhanTrang::loai),
        field("loai_hd", &TimKiemHoaDonPhanTrang::loai_hd), field("trang_thai", &TimKiemHoaDonPhanTrang::trang_thai),
        field("ket_qua_kiem_tra", &TimKiemHoaDonPhanTrang::ket_qua_kiem_tra),
        field("page", &TimKiemHoaDonPhanTrang::page), field("page_size", &TimKiemHoaDonPhanTrang::page_size),
        field("cursor_ngay", &TimKiemHoaDonPhanTrang::cursor_ngay, date_text()),
        field("cursor_id", &TimKiemHoaDonPhanTrang::cursor_id));
  }
};

struct SearchHoaDonParams {
  std::string mst;
  std::string query;
  std::optional<std::string> loai;
  std::optional<std::string> tu_ngay;
  std::optional<std::string> den_ngay;
  std::optional<int64_t> page;
  std::optional<int64_t> page_size;
  static constexpr const char* kRecordName = "SearchHoaDonParams";
  static auto fields() {
    return std::make_tuple(
        field("mst", &SearchHoaDonParams::mst, records::tax_code()), field("query", &SearchHoaDonParams::query),
        field("loai", &SearchHoaDonParams::loai), field("tu_ngay", &SearchHoaDonParams::tu_ngay, date()),
        field("den_ngay", &SearchHoaDonParams::den_ngay, date()), field("page", &SearchHoaDonParams::page),
        field("page_size", &SearchHoaDonParams::page_size));
  }
};

struct AiQueryParams {
  std::string mst;
  std::string question;
  static constexpr const char* kRecordName = "AiQueryParams";
  static auto fields() {
    return std::make_tuple(field("mst", &AiQueryParams::mst, records::tax_code()),
                           field("question", &AiQueryParams::question, records::question_text()));
  }
};

// What `ai_query_hoa_don` answers: a search lists what it found (`kind` "search": `items`, `total`); a sum or a count
// gives its figures (`kind` "aggregate": `chieu`, `metric`, `question`, `total_amount`, `total_count`).
struct InvoiceQueryAnswer {
  std::string answer;
  std::optional<std::string> chieu;
  std::optional<std::vector<Json>> items;  // `HoaDon` records in their free form (keys in byte order)
  std::string kind;
  std::optional<std::string> metric;
  std::optional<std::string> question;
  std::optional<int64_t> total;
  std::optional<double> total_amount;  // null when not finite
  std::optional<int64_t> total_count;
  static constexpr const char* kRecordName = "InvoiceQueryAnswer";
  static constexpr bool kSortedKeys = true;
  static auto fields() {
    using A = InvoiceQueryAnswer;
    return std::make_tuple(field("answer", &A::answer), field("chieu", &A::chieu).omitted_when_none(),
                           field("items", &A::items, records::list_of(records::type_of<HoaDon>())).omitted_when_none(),
                           field("kind", &A::kind), field("metric", &A::metric).omitted_when_none(),
                           field("question", &A::question).omitted_when_none(),
                           field("total", &A::total).omitted_when_none(),
                           field("total_amount", &A::total_amount).omitted_when_none(),
                           field("total_count", &A::total_count).omitted_when_none());
  }
};

}  // namespace sokara::invoices
