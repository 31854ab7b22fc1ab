// A build without the desktop window (SOKARA_WITH_WINDOW off): the process entry serves through the bridge.
#include "shell/window.h"

namespace sokara::shell {

bool window_available() { return false; }

Result<std::unique_ptr<Window>> open_window(AppHandle&, WindowConfig) {
  return Err::failed("Bản dựng này không có cửa sổ ứng dụng");
}

std::shared_ptr<shell_services::Dialogs> window_dialogs(Window&) {
  return std::make_shared<shell_services::NoDialogs>();
}

Status run_window(Window&, Dispatcher&, front_door::ServiceHost*) {
  return Err::failed("Bản dựng này không có cửa sổ ứng dụng");
}

void show_start_failure(Window&, const std::string&) {}

}  // namespace sokara::shell
