/*
 * Makes the bridge's access token and judges the token, Host and Origin that a request presents.
 * Host and Origin end in one shared test of the "host:port" text, so the two cannot drift apart.
 * Nothing is remembered between calls: the caller supplies the port and the expected token each
 * time.
 */
#include "bridge/access.h"

#include <fmt/format.h>
#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <span>

#include "core/digest.h"

namespace sokara::bridge {

namespace {

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           // std::tolower is undefined for negative values, which a plain char may hold, hence the
           // casts.
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

bool is_local_authority(std::string_view authority, int port) {
  std::string suffix = fmt::format(":{}", port);
  // With port 8080 the suffix is ":8080": "localhost:8080" leaves "localhost", while ":8080" alone
  // has no host and is refused by the length test.
  if (authority.size() <= suffix.size() || !authority.ends_with(suffix)) return false;
  auto host = authority.substr(0, authority.size() - suffix.size());
  return host == "127.0.0.1" || equals_ignoring_case(host, "localhost");
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

}  // namespace

Result<std::string> new_token() {
  std::array<unsigned char, 32> bytes{};
  if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
    return Err::failed("Không tạo được mã truy cập ngẫu nhiên cho cầu nối");
  }
  std::string token = to_hex(std::span<const std::uint8_t>(bytes));
  // A plain memset on a buffer about to go out of scope may be optimised away; this call is not.
  OPENSSL_cleanse(bytes.data(), bytes.size());
  return token;
}

// An empty `expected` matches nothing, not even an empty `presented`, so no request passes before
// a token exists.
bool same_token(std::string_view presented, std::string_view expected) {
  // The length of the token is no secret; its bytes are.
  if (presented.size() != expected.size() || expected.empty()) return false;
  return CRYPTO_memcmp(presented.data(), expected.data(), expected.size()) == 0;
}

bool host_allowed(std::string_view host, int port) { return is_local_authority(host, port); }

bool origin_allowed(std::string_view origin, int port) {
  constexpr std::string_view kScheme = "http://";
  // substr shortens to what is there, so an origin shorter than the scheme fails here and never
  // reaches the substr below, which would throw.
  if (!equals_ignoring_case(origin.substr(0, kScheme.size()), kScheme)) return false;
  return is_local_authority(origin.substr(kScheme.size()), port);
}

std::string token_cookie_name(int port) { return fmt::format("sokara_token_{}", port); }

std::string cookie_value(std::string_view header, std::string_view name) {
  // For "a=1; b=2" and the name "b", the first pass takes "a=1" and leaves " b=2", whose space
  // trim removes. Only the first '=' splits a pair, so a value may contain more of them, and the
  // first pair of that name wins.
  while (!header.empty()) {
    auto end = header.find(';');
    auto pair = trim(header.substr(0, end));
    header = end == std::string_view::npos ? std::string_view{} : header.substr(end + 1);
    auto eq = pair.find('=');
    if (eq != std::string_view::npos && trim(pair.substr(0, eq)) == name) return std::string(trim(pair.substr(eq + 1)));
  }
  return {};
}

}  // namespace sokara::bridge
