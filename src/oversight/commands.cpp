#include "oversight/commands.h"

#include <optional>
#include <string>
#include <tuple>

#include "core/app_handle.h"
#include "core/clock.h"
#include "db/app_state.h"
#include "dispatch/declare.h"
#include "oversight/high_risk_sellers.h"
#include "oversight/invoice_watchdog.h"
#include "oversight/records.h"
#include "oversight/tax_inspection.h"

namespace sokara::oversight {

using records::boolean;
using records::date;
using records::int32;
using records::integer;
using records::list_of;
using records::text;
using records::u32;

namespace {

// Arguments of the commands; the keys are the front end's top-level camelCase keys.

// The inspection takes its dates as they come: an empty `tuNgay` is a start before every date, not a missing one.
struct InspectionArgs {
  std::string mst;
  std::optional<std::string> tuNgay;
  std::optional<std::string> denNgay;
  static auto fields() {
    using records::field;
    return std::make_tuple(field("mst", &InspectionArgs::mst), field("tuNgay", &InspectionArgs::tuNgay),
                           field("denNgay", &InspectionArgs::denNgay));
  }
};

struct WatchdogScanArgs {
  std::string mstCty;
  std::optional<std::string> tuNgay;
  std::optional<std::string> denNgay;
  static auto fields() {
    using records::field;
    return std::make_tuple(field("mstCty", &WatchdogScanArgs::mstCty),
                           field("tuNgay", &WatchdogScanArgs::tuNgay, date()),
                           field("denNgay", &WatchdogScanArgs::denNgay, date()));
  }
};

Result<records::ApiReply<KetQuaThanhTra>> run_tax_inspection(CommandContext& ctx, const InspectionArgs& a) {
  auto sellers = HighRiskSellers::load(ctx.app.resource_dir);
  if (!sellers) return Err{sellers.error()};
  const SystemClock clock;
  return record_reply(chay_thanh_tra_thue(*ctx.state->db, a.mst, a.tuNgay, a.denNgay, *sellers, clock));
}

Result<records::ApiReply<KetQuaQuetHoaDon>> scan_invoice_statuses(CommandContext& ctx, const WatchdogScanArgs& a) {
  auto sellers = HighRiskSellers::load(ctx.app.resource_dir);
  if (!sellers) return Err{sellers.error()};
  const SystemClock clock;
  return record_reply(quet_trang_thai_hoa_don(*ctx.state->db, a.mstCty, a.tuNgay, a.denNgay, *sellers, clock));
}

}  // namespace

std::vector<CommandEntry> commands() {
  return {
      pending("ceo_gui_daily_digest_zalo", {record_arg<CeoDigestZaloRequest>("request")}),
      pending("ceo_lay_du_lieu_radar", {arg("mstCty", text())}),
      command<InspectionArgs>("ke_toan_chay_thanh_tra_thue_ao", run_tax_inspection),
      pending("ke_toan_delete_token", {arg("id", integer())}),
      pending("ke_toan_export_misa_bridge",
              {arg("mst", text()), arg("chieu", text()), arg("tuNgay", date()), arg("denNgay", date())}),
      pending("ke_toan_gui_canh_bao_zalo", {record_arg<ZaloAlertRequest>("request")}, State::None),
      pending("ke_toan_list_tokens", {}),
      pending("ke_toan_save_token", {record_arg<SaveTokenInput>("input")}),
      pending("ke_toan_service_tax_dashboard", {}),
      pending("service_hub_chay_batch_dong_bo_kho", {arg("mstList", list_of(text()))}),
      pending("service_hub_chay_batch_hach_toan", {arg("mstList", list_of(text()))}),
      pending("service_hub_gui_bao_cao_tien_do_zalo", {record_arg<BatchZaloAlertRequest>("request")}, State::None),
      pending("watchdog_gui_canh_bao_zalo", {record_arg<WatchdogZaloAlertRequest>("request")}, State::None),
      command<WatchdogScanArgs>("watchdog_quet_trang_thai_hoa_don", scan_invoice_statuses),
  };
}

}  // namespace sokara::oversight
