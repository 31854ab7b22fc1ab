// The table generator and request resolution over a small fixture site whose expected results are known exactly.
#include <gtest/gtest.h>

#include "app_config/frontend_request.h"
#include "app_config/security.h"
#include "support/result_assert.h"
#include "test_support.h"

namespace sokara::app_config {
namespace {

using testing_support::contents;
using testing_support::nonce_attributes;
using testing_support::parse_policy;
using testing_support::sha256_source;

// The tests read the original files from the source tree through this path and compare them with
// what the generated table returns.
const std::filesystem::path kSite = std::filesystem::path(SOKARA_SOURCE_DIR) / "tests/fixtures/app_config/site";

TEST(EmbeddedSite, HoldsEveryFileAndStoresIdenticalFilesOnce) {
  const EmbeddedFrontend& site = test_site_frontend();
  std::vector<std::string_view> keys;
  for (const AssetEntry& e : site.assets) keys.push_back(e.path);
  // The keys are in byte order, in which capitals come before small letters, so "/Zeta.js"
  // precedes "/b/Beta.js".
  EXPECT_EQ(keys, (std::vector<std::string_view>{"/Zeta.js", "/b/Beta.js", "/copy.bin", "/docs/index.html",
                                                 "/dup/copy.bin", "/index.html", "/sub/alpha.mjs", "/theme.css"}));
  // Entries 2 and 4 are /copy.bin and /dup/copy.bin. Equal addresses prove that they share one
  // stored stream, which equal contents would not.
  EXPECT_EQ(site.assets[2].data.data(), site.assets[4].data.data());
  // /index.html is not in this list because the build writes nonce tokens into it, so its stored
  // text differs from the file on disk.
  for (const char* key : {"/Zeta.js", "/b/Beta.js", "/copy.bin", "/dup/copy.bin", "/theme.css"}) {
    // The leading slash is cut because joining a path with an absolute one would discard kSite.
    EXPECT_EQ(lookup_asset(site, key), contents(kSite / std::string(key).substr(1))) << key;
  }
}

TEST(EmbeddedSite, HashesEveryScriptOrderedByFileNameIgnoringCase) {
  const EmbeddedFrontend& site = test_site_frontend();
  std::vector<std::string> got;
  for (const CspSource& s : site.global_sources) {
    EXPECT_EQ(s.kind, CspKind::script);
    got.emplace_back(s.text);
  }
  // alpha.mjs < Beta.js < Zeta.js, although their paths sort the other way.
  EXPECT_EQ(got, (std::vector<std::string>{sha256_source(contents(kSite / "sub/alpha.mjs")),
                                           sha256_source(contents(kSite / "b/Beta.js")),
                                           sha256_source(contents(kSite / "Zeta.js"))}));
  // The opening quote and "sha256-" take 8 characters, the base64 of a 32-byte digest takes 44,
  // and the closing quote 1: 53 in all.
  EXPECT_EQ(got[0].size(), 53u);

  std::vector<std::string_view> pages;
  for (const PageCsp& p : site.pages) {
    pages.push_back(p.path);
    // No page of the fixture has sources of its own. Script files are covered by the global list
    // and inline elements by the nonces made for each response.
    EXPECT_TRUE(p.sources.empty());
  }
  EXPECT_EQ(pages, (std::vector<std::string_view>{"/docs/index.html", "/index.html"}));
}

TEST(EmbeddedSite, InlineElementsCarryFreshNoncesThatThePolicyNames) {
  auto page = resolve_request(test_site_frontend(), "/");
  ASSERT_OK(page);
  const std::string& html = page->bytes;
  // The build wrote a token into the inline <STYLE> and <script>; the module script with src and the element that
  // already had a nonce were left alone.
  EXPECT_NE(html.find("<script type=\"module\" src=\"/Zeta.js\"></script>"), std::string::npos);
  // The build's tokens begin with this text, so finding it would mean that one was sent without
  // being replaced by a nonce.
  EXPECT_EQ(html.find("__SOKARA_"), std::string::npos);
  auto nonces = nonce_attributes(html);
  // The attributes come in page order: the inline style, the inline script, then the element whose
  // own nonce, "keep", was already in the source.
  ASSERT_EQ(nonces.size(), 3u);
  const std::string& style_nonce = nonces[0];
  const std::string& script_nonce = nonces[1];
  EXPECT_EQ(nonces[2], "keep");
  // Both searches give the same position only if the first STYLE tag is the one with the nonce.
  // The tag keeps its capitals.
  EXPECT_EQ(html.find("<STYLE nonce=\"" + style_nonce + "\">p{}"), html.find("<STYLE"));

  auto policy = parse_policy(*page->csp);
  // The order is fixed: the configured sources, then the page's nonce, then the script hashes in
  // table order. The whole list is compared, so "keep" must not appear in it: a nonce written in
  // the source is not granted by the policy.
  EXPECT_EQ(policy["script-src"],
            (std::vector<std::string>{"'self'", "'wasm-unsafe-eval'", "blob:", "'nonce-" + script_nonce + "'",
                                      std::string(test_site_frontend().global_sources[0].text),
                                      std::string(test_site_frontend().global_sources[1].text),
                                      std::string(test_site_frontend().global_sources[2].text)}));
  EXPECT_EQ(policy["style-src"],
            (std::vector<std::string>{"'self'", "'unsafe-inline'", "'nonce-" + style_nonce + "'"}));
  // A directive that needs no nonce or hash comes out as configured.
  EXPECT_EQ(policy["connect-src"], parse_policy(kContentSecurityPolicy)["connect-src"]);
}

struct Route {
  std::string label;
  std::string path;
  std::string served_file;  // relative to the site
};

class EmbeddedSiteRoute : public ::testing::TestWithParam<Route> {};

TEST_P(EmbeddedSiteRoute, ResolvesThroughTheFallbacks) {
  auto page = resolve_request(test_site_frontend(), GetParam().path);
  ASSERT_OK(page);
  std::string expected = contents(kSite / GetParam().served_file);
  if (GetParam().served_file.ends_with(".html")) {
    // Each response has new nonces, so a page can match its file only up to the first of them. The
    // other files are compared whole.
    EXPECT_EQ(page->bytes.substr(0, 28), expected.substr(0, 28));  // before any nonce
  } else {
    EXPECT_EQ(page->bytes, expected);
  }
}

// A path with no file of its own is tried as a folder with an index page and with ".html" added:
// "/docs" gives docs/index.html and "/index" gives index.html. When nothing matches, as for
// "/nothing/here", the site's entry page is served, so a miss is no error while that page exists.
INSTANTIATE_TEST_SUITE_P(Paths, EmbeddedSiteRoute,
                         ::testing::Values(Route{"FolderIndex", "/docs", "docs/index.html"},
                                           Route{"FolderIndexWithSlash", "/docs/", "docs/index.html"},
                                           Route{"HtmlExtension", "/index", "index.html"},
                                           Route{"DoubleSlash", "/sub//alpha.mjs", "sub/alpha.mjs"},
                                           Route{"UnknownRoute", "/nothing/here", "index.html"},
                                           Route{"EmptyPath", "", "index.html"}),
                         [](const auto& info) { return info.param.label; });

TEST(EmbeddedSite, WithoutAnEntryPageEveryMissReportsTheRequestedName) {
  const EmbeddedFrontend empty{};
  // The error names the decoded path without its outer slashes, or index.html for the root. In the
  // last case %20 becomes a space and the byte FF, which is not valid UTF-8, becomes the
  // replacement character EF BF BD.
  for (auto [path, error] :
       {std::pair{"/", "asset not found: index.html"}, std::pair{"", "asset not found: index.html"},
        std::pair{"/ke_toan/", "asset not found: ke_toan"},
        std::pair{"/a%20b%FF", "asset not found: a b\xEF\xBF\xBD"}}) {
    auto resolved = resolve_request(empty, path);
    ASSERT_FALSE(resolved.ok()) << path;
    EXPECT_EQ(resolved.error(), error);
  }
  // Through the handler the same miss becomes a 500 whose body is the error text. The query is
  // dropped before the lookup, and the origin header is set on failures as well.
  HttpResponse response = handle_frontend_request(empty, "sokara://localhost/?x=1", "sokara://localhost");
  EXPECT_EQ(response.status, 500);
  EXPECT_EQ(response.header("Content-Type"), "text/plain");
  EXPECT_EQ(response.header("Access-Control-Allow-Origin"), "sokara://localhost");
  EXPECT_EQ(response.body, "asset not found: index.html");
}

TEST(EmbeddedSite, ABrokenStreamCountsAsMissing) {
  const AssetEntry assets[] = {{"/index.html", "not brotli at all"}};
  const EmbeddedFrontend broken{.assets = assets, .global_sources = {}, .pages = {}};
  EXPECT_EQ(lookup_asset(broken, "/index.html"), std::nullopt);
  // The entry page is also the last fallback, so with its stream unreadable nothing is left to
  // serve, and the request fails as if the file were absent.
  auto resolved = resolve_request(broken, "/index.html");
  ASSERT_FALSE(resolved.ok());
  EXPECT_EQ(resolved.error(), "asset not found: index.html");

  // A valid stream followed by stray bytes is refused too.
  const AssetEntry& good = test_site_frontend().assets[0];
  // The first entry is /Zeta.js, whose stream decodes when unchanged. One byte after its end is
  // enough for the lookup to return nothing.
  std::string padded = std::string(good.data) + "x";
  const AssetEntry trailing[] = {{"/Zeta.js", padded}};
  EXPECT_EQ(lookup_asset(EmbeddedFrontend{.assets = trailing, .global_sources = {}, .pages = {}}, "/Zeta.js"),
            std::nullopt);
}

}  // namespace
}  // namespace sokara::app_config
