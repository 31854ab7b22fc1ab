// What the voucher writer refuses before anything is written, so no report ever meets it: a voucher date that is not
// a calendar day "YYYY-MM-DD", or one whose year lies outside kFirstBookYear..kLastBookYear (such a date falls in no
// period a book keeps, so no lock and no report of its month would see it); a journal line without a debit or a
// credit account, with one account on both sides, or on an account in neither the company's chart of accounts (its
// own active rows and the shared ones) nor the standard chart of its regime (standard_chart.h); and a line whose
// amount is 0 (unless it moves an item's quantity) or not a whole number of đồng, which the tax filing's whole-đồng
// totals could not hold. Each refusal is an invalid-input error whose Vietnamese text names what is wrong, and the
// line by its number. (A line of an item with neither account moves stock only and books no money; the writer lets
// it through unchecked.) A total stated beside the lines must be their sum. A number the company already gave a voucher
// of the same kind is refused too, as an already-exists error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "books/standard_chart.h"
#include "core/result.h"
#include "db/sqlite.h"
#include "records/schema.h"

namespace sokara::books {

// The years a voucher may be dated in: those a period may be locked in.
inline constexpr int kFirstBookYear = records::kFirstBookYear;
inline constexpr int kLastBookYear = records::kLastBookYear;

// Refuses a voucher date that is not exactly a calendar day "YYYY-MM-DD" of a year kFirstBookYear..kLastBookYear.
Status check_voucher_date(std::string_view ngay_ct);

// Refuses a total `stated` for a voucher whose lines' amounts add up to `lines_total` when the two differ: an
// InvalidInput error "Tổng tiền chứng từ {stated} khác tổng số tiền các dòng bút toán ({lines_total}) ...". None
// stated passes.
Status check_stated_total(const std::optional<double>& stated, double lines_total);

// Refuses the amount of the money line `line_number` (counted from 1; none for a line written on its own): 0 when the
// line moves no item's quantity (`so_luong` 0 or absent), or anything but a whole number of đồng.
Status check_line_amount(double so_tien, const std::optional<double>& so_luong, std::optional<std::size_t> line_number);

// Refuses the number `so_ct` when the company already has a voucher of kind `loai_ct` with it (other than the voucher
// `except_id`, the one being changed): an AlreadyExists error "Số chứng từ {so_ct} đã có ...". Read on the writing
// transaction's connection, so no voucher written after the check can take the number first.
Status check_voucher_number_free(db::Connection& conn, std::string_view mst_cty, std::string_view loai_ct,
                                 std::string_view so_ct, std::optional<int64_t> except_id);

// The accounts one company's vouchers may post to, asked on one connection: the regime is read once, the company's
// chart only for an account the standard chart lacks.
class PostableAccounts {
 public:
  static Result<PostableAccounts> of(db::Connection& conn, std::string_view mst_cty);

  Regime regime() const { return regime_; }

  // Whether a line may post to `so_tk`: it is in the standard chart of the regime or among the company's accounts.
  Result<bool> allows(std::string_view so_tk);

  // Refuses the line `line_number` (counted from 1; none for a line written on its own) when it lacks an account,
  // names one account on both sides, or names an account that may not be posted to.
  Status check_line(const std::optional<std::string>& tk_no, const std::optional<std::string>& tk_co,
                    std::optional<std::size_t> line_number);

  // The account to propose for `so_tk`: itself when a line may post to it, else fit_to_regime's account.
  Result<std::string> fit(std::string_view so_tk);

 private:
  PostableAccounts(db::Connection& conn, std::string mst_cty, Regime regime)
      : conn_(&conn), mst_cty_(std::move(mst_cty)), regime_(regime) {}

  db::Connection* conn_;
  std::string mst_cty_;
  Regime regime_;
};

}  // namespace sokara::books
