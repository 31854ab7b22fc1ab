// The company's e-invoice portal password in clear text, for the moment of one login: read from the company row,
// opened with the app key, and sealed in place when an older row still held it in plain text.
#pragma once

#include <string>
#include <string_view>

#include "core/result.h"
#include "db/app_state.h"

namespace sokara::tax_portal {

// The password of the active company `mst` (compared exactly). A plain stored value is returned trimmed and written
// back sealed (a failed write-back is ignored). Fails with "Không tìm thấy cấu hình hoạt động cho MST …: …", the
// decryption message with its advice, or the cipher's text when sealing fails. Never logs the password.
Result<std::string> lay_mat_khau_gdt(const AppState& state, std::string_view mst);

}  // namespace sokara::tax_portal
