#include "books/voucher_checks.h"

#include <fmt/format.h>

#include "core/dates.h"
#include "core/utf8.h"
#include "records/reader.h"

namespace sokara::books {

namespace {

// An account as a refusal shows it: outside text, so only its start.
std::string shown(std::string_view so_tk) { return clip_utf8(so_tk, 24); }

bool missing(const std::optional<std::string>& tk) { return !tk || trim_unicode_space(*tk).empty(); }

}  // namespace

Result<Regime> company_regime(db::Connection& conn, std::string_view mst_cty) {
  auto stmt = conn.prepare_cached("SELECT che_do_ke_toan FROM cau_hinh_cong_ty WHERE mst = ?");
  if (!stmt) return stmt.err();
  db::Statement& read = **stmt;
  read.reset();
  if (auto st = read.bind_all(mst_cty); !st) return st.err();
  auto row = read.step();
  if (!row) return row.err();
  const Regime regime =
      *row && read.column_type(0) == db::ColumnType::text ? regime_of(read.column_text_view(0)) : Regime::Tt200;
  read.reset();
  return regime;
}

Status check_voucher_date(std::string_view ngay_ct) {
  if (is_iso_date(ngay_ct)) return {};
  return Err::invalid_input("Chứng từ có " + records::invalid_date_text(std::string(ngay_ct)));
}

Result<PostableAccounts> PostableAccounts::of(db::Connection& conn, std::string_view mst_cty) {
  auto regime = company_regime(conn, mst_cty);
  if (!regime) return regime.err();
  return PostableAccounts(conn, std::string(mst_cty), *regime);
}

Result<bool> PostableAccounts::allows(std::string_view so_tk) {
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
  const std::string where = line_number ? fmt::format("Dòng {}", *line_number) : std::string("Bút toán");
  if (missing(tk_no)) return Err::invalid_input(where + ": thiếu tài khoản Nợ");
  if (missing(tk_co)) return Err::invalid_input(where + ": thiếu tài khoản Có");
  if (*tk_no == *tk_co) {
    return Err::invalid_input(where + ": tài khoản Nợ và tài khoản Có cùng là " + shown(*tk_no));
  }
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
  return fit_to_regime(regime_, so_tk);
}

}  // namespace sokara::books
