// The four Zalo senders: each composes its message, delivers it once with post_zalo_webhook and answers the front
// end from the outcome (a failed delivery is an ordinary answer with success false, never a rejected call). The
// error: no HTTP client could be created.
#pragma once

#include "core/clock.h"
#include "core/result.h"
#include "db/pool.h"
#include "oversight/records.h"
#include "oversight/zalo_delivery.h"
#include "records/fields.h"

namespace sokara::oversight {

// The tax-risk alert; the client's error text is the error unchanged.
Result<records::ApiReply<KetQuaGuiCanhBao>> ke_toan_gui_canh_bao_zalo(const ZaloDelivery& how,
                                                                      const ZaloAlertRequest& request,
                                                                      const Clock& clock);

// The watchdog alert; the error begins "Lỗi tạo HTTP client: ".
Result<records::ApiReply<KetQuaGuiZalo>> watchdog_gui_canh_bao_zalo(const ZaloDelivery& how,
                                                                    const WatchdogZaloAlertRequest& request,
                                                                    const Clock& clock);

// The owner's daily digest of the company's radar, computed afresh; the error begins "Lỗi tạo HTTP client: ".
Result<records::ApiReply<bool>> gui_daily_digest(const ZaloDelivery& how, db::Pool& pool,
                                                 const CeoDigestZaloRequest& request, const Clock& clock);

// The report of a finished batch; the error begins "Lỗi tạo HTTP client: ".
Result<records::ApiReply<bool>> service_hub_gui_bao_cao_tien_do_zalo(const ZaloDelivery& how,
                                                                     const BatchZaloAlertRequest& request,
                                                                     const Clock& clock);

}  // namespace sokara::oversight
