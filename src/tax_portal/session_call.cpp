/*
 * Turns a stored invoice into the portal's lookup payload and carries one request over a sidecar's
 * line exchange. gdt_session_call fetches the password, opens a session with it and lets
 * send_one_request do the talking, each step returning its error before the next begins.
 */
#include "tax_portal/session_call.h"

#include "core/utf8.h"
#include "tax_portal/invoice_mapping.h"
#include "tax_portal/portal_password.h"
#include "tax_portal/portal_session.h"
#include "tax_portal/sidecar_protocol.h"

namespace sokara::tax_portal {

namespace {

bool blank(std::string_view text) { return trim_unicode_space(text).empty(); }

}  // namespace

Result<Json> tham_so_tra_cuu_hoa_don(const invoices::HoaDon& hoa_don) {
  // Reduced to digits before the check, so a form symbol with text but no digit is refused like a
  // blank one. The other three are only tested for blankness and go out exactly as stored.
  const std::string khmshdon = digits_only(hoa_don.ky_hieu_mau);
  if (blank(hoa_don.mst_nguoi_ban) || blank(hoa_don.ky_hieu_hd) || blank(hoa_don.so_hd) || khmshdon.empty()) {
    return Err::invalid_input(kThieuThamSoTraCuu);
  }
  return Json{{"khhdon", hoa_don.ky_hieu_hd},
              {"khmshdon", khmshdon},
              {"nbmst", hoa_don.mst_nguoi_ban},
              {"shdon", hoa_don.so_hd}};
}

Result<Json> send_one_request(SidecarChild& child, std::string_view request_id, std::string_view action,
                              const Json& payload, std::string_view no_detail) {
  const SidecarRequest request = make_request(std::string(action), std::string(request_id), payload);
  if (auto st = child.write_line(request_line(request)); !st) return st.err();
  auto reply = await_reply(child, request_id);
  if (!reply) return reply.err();
  // Two layers to tell apart: a failed read was returned above, while an empty optional here means
  // the output ended before a line with this id came.
  if (!*reply) return Err::outside_service("Sidecar kết thúc trước khi trả kết quả");
  if (!(*reply)->success) return reply_failure(**reply, no_detail);
  return std::move((*reply)->data);
}

Result<Json> gdt_session_call(const PortalEnv& env, const AppState& state, std::string_view mst,
                              std::string_view request_id, std::string_view action, const Json& payload,
                              bool allow_browser) {
  auto password = lay_mat_khau_gdt(state, mst);
  if (!password) return password.err();
  auto session = gdt_sidecar_session(env, state, mst, *password, allow_browser);
  if (!session) return session.err();
  auto result = send_one_request(session->child, request_id, action, payload);
  // Comes before the result is handed back, so a failed request ends the sidecar just as a
  // successful one does.
  session->child.terminate();
  return result;
}

}  // namespace sokara::tax_portal
