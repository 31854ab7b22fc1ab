/*
 * Keeps partner rows in doi_tuong, one per company and code. Upsert, list and delete each take a
 * pooled connection, while the invoice look-up works on the connection it is given, so its insert
 * belongs to the caller's transaction. Deleting only clears active: the row keeps its id, the list
 * skips it, and an upsert of the same code revives it.
 */
#include "books/partners.h"

#include "books/tax_code.h"
#include "db/rows.h"

namespace sokara::books {

Result<records::ApiReply<PartnerKey>> ke_toan_upsert_doi_tuong(const AppState& state, const DoiTuongInput& input) {
  auto conn = state.db->acquire();
  if (!conn) return conn.err();
  auto st = (*conn)->execute(
      "INSERT INTO doi_tuong (mst_cty, ma_dt, ten, mst, dia_chi, loai, dien_thoai, active)"
      " VALUES (?, ?, ?, ?, ?, ?, ?, 1)"
      " ON CONFLICT(mst_cty, ma_dt) DO UPDATE SET ten = excluded.ten, mst = excluded.mst,"
      " dia_chi = excluded.dia_chi, loai = excluded.loai, dien_thoai = excluded.dien_thoai, active = 1",
      input.mst_cty, input.ma_dt, input.ten, input.mst, input.dia_chi, input.loai.value_or("KH"), input.dien_thoai);
  if (!st) return st.err();
  return records::api_ok_record(PartnerKey{.ma_dt = input.ma_dt});
}

Result<std::vector<DoiTuong>> lay_danh_sach_doi_tuong(const AppState& state, const std::string& mst,
                                                      const std::optional<std::string>& loai) {
  auto conn = state.db->acquire();
  if (!conn) return conn.err();
  // The kind is bound twice, for the null test and for the comparison, so leaving it out turns the
  // filter off.
  return db::query_all<DoiTuong>(**conn,
                                 "SELECT id, ma_dt, ten, mst, dia_chi, loai, dien_thoai, active FROM doi_tuong"
                                 " WHERE mst_cty = ? AND active = 1 AND (? IS NULL OR loai = ?) ORDER BY ten",
                                 mst, loai, loai);
}

Result<records::ApiReply<PartnerKey>> ke_toan_delete_doi_tuong(const AppState& state, const std::string& mst,
                                                               const std::string& ma_dt) {
  auto conn = state.db->acquire();
  if (!conn) return conn.err();
  auto st =
      (*conn)->execute("UPDATE doi_tuong SET active = 0 WHERE mst_cty = ? AND ma_dt = ? AND active = 1", mst, ma_dt);
  if (!st) return st.err();
  // The UPDATE matches active rows only, so a repeated delete changes nothing and ends here too.
  if ((*conn)->changes() == 0)
    return records::ApiReply<PartnerKey>::failure(Err::not_found(kPartnerNotFoundText + ma_dt));
  return records::api_ok_record(PartnerKey{.ma_dt = ma_dt});
}

Result<std::optional<int64_t>> partner_for_invoice(db::Connection& conn, std::string_view mst_cty, std::string_view mst,
                                                   std::string_view ten, const std::optional<std::string>& dia_chi,
                                                   std::string_view loai) {
  const std::string tax_code = chuan_hoa_mst(mst);
  // Without this stop, invoices with no tax code would all share one partner with an empty code.
  if (tax_code.empty()) return std::optional<int64_t>();
  auto found = [&]() -> Result<std::optional<int64_t>> {
    // A null tax code sorts last in descending order, so a tax code match beats a match on ma_dt
    // alone. An inactive row with mst 0101 therefore wins over an active row that has 0101 only as
    // its code.
    auto find = conn.prepare_cached(
        "SELECT id FROM doi_tuong WHERE mst_cty = ?1 AND (mst = ?2 OR ma_dt = ?2)"
        " ORDER BY mst = ?2 DESC, active DESC, id LIMIT 1");
    if (!find) return find.err();
    if (auto st = (*find)->bind_all(mst_cty, tax_code); !st) return st.err();
    auto row = (*find)->step();
    if (!row) return row.err();
    std::optional<int64_t> id;
    if (*row) id = (*find)->column_int64(0);
    (*find)->reset();
    return id;
  };
  auto existing = found();
  // Leaves on a failure as well as on a hit; only a successful look-up without a row goes on to
  // insert.
  if (!existing || *existing) return existing;
  if (auto st =
          conn.execute("INSERT INTO doi_tuong (mst_cty, ma_dt, ten, mst, dia_chi, loai, active)"
                       " VALUES (?, ?, ?, ?, ?, ?, 1) ON CONFLICT(mst_cty, ma_dt) DO NOTHING",
                       mst_cty, tax_code, ten.empty() ? std::string_view(tax_code) : ten, tax_code, dia_chi, loai);
      !st) {
    return st.err();
  }
  // Reading again gives the id whether the insert added the row or DO NOTHING kept one already
  // there.
  return found();
}

}  // namespace sokara::books
