/*
 * Stores what the user typed about each signature token and works out the rest at listing time.
 * Saving and deleting are single statements on `quan_ly_token_hsm`. The listing reads each row
 * into a TokenRow, fills in a missing company name, then passes it with today's date to
 * doc_dong_token_hsm, which derives the days left, the invoices left and both warnings. None of
 * those derived values is written back, so they follow the clock without any update of the table.
 */
#include "oversight/token_registry.h"

#include "books/company_name.h"
#include "core/dates.h"
#include "db/tolerant_rows.h"

namespace sokara::oversight {

TokenHsm doc_dong_token_hsm(const TokenRow& row, std::chrono::year_month_day today) {
  TokenHsm out;
  out.id = row.id;
  out.mst_cty = row.mst_cty;
  out.ten_cty = row.ten_cty;
  out.nha_cung_cap = row.nha_cung_cap;
  out.loai_chu_ky = row.loai_chu_ky.value_or("USB_TOKEN");
  out.seri_token = row.seri_token;
  out.ngay_het_han = row.ngay_het_han;
  if (row.ngay_het_han) {
    // A text that does not parse leaves the days empty, and so raises no expiry warning, while
    // ngay_het_han still shows it as typed.
    if (auto expiry = parse_date(*row.ngay_het_han, DateForm::YearMonthDay)) {
      out.so_ngay_con_lai = days_between(today, *expiry);
    }
  }
  // A token already expired has days below 0, so it warns as well.
  out.canh_bao_gia_han = out.so_ngay_con_lai && *out.so_ngay_con_lai < 31;
  out.so_hd_tong = row.so_hd_tong;
  out.so_hd_da_dung = row.so_hd_da_dung;
  // Saturating, so that odd counts typed in never wrap around.
  const int64_t left = row.so_hd_da_dung < 0 && row.so_hd_tong > INT64_MAX + row.so_hd_da_dung ? INT64_MAX
                       : row.so_hd_da_dung > 0 && row.so_hd_tong < INT64_MIN + row.so_hd_da_dung
                           ? INT64_MIN
                           : row.so_hd_tong - row.so_hd_da_dung;
  out.so_hd_con_lai = left >= 1 ? left : 0;
  // With 100 bought and 120 used, `left` is -20: the entry shows 0 and warns. A total of 0 is no
  // quota, so it never warns.
  out.canh_bao_het_hd = left < 51 && row.so_hd_tong > 0;
  out.ghi_chu = row.ghi_chu;
  return out;
}

Status ke_toan_save_token(db::Pool& pool, const SaveTokenInput& input) {
  auto conn = pool.acquire();
  if (!conn) return conn.err();
  const int64_t tong = input.so_hd_tong.value_or(0);
  const int64_t da_dung = input.so_hd_da_dung.value_or(0);
  if (!input.id) {
    return (*conn)->execute(
        "INSERT INTO quan_ly_token_hsm (mst_cty, ten_cty, nha_cung_cap, loai_chu_ky, seri_token, ngay_het_han,"
        " so_hd_tong, so_hd_da_dung, ghi_chu) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
        input.mst_cty, input.ten_cty, input.nha_cung_cap, input.loai_chu_ky, input.seri_token, input.ngay_het_han, tong,
        da_dung, input.ghi_chu);
  }
  // All nine columns are overwritten: a count left out of the input replaces the stored one with
  // 0.
  return (*conn)->execute(
      "UPDATE quan_ly_token_hsm SET mst_cty = ?, ten_cty = ?, nha_cung_cap = ?, loai_chu_ky = ?, seri_token = ?,"
      " ngay_het_han = ?, so_hd_tong = ?, so_hd_da_dung = ?, ghi_chu = ? WHERE id = ?",
      input.mst_cty, input.ten_cty, input.nha_cung_cap, input.loai_chu_ky, input.seri_token, input.ngay_het_han, tong,
      da_dung, input.ghi_chu, *input.id);
}

Result<std::vector<TokenHsm>> ke_toan_list_tokens(db::Pool& pool, const Clock& clock) {
  const auto today = local_today(clock);
  // The connection is local to this lambda, so it is released before company_names_by_code turns
  // to the same pool.
  auto rows = [&]() -> Result<std::vector<TokenRow>> {
    auto conn = pool.acquire();
    if (!conn) return conn.err();
    return db::query_all_tolerant<TokenRow>(
        **conn,
        "SELECT id, mst_cty, ten_cty, nha_cung_cap, loai_chu_ky, seri_token, ngay_het_han, so_hd_tong, so_hd_da_dung,"
        " ghi_chu FROM quan_ly_token_hsm ORDER BY ngay_het_han ASC, id DESC");
  }();
  if (!rows) return rows.err();
  // A token without its own company name shows the registry's.
  auto names = books::company_names_by_code(pool);
  if (!names) return names.err();
  std::vector<TokenHsm> out;
  out.reserve(rows->size());
  for (TokenRow& row : *rows) {
    // Only a null name is replaced; an empty text stays, and a company the registry lacks keeps no
    // name.
    if (!row.ten_cty) {
      if (const auto found = names->find(row.mst_cty); found != names->end()) row.ten_cty = found->second;
    }
    out.push_back(doc_dong_token_hsm(row, today));
  }
  return out;
}

Result<bool> ke_toan_delete_token(db::Pool& pool, int64_t id) {
  auto conn = pool.acquire();
  if (!conn) return conn.err();
  if (auto st = (*conn)->execute("DELETE FROM quan_ly_token_hsm WHERE id = ?", id); !st) return st.err();
  // The count belongs to the last statement of this connection, so it is read while the connection
  // is still held.
  return (*conn)->changes() > 0;
}

}  // namespace sokara::oversight
