// Where the window may go: it stays on the application's own origin; a user's link to the outside world leaves
// for the desktop's default handler; everything else is refused.
#pragma once

#include <string>
#include <string_view>

namespace sokara::shell {

enum class NavigationKind {
  navigate,    // the page itself (or one of its frames) is about to load the address
  new_window,  // a link with target "_blank" or window.open
};

enum class NavigationVerdict { allow, refuse, open_externally };

struct NavigationRequest {
  std::string_view uri;
  NavigationKind kind = NavigationKind::navigate;
  bool user_initiated = false;  // a click or key press of the user, not a script on its own
};

// "scheme://host[:port]" of an address, scheme and host in lower case and any user part dropped; empty for an
// address without an authority ("mailto:", "about:blank").
std::string uri_origin(std::string_view uri);

// True for the addresses the default handler may open: "http://", "https://", "mailto:" and "tel:" (scheme in any
// case) with something after the scheme.
bool opens_externally(std::string_view uri);

// The verdict for one navigation of a window whose pages come from `app_origin` ("sokara://localhost"): the same
// origin, blob addresses made by our pages and "about:blank"/"about:srcdoc" frames load in place; a user's
// navigation or new-window link to an address that opens externally goes to the default handler; the rest is
// refused. The window never opens a second window.
NavigationVerdict decide_navigation(const NavigationRequest& request, std::string_view app_origin);

}  // namespace sokara::shell
