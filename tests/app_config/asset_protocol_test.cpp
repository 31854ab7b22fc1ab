// The asset protocol serves files of the application's folders only, judged on the resolved path.
#include "app_config/asset_protocol.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace sokara::app_config {
namespace {

namespace fs = std::filesystem;

const std::string kPng = std::string("\x89PNG\r\n\x1A\n", 8) + "0123456789abcdef";
constexpr std::string_view kPageOrigin = "sokara://localhost";

// encodeURIComponent of a path, as the page writes an asset address.
std::string encode(const std::string& path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out = "/";
  for (unsigned char c : path) {
    if (std::isalnum(c) || std::string_view("-_.!~*'()").find(static_cast<char>(c)) != std::string_view::npos) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

class AssetProtocol : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* dir : {"data/anh", "cache", "res", "outside"}) fs::create_directories(root_ / dir);
    testing::put(root_ / "data/anh/logo cty.png", kPng);
    testing::put(root_ / "res/icon.png", kPng);
    testing::put(root_ / "outside/secret.txt", "bí mật");
    fs::create_symlink(root_ / "outside/secret.txt", root_ / "data/link.txt");
    fs::create_directory_symlink(root_ / "outside", root_ / "data/ra_ngoai");
    scope_ = make_asset_scope({root_ / "data", root_ / "cache", root_ / "res"});
  }
  HttpResponse get(const std::string& file, std::string_view range = {}) {
    std::string path = encode(file);
    return serve_asset(scope_, {.path = path, .range = range, .page_origin = kPageOrigin});
  }

  testing::TempDir temp_;
  const fs::path& root_ = temp_.path();
  AssetScope scope_;
};

TEST_F(AssetProtocol, ServesAFileOfTheDataFolderWithItsTypeAndOrigin) {
  for (const fs::path& file : {root_ / "data/anh/logo cty.png", root_ / "res/icon.png"}) {
    HttpResponse r = get(file.string());
    EXPECT_EQ(r.status, 200) << file;
    EXPECT_EQ(r.header("Content-Type"), "image/png");
    EXPECT_EQ(r.header("Access-Control-Allow-Origin"), kPageOrigin);
    EXPECT_EQ(r.body, kPng);
  }
}

struct RangeCase {
  std::string range;
  int status;
  std::string content_range;
  size_t first;  // of the body within the file
  size_t length;
};

class AssetRange : public AssetProtocol, public ::testing::WithParamInterface<RangeCase> {};

TEST_P(AssetRange, AnswersByteRanges) {
  const RangeCase& c = GetParam();
  HttpResponse r = get((root_ / "data/anh/logo cty.png").string(), c.range);
  EXPECT_EQ(r.status, c.status) << c.range;
  EXPECT_EQ(r.header("Content-Range").value_or(""), c.content_range) << c.range;
  if (c.status != 416) {
    EXPECT_EQ(r.body, kPng.substr(c.first, c.length)) << c.range;
  }
}

INSTANTIATE_TEST_SUITE_P(Ranges, AssetRange,
                         ::testing::Values(RangeCase{"bytes=2-5", 206, "bytes 2-5/24", 2, 4},
                                           RangeCase{"bytes=20-", 206, "bytes 20-23/24", 20, 4},
                                           RangeCase{"bytes=-3", 206, "bytes 21-23/24", 21, 3},
                                           RangeCase{"bytes=10-999", 206, "bytes 10-23/24", 10, 14},
                                           RangeCase{"bytes=0-0, 5-6", 206, "bytes 0-0/24", 0, 1},
                                           RangeCase{"bytes=24-", 416, "bytes */24", 0, 0},
                                           RangeCase{"bytes=5-2", 200, "", 0, 24},
                                           RangeCase{"items=0-1", 200, "", 0, 24}));

TEST_F(AssetProtocol, RefusesEverythingOutsideTheFolders) {
  const std::string data = (root_ / "data").string();
  for (const std::string& file : {
           (root_ / "outside/secret.txt").string(),
           data + "/../outside/secret.txt",  // ".." out of the data folder
           data + "/anh/../../outside/secret.txt",
           data + "/link.txt",             // a link inside that points outside
           data + "/ra_ngoai/secret.txt",  // through a linked folder
           data + "/../../../../etc/passwd",
           data + "x/anh/logo cty.png",  // a sibling whose name starts like the folder
           (root_ / "outside/missing.png").string(),
           std::string("anh/logo cty.png"),  // not absolute
       }) {
    HttpResponse r = get(file);
    EXPECT_EQ(r.status, 403) << file;
    EXPECT_TRUE(r.body.empty()) << file;
  }
}

TEST_F(AssetProtocol, ADotDotSpelledInPercentEscapesIsResolvedToo) {
  std::string path = "/" + (root_ / "data").string() + "/%2E%2E/outside/secret.txt";
  EXPECT_EQ(serve_asset(scope_, {.path = path, .range = {}, .page_origin = kPageOrigin}).status, 403);
}

TEST_F(AssetProtocol, AMissingFileOrAFolderInsideIsNotFound) {
  EXPECT_EQ(get((root_ / "data/anh/khong_co.png").string()).status, 404);
  EXPECT_EQ(get((root_ / "data/anh").string()).status, 404);
  EXPECT_EQ(get((root_ / "cache/chua_tao/x.png").string()).status, 404);
}

TEST_F(AssetProtocol, AFolderLeftEmptyAllowsNothing) {
  AssetScope only_data = make_asset_scope({root_ / "data", {}, {}});
  std::string res = encode((root_ / "res/icon.png").string());
  EXPECT_EQ(serve_asset(only_data, {.path = res, .range = {}, .page_origin = kPageOrigin}).status, 403);
  EXPECT_EQ(only_data.roots.size(), 1u);
}

}  // namespace
}  // namespace sokara::app_config
