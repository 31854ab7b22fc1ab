/*
 * Binds the names of the stock commands to the functions that do the work. Each entry pairs a name
 * with an argument struct and a lambda; the structs declared here tie front-end keys to members
 * through fields(), with checks on the tax code and the dates. The lambda then unpacks the filled
 * struct into a call on the database of ctx.state. No state is kept here: a lambda adds at most a
 * default, a clock or a count of invoices left out.
 */
#include "inventory/commands.h"

#include <optional>
#include <string>
#include <tuple>

#include "books/left_out.h"
#include "core/clock.h"
#include "db/app_state.h"
#include "dispatch/common_args.h"
#include "dispatch/declare.h"
#include "inventory/issue_cost.h"
#include "inventory/negative_stock.h"
#include "inventory/receipts.h"
#include "inventory/stock_card.h"
#include "invoices/counting.h"

namespace sokara::inventory {

using records::date;
using records::field;

namespace {

// Arguments of the commands; the keys are the front end's top-level camelCase keys.

struct TheKhoArgs {
  std::string mst;
  std::string maVt;
  // Either bound may be absent and is handed on as it is, so ke_toan_the_kho decides what an open
  // range means.
  std::optional<std::string> tuNgay;
  std::optional<std::string> denNgay;
  static auto fields() {
    return std::make_tuple(field("mst", &TheKhoArgs::mst, records::tax_code()), field("maVt", &TheKhoArgs::maVt),
                           field("tuNgay", &TheKhoArgs::tuNgay, date()),
                           field("denNgay", &TheKhoArgs::denNgay, date()));
  }
};

// Both dates are required: the cost voucher takes its number from denNgay, so 2024-03-31 gives
// GV20240331 and a second run to the same day replaces that voucher.
struct GiaVonArgs {
  std::string mst;
  std::string tuNgay;
  std::string denNgay;
  std::optional<bool> tuDongSinhChungTu;  // absent or null: write the voucher
  static auto fields() {
    return std::make_tuple(field("mst", &GiaVonArgs::mst, records::tax_code()),
                           field("tuNgay", &GiaVonArgs::tuNgay, date()), field("denNgay", &GiaVonArgs::denNgay, date()),
                           field("tuDongSinhChungTu", &GiaVonArgs::tuDongSinhChungTu));
  }
};

}  // namespace

std::vector<CommandEntry> commands() {
  return {
      command<MstRangeArgs>("ke_toan_check_xuat_am_kho",
                            [](CommandContext& ctx, const MstRangeArgs& a) {
                              // The window repeats the check's own dates, so the note on sales
                              // left out covers the same period.
                              return books::reply_with_left_out(
                                  ke_toan_check_xuat_am_kho(*ctx.state->db, a.mst, a.tuNgay, a.denNgay), *ctx.state->db,
                                  a.mst, invoices::InvoiceScope::window("ban_ra", a.tuNgay, a.denNgay));
                            }),
      command<MstRangeArgs>("ke_toan_sync_kho_tu_hoa_don_mua",
                            [](CommandContext& ctx, const MstRangeArgs& a) {
                              return dong_bo_kho_tu_hoa_don_mua(*ctx.state->db, a.mst, a.tuNgay, a.denNgay);
                            }),
      command<TheKhoArgs>("ke_toan_the_kho",
                          [](CommandContext& ctx, const TheKhoArgs& a) {
                            const SystemClock clock;
                            return ke_toan_the_kho(*ctx.state->db, a.mst, a.maVt, a.tuNgay, a.denNgay, clock);
                          }),
      command<GiaVonArgs>("ke_toan_tinh_gia_xuat_kho_binh_quan",
                          [](CommandContext& ctx, const GiaVonArgs& a) {
                            // An absent flag writes to the books; a caller that wants only the
                            // figures must send false, which opens no transaction.
                            return ke_toan_tinh_gia_xuat_kho_binh_quan(*ctx.state->db, a.mst, a.tuNgay, a.denNgay,
                                                                       a.tuDongSinhChungTu.value_or(true));
                          }),
  };
}

}  // namespace sokara::inventory
