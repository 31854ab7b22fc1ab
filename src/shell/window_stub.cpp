// A build without the desktop window (SOKARA_WITH_WINDOW off): the process entry serves through the bridge.
#include "shell/window.h"

namespace sokara::shell {

bool window_available() { return false; }

Status run_window(AppHandle&, Dispatcher&, const WindowConfig&) { return Err{"Bản dựng này không có cửa sổ ứng dụng"}; }

}  // namespace sokara::shell
