/*
 * Runs two exchanges in strict order over the sidecar's lines: the key request and its reply, then
 * the login sealed under that key and its reply. Request ids tie each reply to its request. A
 * refused login or an ended output comes back as a LoginOutcome, while anything that breaks the
 * exchange is an error.
 */
#include "tax_portal/portal_login.h"

#include <openssl/rand.h>

#include <span>

#include "core/digest.h"
#include "local_at_rest/column_cipher.h"
#include "tax_portal/sidecar_protocol.h"

namespace sokara::tax_portal {

std::string credentials_text(std::string_view mst, std::string_view mat_khau) {
  return write_json(Json{{"mat_khau", mat_khau}, {"mst", mst}});
}

Result<LoginOutcome> log_in(SidecarChild& child, const LoginExchange& exchange, std::string_view mst,
                            std::string_view mat_khau, std::array<unsigned char, 32>* session_key) {
  CipherKey key{};
  if (RAND_bytes(key.data(), static_cast<int>(key.size())) != 1) {
    return Err::failed("Không tạo được khóa phiên bảo mật IPC");
  }
  // Copied out before the exchange starts, so the caller's array is filled even when a later step
  // fails.
  if (session_key) *session_key = key;

  SidecarRequest setup = make_request("setup_key", exchange.setup_id);
  setup.payload["key"] = to_hex(std::span<const std::uint8_t>(key.data(), key.size()));
  if (auto st = child.write_line(request_line(setup)); !st) return st.err();
  AwaitOptions setup_wait;
  setup_wait.parse_label = exchange.setup_label;
  auto setup_reply = await_reply(child, exchange.setup_id, setup_wait);
  if (!setup_reply) return setup_reply.err();
  if (*setup_reply && !(*setup_reply)->success) return Err::outside_service(kKeySetupRefused);

  auto sealed = seal_ipc_payload(credentials_text(mst, mat_khau), key);
  if (!sealed) return sealed.err();
  SidecarRequest login = make_request("login", exchange.login_id);
  // The credentials travel as ciphertext, IV and tag; the payload beside them holds just the
  // browser settings.
  login.encrypted = Json{{"ciphertext", sealed->ciphertext}, {"iv", sealed->iv}, {"tag", sealed->tag}};
  if (exchange.allow_browser) login.payload["allow_browser"] = *exchange.allow_browser;
  login.payload["headless"] = false;
  if (auto st = child.write_line(request_line(login)); !st) return st.err();

  AwaitOptions login_wait;
  login_wait.parse_label = exchange.login_label;
  login_wait.on_other = exchange.on_other_login_line;
  auto reply = await_reply(child, exchange.login_id, login_wait);
  if (!reply) return reply.err();
  LoginOutcome outcome;
  // `outcome` starts as `ended`, so output that stops before a reply returns it unchanged.
  if (!*reply) return outcome;
  if ((*reply)->success) {
    outcome.kind = LoginOutcome::Kind::accepted;
    outcome.data = std::move((*reply)->data);
  } else {
    outcome.kind = LoginOutcome::Kind::refused;
    outcome.error = std::move((*reply)->error);
  }
  return outcome;
}

}  // namespace sokara::tax_portal
