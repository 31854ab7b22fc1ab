// The window icon of the configuration: the program's own 32 x 32 emblem, drawn once in memory.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace sokara::app_config {

inline constexpr int kWindowIconSize = 32;
inline constexpr size_t kWindowIconBytes = size_t{kWindowIconSize} * kWindowIconSize * 4;

// The icon's pixels row by row from the top, 4 bytes each (red, green, blue, alpha; colour not premultiplied):
// a white invoice sheet with a folded corner and three ruled lines on a rounded teal tile. The window host sets it
// on the window "main" and as the default of every window without an icon of its own.
const std::array<uint8_t, kWindowIconBytes>& window_icon_rgba();

}  // namespace sokara::app_config
