// A logged-in e-invoice portal session for one company, handed to the caller for its own requests: a sidecar with a
// fresh session key, logged in with the company's sealed credentials, any captcha relayed to the front end with the
// event "require-captcha" and answered through AppState's captcha slot, and a redirect to another tax code refused.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "core/result.h"
#include "db/app_state.h"
#include "records/fields.h"
#include "tax_portal/portal_env.h"
#include "tax_portal/sidecar_process.h"

namespace sokara::tax_portal {

// The event that asks the front end for a captcha answer, and its payload: the portal's captcha image (base64).
inline constexpr const char* kRequireCaptchaEvent = "require-captcha";
struct CaptchaRequest {
  std::string image_base64{};
  static constexpr const char* kRecordName = "CaptchaRequest";
  static auto fields() { return std::make_tuple(records::field("image_base64", &CaptchaRequest::image_base64)); }
};

// An open session; the sidecar is killed when the session ends.
struct GdtSidecarSession {
  SidecarChild child;
  std::array<unsigned char, 32> session_key{};
};

// Opens a session for `mst` with the clear password `mat_khau`. Fails with the start texts of the sidecar, "Không
// thể thiết lập khóa phiên bảo mật IPC", "Sidecar kết thúc trước khi đăng nhập", "Lỗi đăng nhập cổng thuế GDT: …",
// "Hủy nhập mã captcha hoặc lỗi phiên" (a newer captcha took the slot), the captcha time-out text, the redirect
// check's text or "GDT_MST_REDIRECTED:{mst}"; and with any read, write or parse failure of the exchange.
Result<GdtSidecarSession> gdt_sidecar_session(const PortalEnv& env, const AppState& state, std::string_view mst,
                                              std::string_view mat_khau, bool allow_browser);

// The event that asks for a captcha answer is answered through this command; its argument "answer" is the typed
// text, or null to give up the login.
inline constexpr const char* kSubmitCaptchaCommand = "submit_portal_captcha";
inline constexpr const char* kNoCaptchaWaiting = "Không có đăng nhập cổng GDT nào đang chờ mã captcha";

// Hands the user's answer to the login waiting for the latest captcha, which sends it to the portal; none gives the
// login up ("Hủy nhập mã captcha hoặc lỗi phiên"). Fails with kNoCaptchaWaiting when no login waits.
Status answer_captcha(const AppState& state, std::optional<std::string> answer);

}  // namespace sokara::tax_portal
