// The table of this build against the front end's build output on disk: every file, its type and its policy.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

#include "app_config/frontend_request.h"
#include "app_config/security.h"
#include "support/result_assert.h"
#include "test_support.h"

namespace sokara::app_config {
namespace {

namespace fs = std::filesystem;
using testing_support::contents;
using testing_support::nonce_attributes;
using testing_support::parse_policy;
using testing_support::sha256_source;

const fs::path kDist = SOKARA_FRONTEND_DIST;

// The files of the build output by key, or none when the front end was not built (the table is then empty too).
std::map<std::string, fs::path> dist_files() {
  std::map<std::string, fs::path> files;
  std::error_code ec;
  // The overload with an error code returns false for a missing directory instead of throwing, so
  // an unbuilt front end gives an empty map.
  if (!fs::is_directory(kDist, ec)) return files;
  for (const auto& e : fs::recursive_directory_iterator(kDist)) {
    // generic_string writes forward slashes on every platform, which the table's keys use too.
    if (e.is_regular_file()) files["/" + fs::relative(e.path(), kDist).generic_string()] = e.path();
  }
  return files;
}

class FrontendBuild : public ::testing::Test {
 protected:
  void SetUp() override {
    files_ = dist_files();
    // A skip in SetUp keeps the test body from running, so the tests below can rely on files_
    // being filled and on the table having as many entries.
    if (files_.empty()) GTEST_SKIP() << "front end not built (" << kDist << "): run scripts/build-frontend.sh";
    ASSERT_EQ(embedded_frontend().assets.size(), files_.size()) << "table older than " << kDist;
  }

  // The entry chunk: the one module script of index.html.
  std::string entry_chunk() const {
    std::smatch m;
    std::string html = contents(kDist / "index.html");
    // The backslash before the last quote keeps the bracket and quote from ending the raw string
    // early. The regex reads it as a plain quote.
    EXPECT_TRUE(std::regex_search(html, m, std::regex(R"(<script type="module" crossorigin src="([^"]+)\")")));
    // The match points into html, so it has to be copied into the returned string before html goes
    // out of scope, as the conversion here does.
    return m[1];
  }

  // Rebuilds the hash list the policy should hold from the files on disk. Sorting is by file name
  // in lower case, without the folder, the order in which the table lists its global sources.
  std::vector<std::string> script_sources() const {
    std::vector<std::pair<std::string, std::string>> named;  // lower-case file name, source
    for (const auto& [key, path] : files_) {
      if (!key.ends_with(".js") && !key.ends_with(".mjs")) continue;
      std::string name = path.filename().string();
      std::transform(name.begin(), name.end(), name.begin(), ::tolower);
      named.emplace_back(name, sha256_source(contents(path)));
    }
    std::sort(named.begin(), named.end());
    std::vector<std::string> sources;
    for (auto& [name, source] : named) sources.push_back(source);
    return sources;
  }

  std::map<std::string, fs::path> files_;
};

std::string_view expected_type(std::string_view key) {
  if (key.ends_with(".html")) return "text/html";
  if (key.ends_with(".js") || key.ends_with(".mjs")) return "text/javascript";
  if (key.ends_with(".css")) return "text/css";
  if (key.ends_with(".ttf")) return "application/font-sfnt";
  if (key.ends_with(".png")) return "image/png";
  if (key.ends_with(".jpg")) return "image/jpeg";
  if (key.ends_with(".svg")) return "image/svg+xml";
  // No served type equals "?", so a new kind of file in the build fails the type check until it is
  // added here.
  return "?";
}

TEST_F(FrontendBuild, EveryFileIsServedWithItsTypeAndOnlyPagesCarryAPolicy) {
  size_t fonts = 0;
  for (const auto& [key, path] : files_) {
    auto served = resolve_request(embedded_frontend(), key);
    ASSERT_OK(served) << key << ": " << served.error();
    EXPECT_EQ(served->content_type, expected_type(key)) << key;
    EXPECT_EQ(served->csp.has_value(), key.ends_with(".html")) << key;
    // Pages are not compared with the disk because their nonce tokens are replaced when they are
    // served.
    if (!key.ends_with(".html")) {
      // Comparing inside EXPECT_TRUE keeps a mismatch from printing two whole files, some of them
      // binary.
      EXPECT_TRUE(served->bytes == contents(path)) << key;
    }
    // The comparison counts as 0 or 1, so this adds up the .ttf files. Adding or removing a font
    // in the build changes the number expected below.
    fonts += key.ends_with(".ttf");
  }
  EXPECT_EQ(fonts, 6u);
}

struct RouteCase {
  std::string name;
  std::string uri;  // "{o}" stands for the origin, "{entry}" for the entry chunk's file name
  bool entry_page;  // else the entry chunk
};

// WithParamInterface adds the parameter without a second Test base, and the SetUp of
// FrontendBuild, with its skip, still applies.
class FrontendRoute : public FrontendBuild, public ::testing::WithParamInterface<RouteCase> {};

TEST_P(FrontendRoute, ResolvesToTheEntryPageOrChunk) {
  const RouteCase& c = GetParam();
  std::string entry = entry_chunk();
  const std::string origin = "sokara://localhost";
  std::string uri = std::regex_replace(c.uri, std::regex(R"(\{entry\})"), fs::path(entry).filename().string());
  uri = std::regex_replace(uri, std::regex(R"(\{o\})"), origin);
  HttpResponse r = handle_frontend_request(embedded_frontend(), uri, origin);
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.header("Access-Control-Allow-Origin"), origin);
  if (!c.entry_page) {
    EXPECT_EQ(r.header("Content-Type"), "text/javascript");
    // A missing header comes back as an empty optional, which tests as false.
    EXPECT_FALSE(r.header("Content-Security-Policy"));
    EXPECT_TRUE(r.body == contents(kDist / entry.substr(1)));
    return;
  }
  EXPECT_EQ(r.header("Content-Type"), "text/html");
  EXPECT_EQ(r.body, contents(kDist / "index.html"));  // no token, so the page is sent as built
  ASSERT_TRUE(r.header("Content-Security-Policy"));
  auto policy = parse_policy(*r.header("Content-Security-Policy"));
  // The entry page has no inline element that needs a nonce, so its script-src is the three
  // configured sources followed by the hash of every script file.
  std::vector<std::string> script_src = {"'self'", "'wasm-unsafe-eval'", "blob:"};
  for (auto& s : script_sources()) script_src.push_back(s);
  EXPECT_EQ(policy["script-src"], script_src);
  auto configured = parse_policy(kContentSecurityPolicy);
  configured["script-src"] = script_src;
  // With script-src replaced, the whole maps are compared, so no other directive may be changed,
  // added or lost.
  EXPECT_EQ(policy, configured);
}

// The last three cases still reach the chunk: query and fragment are cut off, %2F is decoded to a
// slash, and a backslash separates like one. OtherOrigin names a real file but does not begin with
// the origin, so it gets the entry page.
INSTANTIATE_TEST_SUITE_P(Paths, FrontendRoute,
                         ::testing::Values(RouteCase{"Root", "{o}/", true}, RouteCase{"Empty", "{o}", true},
                                           RouteCase{"RouteKey", "{o}/ke_toan", true},
                                           RouteCase{"RouteKeyWithSlash", "{o}/cau_hinh/", true},
                                           RouteCase{"IndexWithoutExtension", "{o}/index", true},
                                           RouteCase{"OtherOrigin", "http://elsewhere/assets/{entry}", true},
                                           RouteCase{"QueryAndFragment", "{o}/assets/{entry}?v=1&x=2#phan", false},
                                           RouteCase{"EncodedSeparator", "{o}/assets%2F{entry}", false},
                                           RouteCase{"Backslash", "{o}/assets\\{entry}", false}),
                         [](const auto& info) { return info.param.name; });

TEST_F(FrontendBuild, EachLoadOfTheInvoiceTemplateHasItsOwnStyleNonce) {
  std::vector<std::string> nonces;
  // Two loads are needed to show that the nonce is made per response and not once per build or
  // process.
  for (int load = 0; load < 2; ++load) {
    auto page = resolve_request(embedded_frontend(), "/invoice-template/invoice.html");
    ASSERT_OK(page);
    auto in_page = nonce_attributes(page->bytes);
    ASSERT_EQ(in_page.size(), 1u);
    EXPECT_NE(page->bytes.find("<style nonce=\"" + in_page[0] + "\">"), std::string::npos);
    auto policy = parse_policy(*page->csp);
    EXPECT_EQ(policy["style-src"],
              (std::vector<std::string>{"'self'", "'unsafe-inline'", "'nonce-" + in_page[0] + "'"}));
    // The template has no script nonce: three configured sources and one hash for each script file
    // make up the whole list.
    EXPECT_EQ(policy["script-src"].size(), 3 + script_sources().size());
    nonces.push_back(in_page[0]);
  }
  EXPECT_NE(nonces[0], nonces[1]);

  auto page = resolve_request(embedded_frontend(), "/invoice-template/invoice.html");
  // The template's own placeholders must survive serving, which replaces only the build's nonce
  // tokens.
  for (const char* placeholder : {"{{BACKGROUND_URL}}", "{{SIGN_CHECK_URL}}", "{{ITEM_ROWS}}", "{{TIEN_BANG_CHU}}"}) {
    EXPECT_NE(page->bytes.find(placeholder), std::string::npos) << placeholder;
  }
}

TEST_F(FrontendBuild, BothSignatureMarksAreOneStoredFile) {
  auto a = resolve_request(embedded_frontend(), "/invoice-assets/sign-check.jpg");
  auto b = resolve_request(embedded_frontend(), "/invoice-template/assets/sign-check.jpg");
  ASSERT_TRUE(a.ok() && b.ok());
  EXPECT_EQ(a->content_type, "image/jpeg");
  EXPECT_TRUE(a->bytes == b->bytes);
  size_t streams = 0;
  const AssetEntry* first = nullptr;
  for (const AssetEntry& e : embedded_frontend().assets) {
    if (!e.path.ends_with("/sign-check.jpg")) continue;
    if (!first) first = &e;
    // Counts the entries whose data lies elsewhere than the first one's. Zero means that all the
    // copies share one stream; the two requests above already showed that both paths exist.
    streams += e.data.data() != first->data.data();
  }
  EXPECT_EQ(streams, 0u);
}

}  // namespace
}  // namespace sokara::app_config
