// The asset protocol serves files of the application's folders only, opened once below their folder without
// following links, and never the back end's private files.
#include "app_config/asset_protocol.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <thread>

#include "app_config/open_beneath.h"
#include "db/init_database.h"
#include "local_at_rest/app_key.h"
#include "local_at_rest/session_files.h"
#include "support/case_name.h"
#include "support/temp_dir.h"

namespace sokara::app_config {
namespace {

namespace fs = std::filesystem;

// Eight bytes of signature and sixteen of text make 24, the total that the Content-Range cases
// below count on.
const std::string kPng = std::string("\x89PNG\r\n\x1A\n", 8) + "0123456789abcdef";
constexpr std::string_view kPageOrigin = "sokara://localhost";

// encodeURIComponent of a path, as the page writes an asset address.
std::string encode(const std::string& path) {
  // The leading '/' belongs to the address; the path's own separators are escaped, so "/a b"
  // becomes "/%2Fa%20b".
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out = "/";
  // Bytes are taken unsigned because std::isalnum is undefined for negative values and the shift
  // below must yield 0 to 15; "í" becomes "%C3%AD".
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

// Three folders that are served and one beside them that is not, with a file link and a folder
// link inside the data folder leading to it. Each test gets a fresh tree.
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
  // Escapes the path as the page would. Tests that need their own spelling of the address or
  // another scope call serve_asset themselves.
  HttpResponse get(const std::string& file, std::string_view range = {}) {
    std::string path = encode(file);
    return serve_asset(scope_, {.path = path, .range = range, .page_origin = kPageOrigin});
  }

  testing::TempDir temp_;
  // Bound to temp_, which must stay declared before it, since members are initialised in the order
  // of declaration.
  const fs::path& root_ = temp_.path();
  AssetScope scope_;
};

// The two files lie under different folders of the scope, and one has a space in its name, so the
// unescaping of the address is covered too.
TEST_F(AssetProtocol, ServesAFileOfTheDataFolderWithItsTypeAndOrigin) {
  for (const fs::path& file : {root_ / "data/anh/logo cty.png", root_ / "res/icon.png"}) {
    HttpResponse r = get(file.string());
    EXPECT_EQ(r.status, 200) << file;
    EXPECT_EQ(r.header("Content-Type"), "image/png");
    EXPECT_EQ(r.header("Access-Control-Allow-Origin"), kPageOrigin);
    EXPECT_EQ(r.body, kPng);
  }
}

// One Range header and the answer expected for the 24-byte file. An empty content_range stands for
// a header that is missing.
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
  // A 416 case has no part of the file to compare with; its first and length are only fillers.
  if (c.status != 416) {
    EXPECT_EQ(r.body, kPng.substr(c.first, c.length)) << c.range;
  }
}

// "bytes=-3" means the last three bytes, from 24 - 3 = 21, and 10-999 is cut at byte 23, leaving
// 14. Of two ranges only the first is answered. A start of 24 lies just past the last byte and
// gives 416, while a reversed range or another unit is ignored and the whole file comes back with
// 200.
INSTANTIATE_TEST_SUITE_P(Ranges, AssetRange,
                         ::testing::Values(RangeCase{"bytes=2-5", 206, "bytes 2-5/24", 2, 4},
                                           RangeCase{"bytes=20-", 206, "bytes 20-23/24", 20, 4},
                                           RangeCase{"bytes=-3", 206, "bytes 21-23/24", 21, 3},
                                           RangeCase{"bytes=10-999", 206, "bytes 10-23/24", 10, 14},
                                           RangeCase{"bytes=0-0, 5-6", 206, "bytes 0-0/24", 0, 1},
                                           RangeCase{"bytes=24-", 416, "bytes */24", 0, 0},
                                           RangeCase{"bytes=5-2", 200, "", 0, 24},
                                           RangeCase{"items=0-1", 200, "", 0, 24}),
                         [](const auto& info) { return testing::case_name(info.param.range); });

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
    // The missing file outside gets 403 as well, not 404, so the answer does not tell whether a
    // file exists there.
    EXPECT_EQ(r.status, 403) << file;
    EXPECT_TRUE(r.body.empty()) << file;
  }
}

TEST_F(AssetProtocol, ADotDotSpelledInPercentEscapesIsResolvedToo) {
  // Written by hand because encode() would turn each '%' into "%25", and the dots would then still
  // be escaped after one decoding.
  std::string path = "/" + (root_ / "data").string() + "/%2E%2E/outside/secret.txt";
  EXPECT_EQ(serve_asset(scope_, {.path = path, .range = {}, .page_origin = kPageOrigin}).status, 403);
}

// Inside a served folder the answer is 404 rather than 403, also for things that exist but are not
// regular files.
TEST_F(AssetProtocol, AMissingFileOrAFolderInsideIsNotFound) {
  // Opening a FIFO for reading normally waits for a writer, so a plain blocking open would hang
  // this test instead of failing it.
  ASSERT_EQ(::mkfifo((root_ / "data/anh/pipe").c_str(), 0600), 0);
  EXPECT_EQ(get((root_ / "data/anh/khong_co.png").string()).status, 404);
  EXPECT_EQ(get((root_ / "data/anh").string()).status, 404);
  EXPECT_EQ(get((root_ / "data/anh/pipe").string()).status, 404) << "a FIFO neither blocks nor is served";
  EXPECT_EQ(get((root_ / "cache/chua_tao/x.png").string()).status, 404);
}

// The back end's own files stay private even though they lie in the data folder, however the path is spelled.
TEST_F(AssetProtocol, RefusesTheBackEndsPrivateFilesOfTheDataFolder) {
  const fs::path data = root_ / "data";
  const std::string db = database_path(data);
  // The files are really created, so that a 403 below cannot be confused with the answer for a
  // missing file.
  for (const fs::path& file : {data / kAppKeyFileName, fs::path(db), fs::path(db + "-wal"), fs::path(db + "-shm"),
                               fs::path(pre_migrate_backup_path(db)), data / kGdtSessionsDir / "0101.json",
                               data / kTaxPortalSessionsDir / "0101.json", data / "backups" / "sokara_0101.json"}) {
    testing::put(file, "private");
  }
  // A scope whose data folder is itself given through a link, to check that private files are
  // recognised under that name too.
  fs::create_directory_symlink(data, root_ / "data_alias");
  AssetScope through_alias = make_asset_scope({root_ / "data_alias", {}, {}});
  // The last three spellings hold "..", "." and a doubled separator, which a comparison of the raw
  // text with the private paths would miss.
  for (const std::string& path : {
           (data / kAppKeyFileName).string(),
           db,
           db + "-wal",
           db + "-shm",
           pre_migrate_backup_path(db),
           (data / kGdtSessionsDir / "0101.json").string(),
           (data / kTaxPortalSessionsDir / "0101.json").string(),
           (data / "backups" / "sokara_0101.json").string(),
           data.string() + "/anh/../app.key",
           data.string() + "/./sokara.db",
           data.string() + "//gdt-sessions/0101.json",
       }) {
    HttpResponse r = get(path);
    EXPECT_EQ(r.status, 403) << path;
    EXPECT_TRUE(r.body.empty()) << path;
  }
  std::string via_alias = encode((root_ / "data_alias" / kAppKeyFileName).string());
  EXPECT_EQ(serve_asset(through_alias, {.path = via_alias, .range = {}, .page_origin = kPageOrigin}).status, 403);
  // The same file by its real path, though the scope was given the link.
  std::string canonical = encode((data / kAppKeyFileName).string());
  EXPECT_EQ(serve_asset(through_alias, {.path = canonical, .range = {}, .page_origin = kPageOrigin}).status, 403);
  // Guards against a scope that passes the checks above by refusing everything.
  EXPECT_EQ(get((data / "anh/logo cty.png").string()).status, 200) << "the user's own files are still served";
}

// The check and the read are one open: a folder swapped for a link to the outside while requests run is either
// the folder or refused, never followed.
TEST_F(AssetProtocol, AFolderSwappedForALinkNeverLeadsOut) {
  // The two files share a name but not their content, so the body alone shows which folder was
  // read.
  testing::put(root_ / "data/doi/tep.txt", "bên trong");
  fs::create_directory(root_ / "outside/doi");
  testing::put(root_ / "outside/doi/tep.txt", "bí mật");
  fs::create_directory_symlink(root_ / "outside/doi", root_ / "data/doi_link");
  std::atomic<bool> stop{false};
  std::thread swapper([&] {
    const fs::path folder = root_ / "data/doi", parked = root_ / "data/doi_parked", link = root_ / "data/doi_link";
    // Each round ends with the names where they began. Between two renames the folder's name may
    // be absent or belong to the link, so a request can rightly fail at any moment.
    while (!stop) {
      // Two renames: first the folder steps aside and the link takes its name, then the other way round.
      ::rename(folder.c_str(), parked.c_str());
      ::rename(link.c_str(), folder.c_str());
      ::rename(folder.c_str(), link.c_str());
      ::rename(parked.c_str(), folder.c_str());
    }
  });
  int served = 0;
  for (int i = 0; i < 3000; ++i) {
    HttpResponse r = get((root_ / "data/doi/tep.txt").string());
    ASSERT_NE(r.body, "bí mật") << "a link outside was followed";
    // Refusals are expected while the name is missing or is the link, so the status is counted
    // instead of asserted.
    if (r.status == 200) ++served;
  }
  stop = true;
  swapper.join();
  // If no request had been served, the loop would have shown nothing about what a successful read
  // returns.
  EXPECT_GT(served, 0);
}

TEST_F(AssetProtocol, AFolderLeftEmptyAllowsNothing) {
  AssetScope only_data = make_asset_scope({root_ / "data", {}, {}});
  std::string res = encode((root_ / "res/icon.png").string());
  EXPECT_EQ(serve_asset(only_data, {.path = res, .range = {}, .page_origin = kPageOrigin}).status, 403);
  // The empty paths are dropped from the scope instead of being kept as roots.
  EXPECT_EQ(only_data.roots.size(), 1u);
}

// Both ways of opening below a folder refuse the same things: the kernel's and the walk name by name.
struct BeneathCase {
  std::string name;
  std::string relative;
  int error;  // 0: opened
};

// Each case runs once per method, nine cases by two methods, and both must give the same error
// number.
class OpenBeneath : public ::testing::TestWithParam<std::tuple<BeneathCase, BeneathMethod>> {};

TEST_P(OpenBeneath, RefusesLinksAndWaysOut) {
  const auto& [c, method] = GetParam();
  testing::TempDir temp;
  const fs::path& root = temp.path();
  testing::put(root / "in/anh/a.png", "a");
  testing::put(root / "out/b.txt", "b");
  // The links to "a.png" and "anh" stay inside the folder and are refused all the same: the rule
  // is no links, not merely no way out.
  fs::create_symlink("a.png", root / "in/anh/alias.png");
  fs::create_symlink(root / "out/b.txt", root / "in/ra_ngoai.txt");
  fs::create_directory_symlink("anh", root / "in/anh_alias");
  // O_PATH gives a descriptor that only marks the place to resolve names from; the folder's
  // content cannot be read through it.
  FileHandle folder(::open((root / "in").c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  ASSERT_TRUE(folder);

  OpenedBeneath opened = open_beneath(folder.get(), c.relative, method);
  EXPECT_EQ(opened.error, c.error) << c.relative;
  // A handle comes back exactly when there is no error.
  EXPECT_EQ(static_cast<bool>(opened.file), c.error == 0);
}

std::string beneath_case_name(const ::testing::TestParamInfo<std::tuple<BeneathCase, BeneathMethod>>& info) {
  const auto& [c, method] = info.param;
  // The suffix keeps the names apart, as in "PlainFile_Walk" and "PlainFile_Openat2"; GoogleTest
  // needs them unique within a suite.
  return c.name + (method == BeneathMethod::walk ? "_Walk" : "_Openat2");
}

// ELOOP marks a link anywhere on the way, EXDEV a path that leaves the folder:
// "anh/../../out/b.txt" climbs one level above it, and an absolute path starts outside. A folder
// opens without error here, so the 404 for folders tested above has to come from the code that
// serves assets.
INSTANTIATE_TEST_SUITE_P(Cases, OpenBeneath,
                         ::testing::Combine(::testing::Values(BeneathCase{"PlainFile", "anh/a.png", 0},
                                                              BeneathCase{"TrailingSeparatorOnAFolder", "anh/", 0},
                                                              BeneathCase{"LinkStayingInside", "anh/alias.png", ELOOP},
                                                              BeneathCase{"LinkLeadingOut", "ra_ngoai.txt", ELOOP},
                                                              BeneathCase{"LinkedFolderOnTheWay", "anh_alias/a.png",
                                                                          ELOOP},
                                                              BeneathCase{"Missing", "anh/khong_co.png", ENOENT},
                                                              BeneathCase{"FileUsedAsFolder", "anh/a.png/x", ENOTDIR},
                                                              BeneathCase{"DotDot", "anh/../../out/b.txt", EXDEV},
                                                              BeneathCase{"Absolute", "/etc/passwd", EXDEV}),
                                            ::testing::Values(BeneathMethod::openat2, BeneathMethod::walk)),
                         beneath_case_name);

}  // namespace
}  // namespace sokara::app_config
