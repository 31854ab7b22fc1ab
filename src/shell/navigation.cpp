#include "shell/navigation.h"

#include <algorithm>
#include <cctype>

namespace sokara::shell {

namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

// The scheme of an address as RFC 3986 spells it (a letter, then letters, digits, "+", "-", "."), lower-cased;
// empty when the address has none.
std::string uri_scheme(std::string_view uri) {
  auto colon = uri.find(':');
  if (colon == std::string_view::npos || colon == 0 || !std::isalpha(static_cast<unsigned char>(uri[0]))) return {};
  for (char c : uri.substr(0, colon)) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return {};
  }
  return lower(uri.substr(0, colon));
}

}  // namespace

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
  if (scheme == "mailto" || scheme == "tel") return uri.size() > scheme.size() + 1;
  return false;
}

NavigationVerdict decide_navigation(const NavigationRequest& request, std::string_view app_origin) {
  std::string_view uri = request.uri;
  if (request.kind == NavigationKind::navigate) {
    if (uri_origin(uri) == app_origin) return NavigationVerdict::allow;
    // A blob address carries the origin of the page that made it: "blob:sokara://localhost/<uuid>".
    if (uri_scheme(uri) == "blob" && uri_origin(uri.substr(5)) == app_origin) return NavigationVerdict::allow;
    if (uri == "about:blank" || uri == "about:srcdoc") return NavigationVerdict::allow;
  }
  if (request.user_initiated && opens_externally(uri)) return NavigationVerdict::open_externally;
  return NavigationVerdict::refuse;
}

}  // namespace sokara::shell
