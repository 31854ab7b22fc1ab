// The window module, libsokara_window.so: the GTK and WebKit half of the window host, which the executable opens
// with dlopen from its own folder only when it shows a window. Its one entry point hands over the table below. The
// module is built with the executable and calls the executable's own code (the executable exports its symbols to
// it), so a module of another build is refused.
#pragma once

#include <memory>
#include <string>

#include "shell/window.h"

namespace sokara::shell {

// The module's file, looked up beside the running executable (/proc/self/exe) and nowhere else.
inline constexpr const char* kWindowModuleFile = "libsokara_window.so";
inline constexpr const char* kWindowModuleEntry = "sokara_window_module";

// The window host's functions, as window.h describes them, on the module's host record.
struct WindowModule {
  const char* version;  // SOKARA_VERSION of the build the module belongs to
  Result<Window::Impl*> (*open)(AppHandle& app, WindowConfig config);
  void (*close)(Window::Impl* window);
  std::shared_ptr<shell_services::Dialogs> (*dialogs)(Window::Impl& window);
  Status (*run)(Window::Impl& window, Dispatcher& dispatcher, front_door::ServiceHost* services);
  void (*show_failure)(Window::Impl& window, const std::string& text);
};

}  // namespace sokara::shell

// The entry point, defined by the module only.
extern "C" const sokara::shell::WindowModule* sokara_window_module();
