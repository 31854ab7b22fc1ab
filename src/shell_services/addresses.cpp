#include "shell_services/addresses.h"

#include <algorithm>
#include <cctype>

#include "core/unicode.h"
#include "core/utf8.h"

namespace sokara::shell_services {

namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  // The lambda takes unsigned char because std::tolower is undefined for the negative values that
  // bytes above 0x7F can have as plain char.
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

}  // namespace

std::string uri_scheme(std::string_view uri) {
  auto colon = uri.find(':');
  if (colon == std::string_view::npos || colon == 0 || !std::isalpha(static_cast<unsigned char>(uri[0]))) return {};
  for (char c : uri.substr(0, colon)) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return {};
  }
  return lower(uri.substr(0, colon));
}

std::string uri_origin(std::string_view uri) {
  std::string scheme = uri_scheme(uri);
  if (scheme.empty()) return {};
  std::string_view rest = uri.substr(scheme.size() + 1);
  if (!rest.starts_with("//")) return {};
  rest.remove_prefix(2);
  std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  // "user:pass@host" names the host after the last "@"; the user part never decides where we go.
  if (auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
  if (authority.empty()) return {};
  return scheme + "://" + lower(authority);
}

bool opens_externally(std::string_view uri) {
  std::string scheme = uri_scheme(uri);
  if (scheme == "http" || scheme == "https") return !uri_origin(uri).empty();
  // The bare "mailto:" has 7 characters, 6 + 1, and is refused; one more character is enough.
  if (scheme == "mailto" || scheme == "tel") return uri.size() > scheme.size() + 1;
  return false;
}

bool shell_open_admits(std::string_view url) {
  std::string_view rest;
  for (std::string_view prefix : {"mailto:", "tel:", "http://", "https://"}) {
    if (url.starts_with(prefix)) {
      rest = url.substr(prefix.size());
      break;
    }
  }
  if (rest.empty() || !is_valid_utf8(rest)) return false;
  // One word character, then any character but a line feed: a longer run of word characters ends the same way.
  Utf8Char first = utf8_decode_at(rest, 0);
  if (!is_unicode_word_char(first.value) || first.length >= rest.size()) return false;
  return utf8_decode_at(rest, first.length).value != U'\n';
}

}  // namespace sokara::shell_services
