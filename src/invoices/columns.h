// The columns of `hoa_don` declared once (name, value type, whether the table lets them be NULL) and the projections
// built from them: an invoice record lists its fields through this catalogue, and that one list gives both how a row
// is read into the struct and the SELECT list that reads it, so the SQL and the struct cannot disagree.
//
//   struct InvoiceAmounts {
//     int64_t id = 0;
//     std::string ngay_hd;
//     double tong_tien = 0;
//     static constexpr const char* kRecordName = "InvoiceAmounts";
//     static auto fields() {
//       using I = InvoiceAmounts;
//       return std::make_tuple(col::id(&I::id), col::ngay_hd.or_default(&I::ngay_hd), col::tong_tien(&I::tong_tien));
//     }
//   };
//   select_list<InvoiceAmounts>("h")  // "h.id AS id, h.ngay_hd AS ngay_hd, h.tong_tien AS tong_tien"
//
// A column the table keeps NOT NULL is read into a plain member; a column that may be NULL into an optional one
// (NULL reads as none), or, declared with `or_default`, into a plain member where NULL reads as the member's own
// initial value ("" or 0), for readers to whom a missing value and an empty one are the same. Anything else fails to
// compile. Private to the invoice register.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>

#include "records/fields.h"

namespace sokara::invoices {

// A field of an invoice record with the SQL that reads it: `sql` names the table's columns as `{0}name`, `{0}` being
// the alias of `hoa_don` with its dot (or nothing); empty, the field is the column of its key.
template <class S, class M>
struct ColumnField : records::Field<S, M> {
  std::string sql;
};

namespace col {

enum class Nulls { never, allowed };
enum class Word { plain, date, datetime, tax_code };

// One column (or one computed value) of an invoice projection, read as V.
template <class V, Nulls N, Word W = Word::plain>
struct Column {
  const char* name;
  std::string_view sql{};

  // The field for `member`: a plain V where the table never holds NULL, an optional V where it may.
  template <class S, class M>
  ColumnField<S, M> operator()(M S::*member) const {
    if constexpr (N == Nulls::never) {
      static_assert(std::is_same_v<M, V>, "a NOT NULL column is read into a plain member of its own type");
    } else {
      static_assert(std::is_same_v<M, std::optional<V>>,
                    "a column that may be NULL is read into an optional member, or declared with or_default");
    }
    return make(member);
  }

  // The field for a plain `member` of a column that may be NULL: NULL reads as the member's initial value.
  template <class S>
  ColumnField<S, V> or_default(V S::*member) const {
    static_assert(N == Nulls::allowed, "or_default is for a column that may be NULL");
    return make(member);
  }

  // The field for an optional `member` of a NOT NULL column, for a record whose type has always declared it so.
  template <class S>
  ColumnField<S, std::optional<V>> kept_optional(std::optional<V> S::*member) const {
    static_assert(N == Nulls::never, "a column that may be NULL is optional without saying so");
    return make(member);
  }

 private:
  template <class S, class M>
  ColumnField<S, M> make(M S::*member) const {
    records::Field<S, M> f = records::field(name, member);
    if constexpr (W == Word::date) f.type = records::date();
    if constexpr (W == Word::datetime) f.type = records::datetime();
    if constexpr (W == Word::tax_code) f.type = records::tax_code();
    return ColumnField<S, M>{std::move(f), std::string(sql)};
  }
};

using Text = Column<std::string, Nulls::never>;
using TextOrNull = Column<std::string, Nulls::allowed>;
using TaxCode = Column<std::string, Nulls::never, Word::tax_code>;
using TaxCodeOrNull = Column<std::string, Nulls::allowed, Word::tax_code>;
using Amount = Column<double, Nulls::never>;

inline constexpr Column<int64_t, Nulls::never> id{"id"};
inline constexpr Text loai_hd{"loai_hd"};
inline constexpr Text chieu{"chieu"};
inline constexpr Text ky_hieu_mau{"ky_hieu_mau"};
inline constexpr Text ky_hieu_hd{"ky_hieu_hd"};
inline constexpr Text so_hd{"so_hd"};
inline constexpr Column<std::string, Nulls::allowed, Word::date> ngay_hd{"ngay_hd"};
inline constexpr TextOrNull ma_cqt{"ma_cqt"};
inline constexpr TaxCode mst_nguoi_ban{"mst_nguoi_ban"};
inline constexpr Text ten_nguoi_ban{"ten_nguoi_ban"};
inline constexpr TextOrNull dia_chi_nguoi_ban{"dia_chi_nguoi_ban"};
inline constexpr TaxCodeOrNull mst_nguoi_mua{"mst_nguoi_mua"};
inline constexpr TextOrNull ten_nguoi_mua{"ten_nguoi_mua"};
inline constexpr TextOrNull dia_chi_nguoi_mua{"dia_chi_nguoi_mua"};
inline constexpr Amount tien_truoc_thue{"tien_truoc_thue"};
inline constexpr Text thue_suat{"thue_suat"};
inline constexpr Amount tien_thue{"tien_thue"};
inline constexpr Amount tong_tien{"tong_tien"};
inline constexpr Text dong_tien{"dong_tien"};
inline constexpr Column<double, Nulls::allowed> ty_gia{"ty_gia"};
inline constexpr TextOrNull hinh_thuc_tt{"hinh_thuc_tt"};
inline constexpr Text trang_thai{"trang_thai"};
inline constexpr TextOrNull ket_qua_kiem_tra{"ket_qua_kiem_tra"};
inline constexpr TextOrNull ma_hd_goc{"ma_hd_goc"};
inline constexpr TextOrNull raw_json{"raw_json"};
inline constexpr TextOrNull file_pdf{"file_pdf"};
inline constexpr TextOrNull file_xml{"file_xml"};
inline constexpr TaxCode mst_cty{"mst_cty"};
inline constexpr Column<std::string, Nulls::allowed, Word::datetime> created_at{"created_at"};
// The goods-line JSON of the invoice row's own, older column.
inline constexpr TextOrNull detail_json{"detail_json"};
inline constexpr TextOrNull prev_hash{"prev_hash"};
inline constexpr TextOrNull row_hash{"row_hash"};

// The goods-line JSON as the detail table holds it, else the invoice row's older column; the query joins
// `hoa_don_detail` as `d` on `d.hoa_don_id` = the invoice's id.
inline constexpr TextOrNull detail_json_of_detail_table{"detail_json", "COALESCE(d.detail_json, {0}detail_json)"};

// The number of rows of a grouped or whole-table query, under the key `name`.
inline constexpr Column<int64_t, Nulls::never> count_of_rows(const char* name) { return {name, "COUNT(*)"}; }

}  // namespace col

namespace detail {
// Appends `sql` (or the column `key` itself) for the alias `prefix` ("h." or ""), as `key`.
void append_projection(std::string& out, std::string_view key, std::string_view sql, std::string_view prefix);
// The sum of an amount column under its own name, where a value that is not a number adds nothing (TOTAL is 0.0 over
// no rows), as the row reads count such a value.
std::string total_of_numbers(std::string_view column);
}  // namespace detail

namespace col {

// A sum over the rows of a query, never NULL, read as a plain number.
struct Total {
  const char* name;
  std::string sql;
  template <class S>
  ColumnField<S, double> operator()(double S::*member) const {
    return ColumnField<S, double>{records::field(name, member), sql};
  }
};

// The sum of the amount column `amount` over the rows of a query, under the column's own name.
inline Total total_of(const Column<double, Nulls::never>& amount) {
  return Total{amount.name, detail::total_of_numbers(amount.name)};
}

}  // namespace col

// The SELECT list of the invoice record R (fields built from the catalogue above), in its field order, each field
// under its key, the table's columns taken from the alias `alias` (empty: no alias).
template <class R>
std::string select_list(std::string_view alias = {}) {
  const std::string prefix = alias.empty() ? std::string() : std::string(alias) + ".";
  std::string out;
  std::apply([&](const auto&... f) { (detail::append_projection(out, f.key, f.sql, prefix), ...); },
             records::fields_of<R>());
  return out;
}

}  // namespace sokara::invoices
