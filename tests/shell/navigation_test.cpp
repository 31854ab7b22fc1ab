// Where the window may go: the app origin stays, a user's link outside leaves for the default handler, the rest
// is refused.
#include "shell/navigation.h"

#include <gtest/gtest.h>

#include "support/case_name.h"

namespace sokara::shell {
namespace {

constexpr std::string_view kApp = "sokara://localhost";

struct NavCase {
  const char* uri;
  NavigationKind kind;
  bool user;
  NavigationVerdict verdict;
};

class DecideNavigation : public ::testing::TestWithParam<NavCase> {};

TEST_P(DecideNavigation, Verdict) {
  const auto& c = GetParam();
  EXPECT_EQ(decide_navigation({.uri = c.uri, .kind = c.kind, .user_initiated = c.user}, kApp), c.verdict) << c.uri;
}

using K = NavigationKind;
using V = NavigationVerdict;

INSTANTIATE_TEST_SUITE_P(
    Cases, DecideNavigation,
    ::testing::Values(
        // Our own pages, in any letter case, and what our pages make for themselves.
        NavCase{"sokara://localhost/index.html", K::navigate, false, V::allow},
        NavCase{"SOKARA://LocalHost/ke_toan?x=1#y", K::navigate, false, V::allow},
        NavCase{"blob:sokara://localhost/5b0c1c9e-1111-2222-3333-444455556666", K::navigate, true, V::allow},
        NavCase{"about:blank", K::navigate, false, V::allow}, NavCase{"about:srcdoc", K::navigate, false, V::allow},
        // Another origin never loads in the window: a user's link leaves, a script's is refused.
        NavCase{"https://example.com/a", K::navigate, true, V::open_externally},
        NavCase{"https://example.com/a", K::navigate, false, V::refuse},
        NavCase{"http://127.0.0.1:8080/", K::navigate, true, V::open_externally},
        NavCase{"mailto:ke.toan@example.com", K::navigate, true, V::open_externally},
        NavCase{"tel:+84901234567", K::navigate, true, V::open_externally},
        NavCase{"sokara://localhost@evil.example/", K::navigate, false, V::refuse},
        NavCase{"sokara://localhost.evil.example/", K::navigate, false, V::refuse},
        NavCase{"sokara://localhost:8080/", K::navigate, false, V::refuse},
        NavCase{"blob:https://evil.example/1234", K::navigate, true, V::refuse},
        NavCase{"asset://localhost/%2Fetc%2Fpasswd", K::navigate, true, V::refuse},
        NavCase{"file:///etc/passwd", K::navigate, true, V::refuse},
        NavCase{"javascript:alert(1)", K::navigate, true, V::refuse},
        NavCase{"data:text/html,<p>x</p>", K::navigate, true, V::refuse},
        NavCase{"about:config", K::navigate, true, V::refuse},
        // New windows: target "_blank" links of the user open outside; nothing opens a second window.
        NavCase{"https://example.com/tin-tuc", K::new_window, true, V::open_externally},
        NavCase{"HTTPS://example.com/", K::new_window, true, V::open_externally},
        NavCase{"https://example.com/", K::new_window, false, V::refuse},
        NavCase{"sokara://localhost/index.html", K::new_window, true, V::refuse},
        NavCase{"ftp://example.com/", K::new_window, true, V::refuse},
        NavCase{"mailto:", K::new_window, true, V::refuse}, NavCase{"https://", K::new_window, true, V::refuse}),
    [](const auto& info) {
      const auto& c = info.param;
      return std::string(c.kind == K::new_window ? "NewWindow_" : "Navigate_") + (c.user ? "User_" : "Script_") +
             testing::case_name(c.uri);
    });

TEST(UriOrigin, SchemeAndHostLowerCasedUserPartDropped) {
  EXPECT_EQ(uri_origin("SOKARA://LocalHost/a/b?c#d"), "sokara://localhost");
  EXPECT_EQ(uri_origin("http://user:pw@Example.COM:8080/x"), "http://example.com:8080");
  EXPECT_EQ(uri_origin("mailto:a@b.c"), "");
  EXPECT_EQ(uri_origin("no scheme here"), "");
  EXPECT_EQ(uri_origin("1http://x/"), "");
}

}  // namespace
}  // namespace sokara::shell
