/*
 * Checks the parts of a voucher before it is written and words each refusal in Vietnamese. The
 * date, total and amount checks work on their arguments alone, while the number and account checks
 * also read the database through cached statements. An account checker is built first, which fixes
 * the company's regime, and is then asked line by line. A failed read comes back as its own error,
 * apart from a refusal.
 */
#include "books/voucher_checks.h"

#include <fmt/format.h>

#include <cmath>

#include "books/company_registry.h"
#include "core/dates.h"
#include "core/decimal_text.h"
#include "core/utf8.h"
#include "core/vn_numbers.h"
#include "records/reader.h"

namespace sokara::books {

namespace {

// An account as a refusal shows it: outside text, so only its start.
std::string shown(std::string_view so_tk) { return clip_utf8(so_tk, 24); }

// Blank text counts as missing, but the trim serves this test only: accounts are compared and
// looked up as given.
bool missing(const std::optional<std::string>& tk) { return !tk || trim_unicode_space(*tk).empty(); }

// How a refusal names the line: "Dòng {n}", or "Bút toán" for a line written on its own.
std::string line_name(std::optional<std::size_t> line_number) {
  return line_number ? fmt::format("Dòng {}", *line_number) : std::string("Bút toán");
}

}  // namespace

Status check_voucher_date(std::string_view ngay_ct) {
  if (!is_iso_date(ngay_ct))
    return Err::invalid_input("Chứng từ có " + records::invalid_date_text(std::string(ngay_ct)));
  // The format check above must come first: it guarantees four leading digits, so std::stoi cannot
  // throw.
  const int year = std::stoi(std::string(ngay_ct.substr(0, 4)));
  if (year >= kFirstBookYear && year <= kLastBookYear) return {};
  return Err::invalid_input(fmt::format("Ngày chứng từ {} nằm ngoài các năm sổ sách ghi nhận (từ {} đến {})", ngay_ct,
                                        kFirstBookYear, kLastBookYear));
}

Status check_stated_total(const std::optional<double>& stated, double lines_total) {
  // The comparison is exact, which suits whole amounts, since a double holds their sums exactly up
  // to 2^53; lines of 0.1 and 0.2 would not match a stated 0.3.
  if (!stated || *stated == lines_total) return {};
  return Err::invalid_input(fmt::format(
      "Tổng tiền chứng từ {} khác tổng số tiền các dòng bút toán ({}): tổng tiền của chứng từ là tổng các dòng, hãy "
      "bỏ trống hoặc sửa lại cho khớp",
      vn_decimal(*stated), vn_decimal(lines_total)));
}

Status check_line_amount(double so_tien, const std::optional<double>& so_luong,
                         std::optional<std::size_t> line_number) {
  // Infinity equals its own rounding, so the finiteness test is what catches it. An amount of
  // 1000.5 fails the second test, and negative whole amounts pass.
  if (!std::isfinite(so_tien) || so_tien != std::nearbyint(so_tien)) {
    return Err::invalid_input(
        fmt::format("{}: số tiền {} không phải số đồng chẵn", line_name(line_number),
                    std::isfinite(so_tien) ? plain_decimal(so_tien) : std::string("không hợp lệ")));
  }
  if (so_tien == 0 && !(so_luong && *so_luong != 0)) {
    return Err::invalid_input(line_name(line_number) + ": số tiền bằng 0 — nhập số tiền hoặc bỏ dòng này");
  }
  return {};
}

Status check_voucher_number_free(db::Connection& conn, std::string_view mst_cty, std::string_view loai_ct,
                                 std::string_view so_ct, std::optional<int64_t> except_id) {
  auto stmt = conn.prepare_cached(
      "SELECT 1 FROM chung_tu WHERE mst_cty = ?1 AND loai_ct = ?2 AND so_ct = ?3 AND (?4 IS NULL OR id <> ?4) LIMIT 1");
  if (!stmt) return stmt.err();
  db::Statement& read = **stmt;
  // The statement is cached and may still be mid-read if an earlier call left on an error, and
  // SQLite refuses to bind until it is reset.
  read.reset();
  if (auto st = read.bind_all(mst_cty, loai_ct, so_ct, except_id); !st) return st;
  auto row = read.step();
  if (!row) return row.err();
  // Ends the read now that the answer is held in `row`, so the cached statement does not stay open
  // on the table.
  read.reset();
  if (!*row) return {};
  return Err::already_exists(
      fmt::format("Số chứng từ {} đã có trong sổ (loại {}) — hãy đặt số khác", shown(so_ct), shown(loai_ct)));
}

Result<PostableAccounts> PostableAccounts::of(db::Connection& conn, std::string_view mst_cty) {
  auto regime = company_regime(conn, mst_cty);
  if (!regime) return regime.err();
  // The object keeps a pointer to `conn`, so it must not outlive the connection, and it does not
  // see a later change of regime.
  return PostableAccounts(conn, std::string(mst_cty), *regime);
}

Result<bool> PostableAccounts::allows(std::string_view so_tk) {
  // The standard chart decides first, so an account it holds is allowed even when the company's
  // own row for it is inactive.
  if (standard_account_name(regime_, so_tk)) return true;
  auto stmt = conn_->prepare_cached(
      "SELECT 1 FROM danh_muc_tai_khoan WHERE mst_cty IN (?1, '') AND so_tk = ?2 AND active = 1 LIMIT 1");
  if (!stmt) return stmt.err();
  db::Statement& read = **stmt;
  read.reset();
  if (auto st = read.bind_all(mst_cty_, so_tk); !st) return st.err();
  auto row = read.step();
  if (!row) return row.err();
  read.reset();
  return *row;
}

Status PostableAccounts::check_line(const std::optional<std::string>& tk_no, const std::optional<std::string>& tk_co,
                                    std::optional<std::size_t> line_number) {
  const std::string where = line_name(line_number);
  if (missing(tk_no)) return Err::invalid_input(where + ": thiếu tài khoản Nợ");
  if (missing(tk_co)) return Err::invalid_input(where + ": thiếu tài khoản Có");
  if (*tk_no == *tk_co) {
    return Err::invalid_input(where + ": tài khoản Nợ và tài khoản Có cùng là " + shown(*tk_no));
  }
  // Both accounts are known to be present here, and the debit one is looked up first, so it is the
  // one named when neither is allowed.
  for (const std::string* tk : {&*tk_no, &*tk_co}) {
    auto allowed = allows(*tk);
    if (!allowed) return allowed.err();
    if (!*allowed) {
      return Err::invalid_input(
          fmt::format("{}: tài khoản {} không có trong danh mục tài khoản của công ty và hệ thống tài khoản theo {}",
                      where, shown(*tk), regime_title(regime_)));
    }
  }
  return {};
}

Result<std::string> PostableAccounts::fit(std::string_view so_tk) {
  auto allowed = allows(so_tk);
  if (!allowed) return allowed.err();
  if (*allowed) return std::string(so_tk);
  // The replacement is returned without being put through allows() again.
  return fit_to_regime(regime_, so_tk);
}

}  // namespace sokara::books
