/*
 * Opens a logged-in sidecar session and passes captcha answers between two threads. While log_in
 * waits, a captcha line puts a promise into the shared answer slot, emits an event and blocks on
 * the matching future. answer_captcha, called from elsewhere, takes the promise out and fulfils or
 * drops it, which wakes the login. A session is returned only after an accepted login with no
 * redirect reported.
 */
#include "tax_portal/portal_session.h"

#include <fmt/format.h>

#include <future>
#include <mutex>

#include "books/portal_profile.h"
#include "tax_portal/portal_login.h"
#include "tax_portal/sidecar_protocol.h"

namespace sokara::tax_portal {

namespace {

constexpr const char* kCaptchaCancelled = "Hủy nhập mã captcha hoặc lỗi phiên";

// Whole minutes are given in minutes, anything else in seconds: 300000 ms gives "5 phút", 1500 ms
// gives "1.5 giây".
std::string minutes_text(std::chrono::milliseconds limit) {
  if (limit.count() % 60000 == 0) return fmt::format("{} phút", limit.count() / 60000);
  return fmt::format("{} giây", std::chrono::duration<double>(limit).count());
}

// One captcha exchange: the new sender goes into the slot (dropping an older waiter's), the front end is asked,
// and the answer is sent to the sidecar; no reply to it is awaited.
Status relay_captcha(const PortalEnv& env, const AppState& state, SidecarChild& child, const Json& line) {
  auto image = line.find("image_base64");
  const std::string image_base64 = image != line.end() && image->is_string() ? image->get<std::string>() : "";
  if (env.captcha_answer_limit.count() <= 0) {
    child.terminate();
    return Err::failed(
        "Cổng GDT yêu cầu nhập mã captcha nhưng thao tác này không thể hỏi người dùng; hãy thử lại sau.");
  }
  std::promise<std::string> sender;
  std::future<std::string> answer = sender.get_future();
  {
    // The sender is in place before the event goes out, so a quick answer finds it. The lock ends
    // with this block because answer_captcha needs the same mutex while this thread waits.
    std::lock_guard lock(state.captcha_answer_slot->mu);
    state.captcha_answer_slot->value = std::move(sender);
  }
  try {
    env.events.emit(kRequireCaptchaEvent, records::to_record_json(CaptchaRequest{.image_base64 = image_base64}));
  } catch (const std::exception& e) {
    return Err::failed(e.what());
  }
  if (answer.wait_for(env.captcha_answer_limit) != std::future_status::ready) {
    child.terminate();
    return Err::failed(fmt::format("Hết thời gian chờ nhập mã captcha ({}); đăng nhập cổng GDT đã dừng.",
                                   minutes_text(env.captcha_answer_limit)));
  }
  std::string text;
  try {
    // get() throws when the sender was destroyed without a value, either because the user gave no
    // answer or because a newer captcha took the slot.
    text = answer.get();
  } catch (const std::future_error&) {
    return Err::failed(kCaptchaCancelled);
  }
  SidecarRequest submit = make_request("submit_captcha", "submit_captcha_session", Json{{"text", text}});
  return child.write_line(request_line(submit));
}

}  // namespace

Result<GdtSidecarSession> gdt_sidecar_session(const PortalEnv& env, const AppState& state, std::string_view mst,
                                              std::string_view mat_khau, bool allow_browser) {
  auto child = SidecarChild::start(env.sidecar);
  if (!child) return child.err();
  if (auto ready = child->read_line(); !ready) return ready.err();

  // The child moves into the session before the login, so the captcha handler and log_in work on
  // the same object that is returned.
  GdtSidecarSession session{std::move(*child)};
  LoginExchange exchange;
  exchange.setup_id = "setup_key_session";
  exchange.login_id = "login_session";
  exchange.allow_browser = allow_browser;
  exchange.on_other_login_line = [&](const Json& line) -> Status {
    const std::string* id = line_id(line);
    // Lines with another id, or none, are passed over and the wait for the login reply goes on.
    if (!id || *id != "require_captcha") return {};
    return relay_captcha(env, state, session.child, line);
  };
  auto login = log_in(session.child, exchange, mst, mat_khau, &session.session_key);
  if (!login) {
    session.child.terminate();
    return login.err();
  }
  switch (login->kind) {
    case LoginOutcome::Kind::ended:
      session.child.terminate();
      return Err::outside_service("Sidecar kết thúc trước khi đăng nhập");
    case LoginOutcome::Kind::refused:
      session.child.terminate();
      {
        const std::string cause = login->error ? *login->error : kUnknownCause;
        return Err::of(sidecar_error_kind(cause), std::string(kLoginRefusedPrefix) + cause);
      }
    case LoginOutcome::Kind::accepted:
      break;
  }
  auto redirect = books::xu_ly_mst_chuyen_huong(env.events, state, mst, login->data);
  if (!redirect) return redirect.err();
  // A redirect means the login belongs to another tax code, so the caller gets a failure carrying
  // the marker instead of a session.
  if (*redirect) {
    session.child.terminate();
    return Err::failed(books::gdt_mst_redirected_marker(**redirect));
  }
  return session;
}

Status answer_captcha(const AppState& state, std::optional<std::string> answer) {
  std::promise<std::string> sender;
  {
    std::lock_guard lock(state.captcha_answer_slot->mu);
    if (!state.captcha_answer_slot->value) return Err::failed(kNoCaptchaWaiting);
    sender = std::move(*state.captcha_answer_slot->value);
    // Moving the promise out leaves the optional filled, so it is reset by hand; a second answer
    // to the same captcha then finds the slot empty and fails with kNoCaptchaWaiting.
    state.captcha_answer_slot->value.reset();
  }
  // Without an answer the sender goes away unused, which ends the waiting login.
  if (!answer) return {};
  try {
    sender.set_value(std::move(*answer));
  } catch (const std::future_error&) {
    return Err::failed(kNoCaptchaWaiting);
  }
  return {};
}

}  // namespace sokara::tax_portal
