#include "tax_portal/invoice_store.h"

#include <fmt/format.h>

#include <algorithm>
#include <span>
#include <utility>
#include <vector>

#include "audit/invoice_chain.h"
#include "books/invoice_reversal.h"
#include "core/log.h"
#include "core/utf8.h"
#include "db/memory_temp_store.h"
#include "inventory/issue_cost.h"
#include "inventory/stock_notes.h"
#include "invoices/counting.h"
#include "invoices/portal_rows.h"
#include "tax_portal/invoice_mapping.h"

namespace sokara::tax_portal {

namespace {

// Writes one chunk of rows inside the page's transaction: in one statement, or, when that is refused, row by row so
// that only the rows the database refuses are skipped (each logged). Gives the rows' ids (none for a skipped row),
// or fails when SQLite had to end the whole transaction.
Result<std::vector<std::optional<int64_t>>> write_chunk(db::Connection& conn,
                                                        std::span<const invoices::HoaDonTuGdt> chunk, PageWrite& out) {
  std::vector<const invoices::HoaDonTuGdt*> all;
  for (const auto& row : chunk) all.push_back(&row);
  if (auto st = conn.exec_script("SAVEPOINT portal_page_rows"); !st) return st.err();
  auto ids = invoices::upsert_portal_rows(conn, all);
  if (ids) {
    (void)conn.exec_script("RELEASE portal_page_rows");
    return ids;
  }
  if (conn.autocommit()) return ids.err();
  (void)conn.exec_script("ROLLBACK TO portal_page_rows; RELEASE portal_page_rows");
  std::vector<std::optional<int64_t>> out_ids(chunk.size());
  for (std::size_t i = 0; i < chunk.size(); ++i) {
    const invoices::HoaDonTuGdt* one[] = {&chunk[i]};
    auto id = invoices::upsert_portal_rows(conn, one);
    if (id && id->front()) {
      out_ids[i] = id->front();
      continue;
    }
    if (conn.autocommit()) return Err::database(id ? std::string("Giao dịch ghi hóa đơn bị hủy") : id.error());
    const std::string error = id ? "Không nhận được mã hóa đơn vừa ghi" : id.error();
    ++out.skipped;
    out.last_error = error;
    log_line("GDT", fmt::format("Bỏ qua hóa đơn số '{}' ký hiệu '{}': {}", clip_utf8(chunk[i].so_hd, 64),
                                clip_utf8(chunk[i].ky_hieu_hd, 64), error));
  }
  return out_ids;
}

}  // namespace

Result<PageWrite> store_invoice_page(db::Pool& pool, std::string_view mst, std::string_view chieu, const Json& items,
                                     std::string_view today) {
  PageWrite out;
  if (!items.is_array() || items.empty()) return out;
  std::vector<invoices::HoaDonTuGdt> rows;
  rows.reserve(items.size());
  for (const Json& item : items) rows.push_back(hoa_don_tu_json_gdt(item, mst, chieu));

  auto conn = pool.acquire();
  if (!conn) return conn.err();
  // The chunks' savepoints and multi-row statements keep their undo records in memory, not in temporary files that
  // would take a copy of every page the page's rows touch.
  auto undo_in_memory = db::MemoryTempStore::begin(**conn);
  if (!undo_in_memory) return undo_in_memory.err();
  auto tx = db::Transaction::begin(**conn, db::Transaction::Mode::immediate);
  if (!tx) return tx.err();

  // Rows whose amount or date changes move in the chain: they are re-sealed with the page.
  std::vector<bool> moves(rows.size(), false);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    auto changes = invoices::portal_row_changes_chain(**conn, rows[i]);
    if (!changes) return changes.err();
    moves[i] = *changes;
  }

  std::vector<int64_t> moved;
  std::vector<int64_t> uncounted;
  std::vector<int64_t> counted;
  for (std::size_t start = 0; start < rows.size(); start += invoices::kPortalRowsPerStatement) {
    const std::span<const invoices::HoaDonTuGdt> chunk(
        rows.data() + start, std::min(invoices::kPortalRowsPerStatement, rows.size() - start));
    auto ids = write_chunk(**conn, chunk, out);
    if (!ids) return ids.err();
    std::vector<std::pair<int64_t, const std::string*>> raw_json;
    for (std::size_t i = 0; i < chunk.size(); ++i) {
      if (!(*ids)[i]) continue;
      ++out.imported;
      if (moves[start + i]) moved.push_back(*(*ids)[i]);
      (invoices::invoice_counts(chunk[i].trang_thai) ? counted : uncounted).push_back(*(*ids)[i]);
      if (!trim_unicode_space(chunk[i].raw_json).empty()) raw_json.emplace_back(*(*ids)[i], &chunk[i].raw_json);
    }
    // The cached copy is a convenience: the row itself already holds the raw JSON.
    (void)invoices::cache_portal_raw_json(**conn, raw_json);
    if ((*conn)->autocommit()) return Err::database("Giao dịch ghi hóa đơn bị hủy: " + (*conn)->last_error());
  }
  if (!uncounted.empty()) {
    auto vouchers = books::reverse_uncounted_bookings(**conn, mst, uncounted, today);
    if (!vouchers) return vouchers.err();
    auto notes = inventory::reverse_uncounted_stock_notes(**conn, mst, uncounted, today);
    if (!notes) return notes.err();
    out.reversed += vouchers->reversed + *notes;
    for (std::string& note : vouchers->notes) out.reversal_notes.push_back(std::move(note));
  }
  if (!counted.empty()) {
    auto vouchers = books::restore_counted_bookings(**conn, mst, counted, today);
    if (!vouchers) return vouchers.err();
    auto notes = inventory::restore_counted_stock_notes(**conn, mst, counted);
    if (!notes) return notes.err();
    out.restored += vouchers->reversed + *notes;
    for (std::string& note : vouchers->notes) out.reversal_notes.push_back(std::move(note));
  }
  if (chieu == "ban_ra") {
    auto cost = inventory::follow_cost_of_sales(**conn, mst, uncounted, counted, today);
    if (!cost) return cost.err();
    out.reversed += cost->given_back;
    out.restored += cost->taken_again;
    for (std::string& note : cost->notes) out.reversal_notes.push_back(std::move(note));
  }
  if (auto st = audit::reseal_invoice_chain(**conn, mst, moved); !st) return st.err();
  if (auto st = tx->commit(); !st) return st.err();
  return out;
}

}  // namespace sokara::tax_portal
