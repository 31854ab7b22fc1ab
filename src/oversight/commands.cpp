/*
 * Binds the oversight commands to the functions that do their work. Each argument struct describes
 * its JSON keys through fields(), a handler receives the filled struct with the CommandContext,
 * calls one service on the context's database or settings, and wraps the outcome as an ApiReply.
 * Handlers return an Err when a service fails, while a refused batch and a token that is not there
 * become failure replies. The seller list is read from disk on each call that needs it, and both
 * batch commands share one step that cleans the company list first. commands() ties the handlers
 * to their command names.
 */
#include "oversight/commands.h"

#include <fmt/format.h>

#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <variant>
#include <vector>

#include "books/left_out.h"
#include "core/app_handle.h"
#include "core/clock.h"
#include "core/dates.h"
#include "core/paths.h"
#include "db/app_state.h"
#include "dispatch/declare.h"
#include "dispatch/dispatcher.h"
#include "invoices/counting.h"
#include "oversight/batch_posting.h"
#include "oversight/batch_stock_sync.h"
#include "oversight/high_risk_sellers.h"
#include "oversight/invoice_watchdog.h"
#include "oversight/misa_bridge.h"
#include "oversight/radar.h"
#include "oversight/records.h"
#include "oversight/tax_dashboard.h"
#include "oversight/tax_inspection.h"
#include "oversight/token_registry.h"
#include "oversight/zalo_alerts.h"
#include "records/reader.h"

namespace sokara::oversight {

using records::date;
using records::list_of;
using records::text;

namespace {

// Arguments of the commands; the keys are the front end's top-level camelCase keys.

// The inspection takes its dates as they come: an empty `tuNgay` is a start before every date, not a missing one.
struct InspectionArgs {
  std::string mst;
  // Optional so that an absent date and an empty one stay distinct: both reach the inspection
  // unchanged, and only the left-out count treats them alike.
  std::optional<std::string> tuNgay;
  std::optional<std::string> denNgay;
  static auto fields() {
    using records::field;
    return std::make_tuple(field("mst", &InspectionArgs::mst, records::tax_code()),
                           field("tuNgay", &InspectionArgs::tuNgay, records::date_text()),
                           field("denNgay", &InspectionArgs::denNgay, records::date_text()));
  }
};

struct WatchdogScanArgs {
  std::string mstCty;
  std::optional<std::string> tuNgay;
  std::optional<std::string> denNgay;
  static auto fields() {
    using records::field;
    return std::make_tuple(field("mstCty", &WatchdogScanArgs::mstCty, records::tax_code()),
                           field("tuNgay", &WatchdogScanArgs::tuNgay, date()),
                           field("denNgay", &WatchdogScanArgs::denNgay, date()));
  }
};

// Checks the dates, loads the seller list and runs the inspection, in that order, so a bad date or
// an unreadable list stops the command before the inspection starts.
Result<records::ApiReply<KetQuaThanhTra>> run_tax_inspection(CommandContext& ctx, const InspectionArgs& a) {
  // Dates as every other range takes them; an empty one keeps its meaning (the range open at that end).
  for (const auto& [key, value] : {std::pair{"tuNgay", &a.tuNgay}, std::pair{"denNgay", &a.denNgay}}) {
    // An absent or empty date passes; other text must satisfy is_iso_date. The error is built with
    // the dispatcher's own argument text, so it names the command and the offending key.
    if (*value && !(*value)->empty() && !is_iso_date(**value)) {
      return Err::invalid_input(
          Dispatcher::invalid_args_text("ke_toan_chay_thanh_tra_thue_ao", key, records::invalid_date_text(**value)));
    }
  }
  auto sellers = HighRiskSellers::load(ctx.app.resource_dir);
  if (!sellers) return sellers.err();
  const SystemClock clock;
  // The count's window has no notion of an empty date, so "" becomes no bound here. With tuNgay ""
  // and denNgay "2024-03-31" the window is open at the start and ends on 31 March, while the
  // inspection itself still receives the "".
  const auto bound = [](const std::optional<std::string>& d) {
    return d && !d->empty() ? d : std::optional<std::string>();
  };
  return books::reply_with_left_out(chay_thanh_tra_thue(*ctx.state->db, a.mst, a.tuNgay, a.denNgay, *sellers, clock),
                                    *ctx.state->db, a.mst,
                                    invoices::InvoiceScope::window(std::nullopt, bound(a.tuNgay), bound(a.denNgay)));
}

// The list is loaded again on each scan, so an edited file takes effect at the next call; a list
// that fails to load stops the scan rather than letting it run without one.
Result<records::ApiReply<KetQuaQuetHoaDon>> scan_invoice_statuses(CommandContext& ctx, const WatchdogScanArgs& a) {
  auto sellers = HighRiskSellers::load(ctx.app.resource_dir);
  if (!sellers) return sellers.err();
  const SystemClock clock;
  return record_reply(watchdog_quet_trang_thai_hoa_don(*ctx.state->db, a.mstCty, a.tuNgay, a.denNgay, *sellers, clock));
}

struct RadarArgs {
  std::string mstCty;
  static auto fields() { return std::make_tuple(records::field("mstCty", &RadarArgs::mstCty, records::tax_code())); }
};

// A command whose one argument is the request record `R`.
template <class R>
struct RequestArgs {
  R request;
  static auto fields() { return std::make_tuple(records::field("request", &RequestArgs::request)); }
};

// Sets the settings alone and leaves the other members of ZaloDelivery at their defaults. It reads
// ctx.app and never ctx.state, which lets the senders registered with State::None use it.
ZaloDelivery delivery(const CommandContext& ctx) {
  ZaloDelivery how;
  how.settings = ctx.app.settings;
  return how;
}

// The radar figures are required and their failure ends the command. The left-out count covers a
// default InvoiceScope, not a chosen window.
Result<records::ApiReply<RadarCeo>> radar(CommandContext& ctx, const RadarArgs& a) {
  auto computed = tinh_radar_ceo(*ctx.state->db, a.mstCty, SystemClock());
  if (!computed) return computed.err();
  // A count of the invoices left out that cannot be made only leaves the note out.
  auto left_out = books::count_left_out(*ctx.state->db, a.mstCty, invoices::InvoiceScope{});
  return records::api_ok_record(std::move(*computed),
                                left_out ? invoices::with_left_out(std::nullopt, *left_out) : std::nullopt);
}

Result<records::ApiReply<KetQuaGuiCanhBao>> send_tax_risk_alert(CommandContext& ctx,
                                                                const RequestArgs<ZaloAlertRequest>& a) {
  return ke_toan_gui_canh_bao_zalo(delivery(ctx), a.request, SystemClock());
}

Result<records::ApiReply<KetQuaGuiZalo>> send_watchdog_alert(CommandContext& ctx,
                                                             const RequestArgs<WatchdogZaloAlertRequest>& a) {
  return watchdog_gui_canh_bao_zalo(delivery(ctx), a.request, SystemClock());
}

// Unlike the other Zalo senders, the digest also needs the database, so its table entry must not
// carry State::None.
Result<records::ApiReply<bool>> send_daily_digest(CommandContext& ctx, const RequestArgs<CeoDigestZaloRequest>& a) {
  return gui_daily_digest(delivery(ctx), *ctx.state->db, a.request, SystemClock());
}

Result<records::ApiReply<bool>> send_batch_report(CommandContext& ctx, const RequestArgs<BatchZaloAlertRequest>& a) {
  return service_hub_gui_bao_cao_tien_do_zalo(delivery(ctx), a.request, SystemClock());
}

struct SaveTokenArgs {
  SaveTokenInput input;
  static auto fields() { return std::make_tuple(records::field("input", &SaveTokenArgs::input)); }
};

struct TokenIdArgs {
  int64_t id = 0;
  static auto fields() { return std::make_tuple(records::field("id", &TokenIdArgs::id)); }
};

struct CompanyListArgs {
  std::vector<std::string> mstList;
  static auto fields() {
    return std::make_tuple(records::field("mstList", &CompanyListArgs::mstList, list_of(records::tax_code())));
  }
};

// The MISA SME export takes its dates as texts: a start date without dashes names the file unchanged.
struct MisaArgs {
  std::string mst;
  std::string chieu;
  std::string tuNgay;
  std::string denNgay;
  static auto fields() {
    using records::field;
    return std::make_tuple(field("mst", &MisaArgs::mst, records::tax_code()), field("chieu", &MisaArgs::chieu),
                           field("tuNgay", &MisaArgs::tuNgay, records::date_text()),
                           field("denNgay", &MisaArgs::denNgay, records::date_text()));
  }
};

Result<records::ApiReply<TokenSaved>> save_token(CommandContext& ctx, const SaveTokenArgs& a) {
  if (auto st = ke_toan_save_token(*ctx.state->db, a.input); !st) return st.err();
  return records::api_ok_record(TokenSaved{});
}

Result<records::ApiReply<std::vector<TokenHsm>>> list_tokens(CommandContext& ctx, const NoArgs&) {
  return record_reply(ke_toan_list_tokens(*ctx.state->db, SystemClock()));
}

// Three outcomes: a failed delete returns the error, a delete that reports false becomes a failure
// reply with the not-found text, and a true one replies with TokenDeleted.
Result<records::ApiReply<TokenDeleted>> delete_token(CommandContext& ctx, const TokenIdArgs& a) {
  auto deleted = ke_toan_delete_token(*ctx.state->db, a.id);
  if (!deleted) return deleted.err();
  if (!*deleted) return records::ApiReply<TokenDeleted>::failure(Err::not_found(kTokenNotFoundText));
  return records::api_ok_record(TokenDeleted{});
}

Result<records::ApiReply<std::vector<HanNopToKhai>>> tax_dashboard(CommandContext& ctx, const NoArgs&) {
  return record_reply(ke_toan_service_tax_dashboard(*ctx.state->db, SystemClock()));
}

// The same direction and dates go to the export and to the count of left-out invoices, so the note
// speaks of the range that was exported. Change them together.
Result<records::ApiReply<MisaExportResult>> export_misa(CommandContext& ctx, const MisaArgs& a) {
  return books::reply_with_left_out(
      ke_toan_export_misa_bridge(*ctx.state->db, a.mst, a.chieu, a.tuNgay, a.denNgay, resolve_download_dir()),
      *ctx.state->db, a.mst, invoices::InvoiceScope::window(a.chieu, a.tuNgay, a.denNgay));
}

// The companies of one batch run: each tax code once, in the order first given, at most kMaxBatchCompanies; a
// longer list is the failure text.
std::variant<std::vector<std::string>, std::string> batch_companies(const std::vector<std::string>& given) {
  std::vector<std::string> out;
  // The views point into `given`, which outlives this set. Views into `out` would dangle, since
  // its strings can move when the vector grows.
  std::set<std::string_view> seen;
  for (const std::string& mst : given) {
    // insert().second is true only for a code not met before, so A, B, A gives A, B. The batch
    // services process a repeated code twice, which makes this the place where repeats are
    // dropped.
    if (seen.insert(mst).second) out.push_back(mst);
  }
  // The limit applies after repeats are gone: 201 given codes with one repeated make 200 companies
  // and pass. The number shown in the message is likewise the count of distinct codes.
  if (out.size() > kMaxBatchCompanies) {
    return fmt::format("Mỗi lần chạy tối đa {} công ty (đã chọn {}). Hãy chia danh sách thành nhiều lần.",
                       kMaxBatchCompanies, out.size());
  }
  return out;
}

// Common path of the two batch commands. `run` receives the cleaned list and is called only when
// the list is within the limit, so a refused request touches no company.
template <class Run>
Result<records::ApiReply<KetQuaBatch>> batch_run(const CompanyListArgs& a, Run run) {
  auto companies = batch_companies(a.mstList);
  // The string alternative of the variant is the refusal text; past this check the vector
  // alternative is certain, so the std::get below cannot throw.
  if (auto* text = std::get_if<std::string>(&companies))
    return records::ApiReply<KetQuaBatch>::failure(Err::invalid_input(*text));
  return record_reply(run(std::get<std::vector<std::string>>(companies)));
}

Result<records::ApiReply<KetQuaBatch>> batch_posting(CommandContext& ctx, const CompanyListArgs& a) {
  // Capturing by reference is sound because batch_run calls the lambda before it returns and does
  // not keep it.
  return batch_run(a, [&](const std::vector<std::string>& list) {
    return service_hub_chay_batch_hach_toan(*ctx.state->db, list, SystemClock());
  });
}

Result<records::ApiReply<KetQuaBatch>> batch_stock_sync(CommandContext& ctx, const CompanyListArgs& a) {
  return batch_run(a, [&](const std::vector<std::string>& list) {
    return service_hub_chay_batch_dong_bo_kho(*ctx.state->db, list, SystemClock());
  });
}

}  // namespace

// Entries are sorted by command name. The three marked State::None have handlers that use only
// ctx.app; the other handlers dereference ctx.state->db, so check what a handler reads before
// giving it that mark.
std::vector<CommandEntry> commands() {
  return {
      command<RequestArgs<CeoDigestZaloRequest>>("ceo_gui_daily_digest_zalo", send_daily_digest),
      command<RadarArgs>("ceo_lay_du_lieu_radar", radar),
      command<InspectionArgs>("ke_toan_chay_thanh_tra_thue_ao", run_tax_inspection),
      command<TokenIdArgs>("ke_toan_delete_token", delete_token),
      command<MisaArgs>("ke_toan_export_misa_bridge", export_misa),
      command<RequestArgs<ZaloAlertRequest>>("ke_toan_gui_canh_bao_zalo", send_tax_risk_alert, State::None),
      command<NoArgs>("ke_toan_list_tokens", list_tokens),
      command<SaveTokenArgs>("ke_toan_save_token", save_token),
      command<NoArgs>("ke_toan_service_tax_dashboard", tax_dashboard),
      command<CompanyListArgs>("service_hub_chay_batch_dong_bo_kho", batch_stock_sync),
      command<CompanyListArgs>("service_hub_chay_batch_hach_toan", batch_posting),
      command<RequestArgs<BatchZaloAlertRequest>>("service_hub_gui_bao_cao_tien_do_zalo", send_batch_report,
                                                  State::None),
      command<RequestArgs<WatchdogZaloAlertRequest>>("watchdog_gui_canh_bao_zalo", send_watchdog_alert, State::None),
      command<WatchdogScanArgs>("watchdog_quet_trang_thai_hoa_don", scan_invoice_statuses),
  };
}

}  // namespace sokara::oversight
