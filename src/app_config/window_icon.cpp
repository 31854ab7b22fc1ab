#include "app_config/window_icon.h"

#include <algorithm>
#include <cmath>

namespace sokara::app_config {

namespace {

struct Rgb {
  double r, g, b;
};

constexpr Rgb kTile{15, 118, 110};    // teal
constexpr Rgb kSheet{255, 255, 255};  // white
constexpr Rgb kFold{153, 214, 206};   // light teal
constexpr Rgb kRule{15, 118, 110};

// Each pixel is sampled 4 x 4 times, so the rounded corners and the fold's edge come out smooth.
constexpr int kSamples = 4;

bool inside_rounded(double x, double y, double left, double top, double right, double bottom, double radius) {
  if (x < left || x >= right || y < top || y >= bottom) return false;
  double cx = std::clamp(x, left + radius, right - radius);
  double cy = std::clamp(y, top + radius, bottom - radius);
  return std::hypot(x - cx, y - cy) <= radius;
}

// What lies at one point of the 32 x 32 square; false where the icon is transparent.
bool colour_at(double x, double y, Rgb& out) {
  if (!inside_rounded(x, y, 0, 0, 32, 32, 7)) return false;
  out = kTile;
  // The sheet: 15 x 21 with its top right corner folded over (a 5-pixel triangle).
  constexpr double kLeft = 8.5, kTop = 5.5, kRight = 23.5, kBottom = 26.5, kFoldSize = 5;
  if (x < kLeft || x >= kRight || y < kTop || y >= kBottom) return true;
  double into_corner = (x - (kRight - kFoldSize)) - (y - kTop);  // > 0: beyond the fold's diagonal
  if (x >= kRight - kFoldSize && y < kTop + kFoldSize) {
    if (into_corner > 0) return true;  // cut away: the tile shows through
    out = kFold;
    return true;
  }
  out = kSheet;
  // Three ruled lines, the last one shorter, as on an invoice.
  constexpr double kRuleLeft = 11.5;
  const double rules[][2] = {{12.5, 20.5}, {16.5, 20.5}, {20.5, 16.5}};
  for (const auto& [top, right] : rules) {
    if (y >= top && y < top + 2 && x >= kRuleLeft && x < right) out = kRule;
  }
  return true;
}

std::array<uint8_t, kWindowIconBytes> draw_icon() {
  std::array<uint8_t, kWindowIconBytes> pixels{};
  for (int py = 0; py < kWindowIconSize; ++py) {
    for (int px = 0; px < kWindowIconSize; ++px) {
      double r = 0, g = 0, b = 0;
      int covered = 0;
      for (int sy = 0; sy < kSamples; ++sy) {
        for (int sx = 0; sx < kSamples; ++sx) {
          Rgb c{};
          if (!colour_at(px + (sx + 0.5) / kSamples, py + (sy + 0.5) / kSamples, c)) continue;
          r += c.r, g += c.g, b += c.b;
          ++covered;
        }
      }
      uint8_t* p = &pixels[(static_cast<size_t>(py) * kWindowIconSize + px) * 4];
      if (covered == 0) continue;
      p[0] = static_cast<uint8_t>(std::lround(r / covered));
      p[1] = static_cast<uint8_t>(std::lround(g / covered));
      p[2] = static_cast<uint8_t>(std::lround(b / covered));
      p[3] = static_cast<uint8_t>(std::lround(255.0 * covered / (kSamples * kSamples)));
    }
  }
  return pixels;
}

}  // namespace

const std::array<uint8_t, kWindowIconBytes>& window_icon_rgba() {
  static const std::array<uint8_t, kWindowIconBytes> pixels = draw_icon();
  return pixels;
}

}  // namespace sokara::app_config
