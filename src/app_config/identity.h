// Who the application is and the one window it opens: constants read once by the window host at start-up.
#pragma once

#include <string_view>

#include "core/paths.h"

namespace sokara::app_config {

// The application's identity. The identifier names the per-user folders, so it never changes.
struct AppIdentity {
  std::string_view product_name;
  std::string_view version;
  std::string_view identifier;
  std::string_view description;
};

inline constexpr AppIdentity kAppIdentity{
    .product_name = "Sokara",
    .version = SOKARA_VERSION,
    .identifier = kAppIdentifier,
    .description = "Phần mềm kế toán - Hóa đơn điện tử & Sổ phụ ngân hàng",
};

// The settings of the window "main" that the host applies; sizes are logical pixels. Unlisted settings are the
// toolkit's defaults (no position, no maximum size, no proxy, no extra browser arguments, system theme).
struct WindowSettings {
  std::string_view label;
  std::string_view url;  // a path inside the embedded front end
  std::string_view title;
  double width;
  double height;
  double min_width;
  double min_height;
  bool center;
  bool resizable;
  bool maximizable;
  bool minimizable;
  bool closable;
  bool decorations;
  bool focus;
  bool visible;
  bool fullscreen;
  bool zoom_hotkeys_enabled;  // false: keyboard and wheel zoom shortcuts do nothing
  bool drag_drop_enabled;     // true: dropped files reach the page as drag-and-drop events with their paths
  bool incognito;             // false: the web view keeps its profile in the local data folder
};

inline constexpr WindowSettings kMainWindow{
    .label = "main",
    .url = "index.html",
    .title = "Sokara — Hóa Đơn Điện Tử",
    .width = 1280,
    .height = 800,
    .min_width = 1024,
    .min_height = 680,
    .center = true,
    .resizable = true,
    .maximizable = true,
    .minimizable = true,
    .closable = true,
    .decorations = true,
    .focus = true,
    .visible = true,
    .fullscreen = false,
    .zoom_hotkeys_enabled = false,
    .drag_drop_enabled = true,
    .incognito = false,
};

}  // namespace sokara::app_config
