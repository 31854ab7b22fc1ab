// Where the window may go: it stays on the application's own origin; a user's link to the outside world leaves
// for the desktop's default handler; everything else is refused.
#pragma once

#include <string>
#include <string_view>

#include "shell_services/addresses.h"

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

using shell_services::opens_externally;
using shell_services::uri_origin;

// The verdict for one navigation of a window whose pages come from `app_origin` ("sokara://localhost"): the same
// origin, blob addresses made by our pages and "about:blank"/"about:srcdoc" frames load in place; a user's
// navigation or new-window link to an address that opens externally goes to the default handler; the rest is
// refused. The window never opens a second window.
NavigationVerdict decide_navigation(const NavigationRequest& request, std::string_view app_origin);

}  // namespace sokara::shell
