// One request about one stored invoice on the e-invoice portal: the lookup payload that names the invoice to the
// portal, one request over an already open session, and one request over a fresh session opened and ended for it.
#pragma once

#include <string>
#include <string_view>

#include "core/json.h"
#include "core/result.h"
#include "db/app_state.h"
#include "invoices/records.h"
#include "tax_portal/portal_env.h"
#include "tax_portal/sidecar_process.h"

namespace sokara::tax_portal {

// The one refusal of an invoice that the portal cannot be asked about.
inline constexpr const char* kThieuThamSoTraCuu =
    "Hóa đơn thiếu MST người bán, ký hiệu, số hóa đơn hoặc ký hiệu mẫu để gọi GDT";

// The lookup payload {"khhdon","khmshdon","nbmst","shdon"}, four texts: the stored symbol, the digits of the form
// symbol, the seller's tax code (for purchases too) and the number, as stored. Fails with kThieuThamSoTraCuu when
// the seller's code, the symbol or the number is blank, or the form symbol has no digit.
Result<Json> tham_so_tra_cuu_hoa_don(const invoices::HoaDon& hoa_don);

// Writes one request {action, id, payload} on `child` and waits for the line with the same id: its data (null when
// absent) on success, else its error text or `no_detail`. Fails with "Sidecar kết thúc trước khi trả kết quả"
// at the end of the output, the read or write error's text, or the JSON reader's text for a line that is not JSON.
// Other lines are dropped. The child is left running.
Result<Json> send_one_request(SidecarChild& child, std::string_view request_id, std::string_view action,
                              const Json& payload, std::string_view no_detail = "Không gọi được GDT");

// Logs in for company `mst` with its stored password on a sidecar of its own, sends one request, and ends that
// sidecar whatever came of it. Fails with the password's or the login's text, or as send_one_request.
Result<Json> gdt_session_call(const PortalEnv& env, const AppState& state, std::string_view mst,
                              std::string_view request_id, std::string_view action, const Json& payload,
                              bool allow_browser);

}  // namespace sokara::tax_portal
