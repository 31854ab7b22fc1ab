// The window through its module: libsokara_window.so beside the executable is opened on the first window and
// stays loaded until the process ends.
#include "shell/window_module.h"

#include <dlfcn.h>

#include <cstring>
#include <string>

#include "shell_services/process_control.h"

namespace sokara::shell {

namespace {

Result<const WindowModule*> load_module() {
  const auto executable = shell_services::SelfProcess::running_executable();
  if (executable.empty()) return Err::failed("Không xác định được thư mục của chương trình để nạp cửa sổ ứng dụng");
  const auto file = executable.parent_path() / kWindowModuleFile;
  void* handle = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) return Err::failed(std::string("Không nạp được thư viện cửa sổ ứng dụng (") + ::dlerror() + ")");
  ::dlerror();
  auto* entry = reinterpret_cast<const WindowModule* (*)()>(::dlsym(handle, kWindowModuleEntry));
  if (const char* why = ::dlerror(); !entry || why) {
    return Err::failed(std::string("Thư viện cửa sổ ứng dụng hỏng (") + (why ? why : kWindowModuleEntry) + ")");
  }
  const WindowModule* module = entry();
  if (!module || std::strcmp(module->version, SOKARA_VERSION) != 0) {
    return Err::failed(std::string("Thư viện cửa sổ ứng dụng không cùng bản với chương trình (") + file.string() +
                       ": " + (module ? module->version : "?") + ", chương trình " + SOKARA_VERSION + ")");
  }
  return module;
}

// Loaded once; the window's code runs until the process ends, so the module is never closed.
const Result<const WindowModule*>& loaded_module() {
  static const Result<const WindowModule*> module = load_module();
  return module;
}

}  // namespace

bool window_available() { return true; }

Result<std::unique_ptr<Window>> open_window(AppHandle& app, WindowConfig config) {
  const auto& module = loaded_module();
  if (!module) return module.err();
  auto opened = (*module)->open(app, std::move(config));
  if (!opened) return std::move(opened).err();
  return std::make_unique<Window>(*opened, (*module)->close);
}

// A window exists only once the module is loaded.
std::shared_ptr<shell_services::Dialogs> window_dialogs(Window& window) {
  return (*loaded_module())->dialogs(window.impl());
}

Status run_window(Window& window, Dispatcher& dispatcher, front_door::ServiceHost* services) {
  return (*loaded_module())->run(window.impl(), dispatcher, services);
}

void show_start_failure(Window& window, const std::string& text) {
  (*loaded_module())->show_failure(window.impl(), text);
}

}  // namespace sokara::shell
