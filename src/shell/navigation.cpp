#include "shell/navigation.h"

namespace sokara::shell {

namespace {

using shell_services::uri_scheme;

}  // namespace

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
