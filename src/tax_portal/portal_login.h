// The sidecar's key set-up and login, shared by every flow that logs in to the e-invoice portal: a fresh 32-byte
// session key is installed, then the credentials {"mat_khau","mst"} go out sealed under it (AES-256-GCM), never in
// clear. Each flow gives its own request ids, diagnostics and handling of other lines, and reads the outcome in its
// own words.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/json.h"
#include "core/result.h"
#include "tax_portal/sidecar_process.h"

namespace sokara::tax_portal {

// The request ids and diagnostics of one flow's login.
struct LoginExchange {
  std::string setup_id;  // "setup_key_session", "setup_key_1", "setup_key_test"
  std::string login_id;  // "login_session", "login_1", "test_login"
  // Labels of the unparsable-line diagnostic of the two waits; empty: the JSON reader's text alone.
  std::string setup_label;
  std::string login_label;
  std::optional<bool> allow_browser;  // sent in the login payload when set
  // Sees every other line while the login reply is awaited (the captcha relay); none: such lines are dropped.
  std::function<Status(const Json&)> on_other_login_line;
};

// How the login ended when nothing failed on the way.
struct LoginOutcome {
  enum class Kind { accepted, refused, ended };
  Kind kind = Kind::ended;
  Json data;                         // accepted: the reply's data (null when absent)
  std::optional<std::string> error;  // refused: the reply's error when it is a text
};

// The refusal texts common to the flows.
inline constexpr const char* kKeySetupRefused = "Không thể thiết lập khóa phiên bảo mật IPC";
inline constexpr const char* kLoginRefusedPrefix = "Lỗi đăng nhập cổng thuế GDT: ";
inline constexpr const char* kUnknownCause = "Không rõ nguyên nhân";

// The credentials text: {"mat_khau":…,"mst":…}, compact, keys ascending.
std::string credentials_text(std::string_view mst, std::string_view mat_khau);

// Installs a fresh session key and logs in. The end of the output before the key reply is no failure (the login
// is still written); a refused key set-up fails with kKeySetupRefused. The session key is put in `session_key` when
// given. Fails on a read, write or sealing error, the inactivity limit, an unparsable line or a failure of
// `on_other_login_line`.
Result<LoginOutcome> log_in(SidecarChild& child, const LoginExchange& exchange, std::string_view mst,
                            std::string_view mat_khau, std::array<unsigned char, 32>* session_key = nullptr);

}  // namespace sokara::tax_portal
