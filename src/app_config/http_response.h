// A plain HTTP answer that both front doors (the window's scheme handlers and the loopback bridge) can send.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sokara::app_config {

struct HttpResponse {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;  // sent in this order; names as written here
  std::string body;

  // The value of the first header with exactly this name.
  std::optional<std::string_view> header(std::string_view name) const {
    for (const auto& [key, value] : headers) {
      if (key == name) return value;
    }
    return std::nullopt;
  }
};

}  // namespace sokara::app_config
