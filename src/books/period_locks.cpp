/*
 * Lists a company's period locks and sets or clears one of them. Both paths ask period_kind first,
 * so the form of the key outranks a stored or sent loai_ky. Unlocking writes khoa 0 and keeps the
 * row, so the list still shows it.
 */
#include "books/period_locks.h"

#include "db/tolerant_rows.h"

namespace sokara::books {

std::optional<std::string> period_kind(std::string_view ky) {
  if (!records::is_period_key_form(ky)) return std::nullopt;
  if (ky.size() == 4) return "nam";
  // The form check has passed, so index 5 exists here: 2024-Q1 has Q there, 2024-01 has 0.
  return ky[5] == 'Q' ? "quy" : "thang";
}

Result<records::ApiReply<std::vector<KyKhoaSo>>> ke_toan_list_khoa_so(const AppState& state, const std::string& mst) {
  auto conn = state.db->acquire();
  if (!conn) return conn.err();
  // Tolerant reads: a stored value of another kind must not hide the company's other locks.
  auto rows = db::query_all_tolerant<KyKhoaSo>(
      **conn,
      "SELECT ky, loai_ky, (typeof(khoa) = 'integer' AND khoa = 1) AS khoa FROM ky_khoa_so WHERE mst_cty = ?"
      " ORDER BY ky DESC",
      mst);
  if (!rows) return rows.err();
  for (KyKhoaSo& row : *rows) {
    // Corrects the answer only; the table keeps its stored kind.
    if (auto kind = period_kind(row.ky)) row.loai_ky = std::move(*kind);
  }
  return records::api_ok_record(*rows);
}

Result<records::ApiReply<PeriodLockChange>> ke_toan_khoa_so(const AppState& state, const std::string& mst,
                                                            const std::string& ky,
                                                            const std::optional<std::string>& loai_ky, bool khoa) {
  auto conn = state.db->acquire();
  if (!conn) return conn.err();
  // A key 2024-Q1 sent with kind thang is stored as quy, and locking it again rewrites the same
  // row.
  auto written = (*conn)->execute(
      "INSERT INTO ky_khoa_so (mst_cty, ky, loai_ky, khoa) VALUES (?, ?, ?, ?)"
      " ON CONFLICT(mst_cty, ky) DO UPDATE SET khoa = excluded.khoa, loai_ky = excluded.loai_ky",
      mst, ky, period_kind(ky).value_or(loai_ky.value_or("thang")), int64_t{khoa ? 1 : 0});
  if (!written) return written.err();
  return records::api_ok_record(PeriodLockChange{.khoa = khoa, .ky = ky});
}

}  // namespace sokara::books
