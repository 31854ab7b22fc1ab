#include "oversight/commands.h"

#include "dispatch/declare.h"
#include "oversight/records.h"

namespace sokara::oversight {

using records::boolean;
using records::date;
using records::int32;
using records::integer;
using records::list_of;
using records::text;
using records::u32;

std::vector<CommandEntry> commands() {
  return {
      pending("ceo_gui_daily_digest_zalo", {record_arg<CeoDigestZaloRequest>("request")}),
      pending("ceo_lay_du_lieu_radar", {arg("mstCty", text())}),
      pending("ke_toan_chay_thanh_tra_thue_ao", {arg("mst", text()), opt("tuNgay", date()), opt("denNgay", date())}),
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
      pending("watchdog_quet_trang_thai_hoa_don",
              {arg("mstCty", text()), opt("tuNgay", date()), opt("denNgay", date())}),
  };
}

}  // namespace sokara::oversight
