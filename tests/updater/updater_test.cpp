// The updater against a loopback HTTPS feed, with keys and signatures made at test time by minisign: the check,
// the signed download with its progress, the refusal of anything not signed by the configured key, and the
// atomic installation.
#include "updater/updater.h"

#include <elf.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <future>
#include <optional>

#include "core/base64.h"
#include "core/install_settings.h"
#include "documents/document_fixtures.h"
#include "shell_services/services.h"
#include "shell_services/stand_ins.h"
#include "support/child_process.h"
#include "support/result_assert.h"
#include "support/stand_in_server.h"
#include "support/temp_dir.h"
#include "support/test_certificates.h"

namespace sokara::updater {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// The ELF header of this test program (a program of this machine) with its type set to `type`, then `text`: the
// head of a program (ET_EXEC, or ET_DYN for a position-independent one) or of a shared library (ET_DYN).
std::string native_elf(uint16_t type, const std::string& text) {
  // Taking the header from the running test gives the class, byte order and machine of this build
  // without naming them, so the result fits whatever machine runs the tests.
  std::string header = testing::contents("/proc/self/exe").substr(0, sizeof(Elf64_Ehdr));
  // The type field is the two bytes right after the EI_NIDENT identification bytes, written low
  // byte first: ET_DYN, which is 3, becomes 03 00.
  header[EI_NIDENT] = static_cast<char>(type & 0xff);
  header[EI_NIDENT + 1] = static_cast<char>(type >> 8);
  return header + text;
}

constexpr const char* kFeedPath = "/api/v1/apps/sokara/updates/latest";
constexpr const char* kPackagePath = "/downloads/sokara-0.1.17";

// A key pair made by minisign, without a password.
struct KeyPair {
  fs::path secret;
  std::string pubkey;  // base64 of the public-key file, as the installation stores it
};

class UpdaterTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The constructor of each test makes its keys with minisign, so the tool is checked once,
    // before the first test is built.
    ASSERT_TRUE(testing::program_on_path("minisign")) << "minisign is installed by scripts/install-deps.sh";
  }

  UpdaterTest() {
    // Only own_ goes into the configuration. foreign_ makes signatures that are well formed but
    // belong to a key the updater was not given.
    own_ = make_keys("own");
    foreign_ = make_keys("foreign");
    // The native header lets the installer take this as a program. The long body gives the
    // download something to report progress on.
    package_ = native_elf(ET_DYN, std::string(300'000, 'x') + "phiên bản 0.1.17");
    // The old program differs from the package in content, so a test can tell whether it was
    // replaced. Its mode, set to 0750 next, is one the installation test expects to find unchanged
    // afterwards.
    testing::put(dir_.path() / "sokara", "#!/bin/sh\necho old\n");
    ::chmod((dir_.path() / "sokara").c_str(), 0750);
    config_.endpoint = server_.url(kFeedPath);
    config_.pubkey = own_.pubkey;
    config_.current_version = "0.1.16";
    config_.targets = {"linux-x86_64"};
    config_.executable = dir_.path() / "sokara";
    config_.ca_file = certs_.ca_file();
  }

  KeyPair make_keys(const std::string& name) {
    fs::path pub = dir_.path() / (name + ".pub");
    fs::path sec = dir_.path() / (name + ".key");
    // -W makes a key without a password, so minisign has nothing to prompt for when it runs
    // unattended, here and in sign().
    auto made = testing::run_process({"minisign", "-G", "-W", "-p", pub.string(), "-s", sec.string()});
    EXPECT_EQ(made.exit_code, 0) << made.output;
    return {sec, base64_encode(testing::contents(pub))};
  }

  // The base64 text of the signature file of `bytes` made with `keys` (the prehashed form, or the legacy one).
  std::string sign(const std::string& bytes, const KeyPair& keys, bool legacy = false) {
    fs::path file = dir_.path() / "to-sign";
    testing::put(file, bytes);
    std::vector<std::string> argv{"minisign", "-S", "-s", keys.secret.string(), "-m", file.string()};
    if (legacy) argv.push_back("-l");
    auto signed_ = testing::run_process(argv);
    EXPECT_EQ(signed_.exit_code, 0) << signed_.output;
    // minisign writes the signature beside the signed file, under the same name with .minisig
    // added. It is removed once read, so a later call cannot pick up the signature of other bytes.
    std::string signature = testing::contents(dir_.path() / "to-sign.minisig");
    fs::remove(dir_.path() / "to-sign.minisig");
    return base64_encode(signature);
  }

  // The target is the key under "platforms", so passing another one makes a release that has no
  // package for the configured targets. The signature goes in as given, valid or not.
  Json release(const std::string& version, const std::string& signature, const std::string& target = "linux-x86_64") {
    return Json{{"version", version},
                {"notes", "Sửa lỗi đồng bộ\nCo-authored-by: x"},
                {"pub_date", "2026-12-01T08:00:00Z"},
                {"platforms", {{target, {{"url", server_.url(kPackagePath)}, {"signature", signature}}}}}};
  }

  // A later call for the same path replaces the earlier answer; the tests that loop over versions
  // or signatures rely on this.
  void serve_feed(const Json& body) { server_.on("GET", kFeedPath, testing::reply_with(200, write_json(body))); }
  void serve_package(const std::string& bytes) {
    server_.on("GET", kPackagePath, testing::reply_with(200, bytes, "application/octet-stream"));
  }

  Result<std::optional<UpdateOffer>> check() { return check_for_update(config_, std::chrono::seconds(10)); }

  testing::TempDir dir_;
  testing::TestCertificates certs_;
  // Members are initialised in the order of their declaration, so certs_ has to stand before the
  // server that is built from it.
  testing::StandInServer server_{certs_.trusted_server()};
  KeyPair own_;
  KeyPair foreign_;
  std::string package_;
  UpdaterConfig config_;
};

TEST_F(UpdaterTest, NoFeedNoContentAndNoNewerVersionMeanNoUpdate) {
  // Without a feed or without a key the updater is not set up: said so, and nothing is asked.
  for (auto unset : {&UpdaterConfig::endpoint, &UpdaterConfig::pubkey}) {
    // The loop walks over pointers to members and clears one field at a time in a fresh copy, so
    // each missing setting is shown to be enough on its own.
    UpdaterConfig unconfigured = config_;
    (unconfigured.*unset).clear();
    EXPECT_EQ(check_for_update(unconfigured, std::chrono::seconds(1)).error(), kNoEndpointsText);
  }
  EXPECT_TRUE(server_.requests().empty());

  server_.on("GET", kFeedPath, testing::reply_with(204));
  auto no_content = check();
  ASSERT_OK(no_content);
  // 204 is a normal answer that means no update: the result is fine and the optional in it is
  // empty.
  EXPECT_FALSE(*no_content);

  // The same version, an older one and a pre-release of the current one, which sorts before it.
  // None of the three is newer than 0.1.16.
  for (const char* version : {"0.1.16", "0.1.15", "0.1.16-rc.1"}) {
    // The signature "x" could not verify, yet the check below succeeds: a check does not look at
    // signatures, only the download does.
    serve_feed(release(version, "x"));
    auto same = check();
    ASSERT_OK(same);
    EXPECT_FALSE(*same) << version;
  }
}

TEST_F(UpdaterTest, ANewerVersionWithALinuxPackageIsOffered) {
  Json offered = release("0.1.17", "c2ln");
  serve_feed(offered);
  auto found = check();
  ASSERT_OK(found);
  ASSERT_TRUE(*found);
  const UpdateOffer& offer = **found;
  EXPECT_EQ(offer.current_version, "0.1.16");
  EXPECT_EQ(offer.version, "0.1.17");
  EXPECT_EQ(offer.date, "2026-12-01T08:00:00Z");
  EXPECT_EQ(offer.body, "Sửa lỗi đồng bộ\nCo-authored-by: x");
  // The offer also keeps the feed's whole answer, so fields without a member of their own are not
  // lost.
  EXPECT_EQ(offer.raw_json, offered);
  EXPECT_EQ(offer.url, server_.url(kPackagePath));
  auto requests = server_.requests();
  // One check makes exactly one request.
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].header("Accept"), "application/json");
  EXPECT_THAT(requests[0].header("User-Agent"), HasSubstr("sokara-updater/0.1.16"));
}

TEST_F(UpdaterTest, TheFeedAddressCarriesThisInstallationsValues) {
  std::string target = default_update_targets().front();  // "linux-x86_64"
  // Everything after the first dash is the architecture, so "linux-x86_64" gives "x86_64".
  // Deriving it from the default target lets the test run on other machines.
  std::string arch = target.substr(target.find('-') + 1);
  // One placeholder is written with percent-encoded braces, as an address may come out of a URL
  // library, and it has to be filled like the plain ones. On x86_64 the path becomes
  // /feed/linux/x86_64/0.1.16, where {{target}} gives only "linux".
  config_.endpoint = server_.url("/feed/{{target}}/%7B%7Barch%7D%7D/{{current_version}}");
  // Only the fully filled path is answered, so a placeholder left as it was would miss this 204
  // and fail the check.
  server_.on("GET", "/feed/linux/" + arch + "/0.1.16", testing::reply_with(204));
  auto none = check();
  ASSERT_OK(none);
  EXPECT_FALSE(*none);
}

TEST_F(UpdaterTest, FeedsThatCannotBeUsedAreErrors) {
  UpdaterConfig plain = config_;
  // No server is needed behind this address: the plain http scheme is refused with its own text
  // before a connection could matter.
  plain.endpoint = "http://127.0.0.1:9/api/v1/apps/sokara/updates/latest";
  auto insecure = check_for_update(plain, std::chrono::seconds(1));
  ASSERT_FALSE(insecure.ok());
  EXPECT_EQ(insecure.error(), kInsecureEndpointText);

  // A refusal says what its status means; a wordless body adds nothing, an error page's markup never shows.
  server_.on("GET", kFeedPath, testing::reply_with(500, "{}"));
  EXPECT_EQ(check().error(),
            "Máy chủ cập nhật trả lời mã 500 (máy chủ gặp lỗi nội bộ); không lấy được thông tin bản phát hành.");
  server_.on("GET", kFeedPath,
             testing::reply_with(414, "<html><head><title>414 Request-URI Too Large</title></head></html>"));
  EXPECT_EQ(check().error(),
            "Máy chủ cập nhật trả lời mã 414 (địa chỉ yêu cầu quá dài); không lấy được thông tin bản phát hành.");

  // A status of 200 does not make the answer usable: a body that is not JSON is an error, not a
  // missing update.
  server_.on("GET", kFeedPath, testing::reply_with(200, "<html>"));
  EXPECT_FALSE(check().ok());

  // The version is newer but has a package for another system only. That is an error naming the
  // target looked for, so it cannot be taken for being up to date.
  serve_feed(release("0.1.17", "c2ln", "windows-x86_64"));
  auto no_target = check();
  ASSERT_FALSE(no_target.ok());
  EXPECT_THAT(no_target.error(), HasSubstr("linux-x86_64"));
}

TEST_F(UpdaterTest, ASignedPackageIsDownloadedWithProgressAndInstalledInPlace) {
  // Both signature forms of minisign, the prehashed and the legacy one, must pass the same road
  // from check to installation.
  for (bool legacy : {false, true}) {
    serve_feed(release("0.1.17", sign(package_, own_, legacy)));
    serve_package(package_);
    auto offer = check();
    ASSERT_TRUE(offer.ok() && *offer) << (offer.ok() ? "no update" : offer.error());

    std::vector<Json> events;
    auto bytes = download_update(config_, **offer, std::chrono::seconds(10),
                                 [&events](const Json& message) { events.push_back(message); });
    ASSERT_OK(bytes);
    EXPECT_EQ(*bytes, package_);
    // The fewest possible events are Started, one Progress and Finished.
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events.front(), (Json{{"event", "Started"}, {"data", {{"contentLength", package_.size()}}}}));
    EXPECT_EQ(events.back(), (Json{{"event", "Finished"}}));
    size_t received = 0;
    // The bounds skip the first and last events, which are checked above. Writing i + 1 < size()
    // instead of subtracting from the size keeps the unsigned arithmetic from wrapping.
    for (size_t i = 1; i + 1 < events.size(); ++i) {
      EXPECT_EQ(events[i]["event"], "Progress");
      received += events[i]["data"]["chunkLength"].get<size_t>();
    }
    // The chunk lengths are the sizes of the pieces and not running totals, so they must add up to
    // the contentLength announced by Started.
    EXPECT_EQ(received, package_.size());

    ASSERT_OK(install_update(config_, *bytes));
    EXPECT_EQ(testing::contents(config_.executable), package_);
    struct stat st {};
    ASSERT_EQ(::stat(config_.executable.c_str(), &st), 0);
    // The mask 07777 drops the file type bits and keeps the permissions with the set-id and sticky
    // bits. A replacement created with default permissions would not show 0750.
    EXPECT_EQ(st.st_mode & 07777, 0750u) << "the executable keeps its mode";
  }
}

TEST_F(UpdaterTest, AnythingNotSignedByTheConfiguredKeyIsRefusedAndNothingIsInstalled) {
  struct Bad {
    const char* what;
    std::string signature;
    std::string served;
  };
  // Each case breaks one link: a valid signature by the wrong key, the right key over bytes that
  // were then changed, text that is not base64, and base64 that holds no signature file. They
  // share one error text, so the loop checks them alike.
  const Bad cases[] = {
      {"ForeignKey", sign(package_, foreign_), package_},
      {"ChangedPackage", sign(package_, own_), package_ + "!"},
      {"NotBase64", "%%%", package_},
      {"NotASignatureFile", base64_encode("hello"), package_},
  };
  for (const Bad& bad : cases) {
    serve_feed(release("0.1.17", bad.signature));
    serve_package(bad.served);
    auto offer = check();
    // The offer itself succeeds for each bad signature. The refusal comes from the download, which
    // needs the bytes to verify them and then hands none back.
    ASSERT_TRUE(offer.ok() && *offer) << bad.what;
    auto bytes = download_update(config_, **offer, std::chrono::seconds(10), [](const Json&) {});
    ASSERT_FALSE(bytes.ok()) << bad.what;
    EXPECT_THAT(bytes.error(), HasSubstr("signature verification failed")) << bad.what;
  }
  EXPECT_EQ(testing::contents(config_.executable), "#!/bin/sh\necho old\n");
  // The installer does not rely on the download alone: given bytes that are no program, it refuses
  // and leaves the old file in place.
  EXPECT_FALSE(install_update(config_, "not a program").ok());
  EXPECT_EQ(testing::contents(config_.executable), "#!/bin/sh\necho old\n");
}

// The page's road: check, download with progress on its channel, install, restart.
TEST_F(UpdaterTest, ThePageUpdatesThroughTheShellServices) {
  serve_feed(release("0.1.17", sign(package_, own_)));
  serve_package(package_);
  Runtime runtime{4, 1};
  EventBus events;
  AppHandle app{
      .data_dir = dir_.path(), .resource_dir = {}, .settings = {}, .runtime = runtime, .events = events, .states = {}};
  // The recorder notes a restart instead of carrying it out, which would end the test program. The
  // pointer is kept here so its actions can be read after the services have used it.
  auto process = std::make_shared<shell_services::RecordingProcessControl>();
  shell_services::ShellServicesConfig config;
  config.updater = config_;
  shell_services::ShellServices services(app,
                                         {std::make_shared<shell_services::QueuedDialogs>(),
                                          std::make_shared<shell_services::RecordingUrlOpener>(), process},
                                         config);
  std::vector<std::string> progress;
  std::mutex mu;
  events.subscribe([&](const std::string& name, const std::string& payload) {
    // The subscriber may be called from another thread than the test's, so the list is filled and
    // read under the same lock.
    std::lock_guard lock(mu);
    if (name == "sokara-channel:5") progress.push_back(payload);
  });
  auto call = [&](const char* command, Json args) {
    // The command name decides the service: "restart" belongs to the process service, the rest to
    // the updater. It is compared as a std::string because comparing two char pointers would
    // compare addresses.
    return services.run({.name = std::string("plugin:updater|") + command,
                         .service = command == std::string("restart") ? "process" : "updater",
                         .command = command,
                         .args = std::move(args),
                         .grants = {}});
  };

  // The calls depend on each other through ids. The check answers with a handle whose rid the
  // download needs; the download answers with the id of the bytes it keeps; the installation takes
  // both. The package itself never passes through the replies.
  Reply checked = call("check", {{"timeout", 30000}});
  ASSERT_TRUE(checked.resolved) << checked.text;
  Json handle = Json::parse(checked.text);
  EXPECT_EQ(handle["currentVersion"], "0.1.16");
  EXPECT_EQ(handle["version"], "0.1.17");
  // The channel named here is the event name the subscriber filters on, so the progress arrives as
  // events while the reply carries only the id of the bytes.
  Reply downloaded = call("download", {{"rid", handle["rid"]}, {"onEvent", "sokara-channel:5"}, {"timeout", 600000}});
  ASSERT_TRUE(downloaded.resolved) << downloaded.text;
  Reply installed = call("install", {{"updateRid", handle["rid"]}, {"bytesRid", Json::parse(downloaded.text)}});
  ASSERT_TRUE(installed.resolved) << installed.text;
  EXPECT_EQ(testing::contents(config_.executable), package_);
  ASSERT_TRUE(call("restart", Json::object()).resolved);
  EXPECT_EQ(process->actions(), std::vector<std::string>{"restart"});
  std::lock_guard lock(mu);
  ASSERT_GE(progress.size(), 3u);
  EXPECT_THAT(progress.front(), HasSubstr(R"("event":"Started")"));
  EXPECT_EQ(progress.back(), R"({"event":"Finished"})");
}

// Without a feed or a key, a check of the page answers that this installation has no updates, in Vietnamese, with
// the code a page reads as "not available here" (a silent check stays silent); nothing is asked.
TEST_F(UpdaterTest, AnInstallationWithoutUpdatesSaysSoToThePage) {
  Runtime runtime{1, 1};
  EventBus events;
  AppHandle app{
      .data_dir = dir_.path(), .resource_dir = {}, .settings = {}, .runtime = runtime, .events = events, .states = {}};
  shell_services::ShellServicesConfig config;
  config.updater = config_;
  // Only the key is cleared and the feed address stays usable. The empty request list at the end
  // therefore shows that a missing key alone stops the check before it reaches the network.
  config.updater.pubkey.clear();
  shell_services::ShellServices services(
      app,
      {std::make_shared<shell_services::QueuedDialogs>(), std::make_shared<shell_services::RecordingUrlOpener>(),
       std::make_shared<shell_services::RecordingProcessControl>()},
      config);
  Reply reply = services.run({.name = "plugin:updater|check",
                              .service = "updater",
                              .command = "check",
                              .args = {{"timeout", 30000}},
                              .grants = {}});
  EXPECT_FALSE(reply.resolved);
  // The page tells this case from a failed check by the code, not by the text.
  EXPECT_EQ(reply.code, "not_in_this_build");
  EXPECT_EQ(reply.text, kNoEndpointsText);
  EXPECT_TRUE(server_.requests().empty());
}

TEST(UpdateFeedTest, TheFeedIsOnTheServiceBackend) {
  EXPECT_EQ(update_feed_url("https://api.sokara.vn"), "https://api.sokara.vn/api/v1/apps/sokara/updates/latest");
  // An installation without a backend gets an empty feed address, which a check treats as updates
  // not being set up, instead of a path without a host.
  EXPECT_EQ(update_feed_url(""), "");
  Runtime runtime{1, 1};
  EventBus events;
  InstallSettings settings;
  settings.service_backend_url = "https://dich-vu.example.vn";
  settings.update_pubkey = "a2V5";
  AppHandle app{.data_dir = "/nonexistent",
                .resource_dir = {},
                .settings = settings,
                .runtime = runtime,
                .events = events,
                .states = {}};
  // Both values travel from the installation's settings into the updater's configuration; the
  // address is built by the same rule as above.
  const auto config = shell_services::services_config(app, "/nonexistent/sokara");
  EXPECT_EQ(config.updater.endpoint, "https://dich-vu.example.vn/api/v1/apps/sokara/updates/latest");
  EXPECT_EQ(config.updater.pubkey, "a2V5");
}

// Packages delivered as ZIP archives: the program inside is installed; an archive that would write outside its
// folder, holds too much or holds no program is refused, and the installed program stays as it was.
struct ZipPackageCase {
  const char* name;
  std::vector<testing::ZipMember> members;
  std::string installed;  // the executable's content afterwards; empty: unchanged, and `error` is part of the refusal
  std::string error;
  // The limit defaults to 1 MiB, well above the small packages here, so only a case that sets its
  // own value tests it. This and the later members have defaults so that a case can stop after the
  // error text.
  size_t max_bytes = size_t{1} << 20;
  // The window's module beside the program before (none: absent) and after (empty: as before).
  std::optional<std::string> module_before = std::nullopt;
  std::string module_after = "";
};

constexpr const char* kModule = "libsokara_window.so";
constexpr const char* kModuleEntry = "sokara_window_module";
// Pairs the file that has to be replaced together with the program with the function that file
// must define.
const Companion kWindowModule{kModule, kModuleEntry};

// The window's module as a C compiler builds it: a shared library of this machine that defines the module's entry.
// Built once, when a test first needs it.
const std::string& built_module() {
  // The initialiser of a static local runs once, at the first call, so the compiler is started a
  // single time for all cases. The folder is static as well and stays until the program ends.
  static const std::string bytes = [] {
    static testing::TempDir dir;
    testing::put(dir.path() / "mod.c", std::string("int ") + kModuleEntry +
                                           "(void) { return 17; }\nconst char *module_build = \"0.1.17\";\n");
    auto made = testing::run_process(
        {"cc", "-shared", "-fPIC", "-o", (dir.path() / "mod.so").string(), (dir.path() / "mod.c").string()});
    EXPECT_EQ(made.exit_code, 0) << made.output;
    return testing::contents(dir.path() / "mod.so");
  }();
  return bytes;
}

// Packages are described before anything is built: this stands for built_module() in them, put in its place when the
// test runs.
const std::string kBuiltModule = "<mô-đun cửa sổ dựng bằng cc>";
// Only data equal to the placeholder is exchanged; all other member contents pass through
// unchanged.
std::string built(const std::string& bytes) { return bytes == kBuiltModule ? built_module() : bytes; }

class ZipPackageTest : public ::testing::TestWithParam<ZipPackageCase> {};

// Both programs have the same valid header and differ only in the text behind it, so the content
// found after an installation tells which of them was chosen.
const std::string kElf = native_elf(ET_DYN, "phiên bản 0.1.17");
const std::string kOtherElf = native_elf(ET_DYN, "công cụ phụ");

TEST_P(ZipPackageTest, Installs) {
  const ZipPackageCase& c = GetParam();
  testing::TempDir dir;
  // The program lies one level below the temporary folder, so an entry such as "../sokara" would
  // land in dir, where the last check of the test would see it.
  const fs::path app_dir = dir.path() / "app";
  fs::create_directories(app_dir);
  testing::put(app_dir / "sokara", "#!/bin/sh\necho old\n");
  if (c.module_before) testing::put(app_dir / kModule, *c.module_before);
  UpdaterConfig config;
  config.executable = app_dir / "sokara";
  config.companions = {kWindowModule};
  config.max_package_bytes = c.max_bytes;
  // The parameter is shared and constant, so the placeholders are filled in a copy.
  std::vector<testing::ZipMember> members = c.members;
  for (auto& member : members) member.data = built(member.data);
  // The archive goes straight to the installer, which takes bytes whose signature was checked at
  // download; no keys are needed here.
  const Status installed = install_update(config, testing::make_zip(members));
  if (c.installed.empty()) {
    ASSERT_FALSE(installed.ok());
    EXPECT_THAT(installed.error(), HasSubstr(c.error));
    EXPECT_EQ(testing::contents(config.executable), "#!/bin/sh\necho old\n");
  } else {
    ASSERT_OK(installed);
    EXPECT_EQ(testing::contents(config.executable), c.installed);
  }
  // A module is expected afterwards if one was there before or if the case installs one; a refused
  // package must not remove the old one.
  const bool module_after = c.module_before || !c.module_after.empty();
  if (module_after) {
    // When module_after is empty, module_after the local is true only because module_before holds
    // a value, so the dereference is sound. The old content must then still be there.
    EXPECT_EQ(testing::contents(app_dir / kModule), c.module_after.empty() ? *c.module_before : built(c.module_after));
  }
  // Nothing is left beside the program, nothing was written above it.
  std::vector<std::string> beside;
  for (const auto& e : fs::directory_iterator(app_dir)) beside.push_back(e.path().filename().string());
  std::ranges::sort(beside);
  // The names are listed in sorted order, to match the sorted directory listing. An extra name
  // would be a leftover temporary or unpacking folder.
  const std::vector<std::string> expected =
      module_after ? std::vector<std::string>{kModule, "sokara"} : std::vector<std::string>{"sokara"};
  EXPECT_EQ(beside, expected);
  std::vector<std::string> above;
  for (const auto& e : fs::directory_iterator(dir.path())) above.push_back(e.path().filename().string());
  EXPECT_EQ(above, std::vector<std::string>{"app"});
}

TEST(ZipPackageFailure, AProgramThatCannotBeReplacedLeavesItsModuleAsItWas) {
  testing::TempDir dir;
  const fs::path app_dir = dir.path() / "app";
  // A folder where the program should be: its replacement fails after the module's.
  fs::create_directories(app_dir / "sokara" / "ben-trong");
  testing::put(app_dir / kModule, "mô-đun cũ");
  UpdaterConfig config;
  config.executable = app_dir / "sokara";
  config.companions = {kWindowModule};
  // The program and the module in this package are both valid, so neither check of their contents
  // refuses it. The folder standing in the program's place is not empty and cannot be replaced by
  // a file, so the module already exchanged has to be put back.
  const Status installed = install_update(config, testing::make_zip({{"sokara", kElf}, {kModule, built_module()}}));
  ASSERT_FALSE(installed.ok());
  EXPECT_THAT(installed.error(), HasSubstr("Không cài được bản cập nhật vào"));
  EXPECT_EQ(testing::contents(app_dir / kModule), "mô-đun cũ");
}

std::vector<testing::ZipMember> many_members(int n) {
  std::vector<testing::ZipMember> members;
  for (int i = 0; i < n; ++i) members.push_back({"tep-" + std::to_string(i) + ".txt", "x"});
  return members;
}

// A program is chosen by its file name whatever its folder, so bin/sokara wins over bin/cong-cu;
// with several programs and no such name there is no choice to make. 65 members are one over the
// 64 allowed. The large program unpacks to more than 4,096 bytes against a limit of 2,048. A
// repeated name fails with the system's own "File exists", because the second file may not
// overwrite the first.
INSTANTIATE_TEST_SUITE_P(
    Cases, ZipPackageTest,
    ::testing::Values(
        ZipPackageCase{"ProgramBesideANote", {{"ghi-chu.txt", "Bản 0.1.17"}, {"sokara-0.1.17/sokara", kElf}}, kElf, ""},
        ZipPackageCase{"StoredEntries", {{"sokara", kElf, testing::ZipMember::Method::Store}}, kElf, ""},
        ZipPackageCase{"SeveralProgramsTheOneNamedLikeTheExecutable",
                       {{"bin/cong-cu", kOtherElf}, {"bin/sokara", kElf}},
                       kElf,
                       ""},
        ZipPackageCase{
            "SeveralProgramsNoneNamedLikeTheExecutable", {{"a", kOtherElf}, {"b", kElf}}, "", "nhiều chương trình"},
        ZipPackageCase{"NoProgram", {{"ghi-chu.txt", "x"}}, "", "không chứa chương trình"},
        ZipPackageCase{"ParentFolder", {{"../sokara", kElf}}, "", "ra ngoài thư mục giải nén"},
        ZipPackageCase{"DeepParentFolder", {{"a/../../sokara", kElf}}, "", "ra ngoài thư mục giải nén"},
        ZipPackageCase{"AbsolutePath", {{"/tmp/sokara", kElf}}, "", "ra ngoài thư mục giải nén"},
        ZipPackageCase{"Backslash", {{"..\\sokara", kElf}}, "", "ra ngoài thư mục giải nén"},
        ZipPackageCase{"SameNameTwice", {{"sokara", kElf}, {"sokara", kOtherElf}}, "", "File exists"},
        ZipPackageCase{"TooManyEntries", many_members(65), "", "hơn 64 mục"},
        ZipPackageCase{"UnpacksTooLarge", {{"sokara", kElf + std::string(4096, 'x')}}, "", "quá lớn", 2048},
        // The window's module ships with the program: replaced with it, never left from another version.
        ZipPackageCase{.name = "ProgramAndItsModule",
                       .members = {{"sokara/sokara", kElf}, {"sokara/libsokara_window.so", kBuiltModule}},
                       .installed = kElf,
                       .error = "",
                       .module_before = "mô-đun cũ",
                       .module_after = kBuiltModule},
        ZipPackageCase{.name = "ModuleWhereThereWasNone",
                       .members = {{"libsokara_window.so", kBuiltModule}, {"sokara", kElf}},
                       .installed = kElf,
                       .error = "",
                       .module_after = kBuiltModule},
        ZipPackageCase{.name = "ProgramWithoutTheModuleBesideIt",
                       .members = {{"sokara", kElf}},
                       .installed = "",
                       .error = "thiếu libsokara_window.so",
                       .module_before = "mô-đun cũ"},
        ZipPackageCase{.name = "TheModuleTwice",
                       .members = {{"a/libsokara_window.so", kBuiltModule},
                                   {"b/libsokara_window.so", kBuiltModule},
                                   {"sokara", kElf}},
                       .installed = "",
                       .error = "hai tệp libsokara_window.so",
                       .module_before = "mô-đun cũ"}),
    [](const auto& info) { return std::string(info.param.name); });

// Archives made by `zip` from folders holding a program and a window module built by the C compiler: only plain files
// are taken, and the module must be a shared library of this machine that defines the module's entry (never a
// program, whatever it exports). A refused archive changes nothing beside the executable.
class UpdateArchiveTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(testing::program_on_path("zip")) << "zip is installed by scripts/install-deps.sh";
    ASSERT_TRUE(testing::program_on_path("cc")) << "the C compiler is installed by scripts/install-deps.sh";
  }

  void SetUp() override {
    testing::put(dir_.path() / "prog.c", "int main(void) { return 0; }\n");
    testing::put(dir_.path() / "mod.c", "int sokara_window_module(void) { return 17; }\n");
    compile({"cc", "-o", (dir_.path() / "program").string(), (dir_.path() / "prog.c").string()});
    // -no-pie gives a program with fixed addresses, type ET_EXEC. Its type alone tells it from a
    // library, unlike a position-independent program.
    compile({"cc", "-no-pie", "-o", (dir_.path() / "fixed-program").string(), (dir_.path() / "prog.c").string()});
    compile({"cc", "-shared", "-fPIC", "-o", (dir_.path() / "module.so").string(), (dir_.path() / "mod.c").string()});
    // Shared objects that are not the window's module: programs, and libraries without its entry.
    testing::put(dir_.path() / "entry-prog.c",
                 "int sokara_window_module(void) { return 17; }\nint main(void) { return 0; }\n");
    // -rdynamic puts the entry into the program's dynamic symbols, as a library would have it.
    // Looking for the entry alone would therefore accept this file.
    compile({"cc", "-rdynamic", "-o", (dir_.path() / "pie-exporting-entry").string(),
             (dir_.path() / "entry-prog.c").string()});
    // Each library misses the entry in its own way: a name that is only the beginning of the right
    // one, a reference without a definition, a definition that is not visible outside, and a
    // variable in place of a function. A search for the name as text would be fooled by some of
    // them.
    const std::vector<std::pair<std::string, std::string>> libraries = {
        {"other-lib.so", "int sokara_window(void) { return 1; }\n"},
        {"calling-lib.so", "int sokara_window_module(void);\nint call(void) { return sokara_window_module(); }\n"},
        {"hidden-lib.so",
         "__attribute__((visibility(\"hidden\"))) int sokara_window_module(void) { return 1; }\n"
         "int visible(void) { return sokara_window_module(); }\n"},
        {"data-lib.so", "int sokara_window_module = 17;\n"},
    };
    for (const auto& [name, source] : libraries) {
      testing::put(dir_.path() / (name + ".c"), source);
      compile({"cc", "-shared", "-fPIC", "-o", (dir_.path() / name).string(), (dir_.path() / (name + ".c")).string()});
    }
    fs::create_directories(app_);
    testing::put(app_ / "sokara", "#!/bin/sh\necho old\n");
    testing::put(app_ / kModule, "mô-đun cũ");
  }

  void compile(const std::vector<std::string>& argv) {
    auto made = testing::run_process(argv);
    // ASSERT macros return from the function they stand in, which therefore has to return void.
    ASSERT_EQ(made.exit_code, 0) << made.output;
  }

  // `zip -y` of a folder holding `sokara` copied from `program` and the module made by `place`: links stay links.
  std::string archive(const std::string& program, const std::function<void(const fs::path&)>& place) {
    const fs::path folder = dir_.path() / "pkg";
    // The folder and the archive are cleared on each call. zip adds to an archive that already
    // exists, so an entry from the previous case could otherwise remain in the new package.
    fs::remove_all(folder);
    fs::remove(dir_.path() / "pkg.zip");
    fs::create_directories(folder);
    fs::copy_file(dir_.path() / program, folder / "sokara");
    // The callback gets the full path of the module inside the folder and decides what is put
    // there: a copy, a link or altered bytes.
    place(folder / kModule);
    // Changing into the folder first keeps the entry names relative. Without -y, zip would follow
    // a link and pack the file behind it, and the link cases would test a plain file instead.
    auto zipped = testing::run_process({"sh", "-c", "cd '" + folder.string() + "' && zip -q -y -r ../pkg.zip ."});
    EXPECT_EQ(zipped.exit_code, 0) << zipped.output;
    return testing::contents(dir_.path() / "pkg.zip");
  }

  Status install(const std::string& package) {
    UpdaterConfig config;
    // The size limit is left at its default, so the compiled programs and modules are judged by
    // their kind and contents.
    config.executable = app_ / "sokara";
    config.companions = {kWindowModule};
    return install_update(config, package);
  }

  testing::TempDir dir_;
  // Initialised from dir_, so it has to be declared after it.
  fs::path app_ = dir_.path() / "app";
};

TEST_F(UpdateArchiveTest, TakesOnlyPlainFilesAndAModuleThatIsTheWindowLibraryOfThisMachine) {
  struct Case {
    std::string name;
    std::string program;
    std::function<void(const fs::path&)> place;
    std::string refusal;  // empty: installed
  };
  const fs::path lib = dir_.path() / "module.so";
  // The refusals tell apart how far a module got: not a plain file, not a shared library of this
  // machine, a program after all, no entry function, or damaged. The library cut to 2,048 bytes
  // still has its whole ELF header, so its type and machine fit and the damage shows only when
  // more of it is read.
  const std::vector<Case> cases = {
      {"ModuleIsALink", "program", [](const fs::path& m) { fs::create_symlink("/etc/passwd", m); },
       "mục \"libsokara_window.so\" không phải tệp thông thường"},
      {"ModuleIsALinkToALibrary", "program", [&](const fs::path& m) { fs::create_symlink(lib, m); },
       "không phải tệp thông thường"},
      {"ModuleIsText", "program", [](const fs::path& m) { testing::put(m, "/etc/passwd"); },
       "libsokara_window.so trong gói cập nhật không phải thư viện dùng chung"},
      {"ModuleIsAProgram", "program", [&](const fs::path& m) { fs::copy_file(dir_.path() / "fixed-program", m); },
       "không phải thư viện dùng chung"},
      {"ModuleOfAnotherMachine", "program",
       [&](const fs::path& m) {
         std::string bytes = testing::contents(lib);
         // The machine field follows the two type bytes. EM_AARCH64 is 183, which fits in the low
         // byte, so the high byte is 0. The rest of the library stays valid, leaving the machine
         // as the only reason to refuse it.
         bytes[EI_NIDENT + 2] = static_cast<char>(EM_AARCH64);
         bytes[EI_NIDENT + 3] = 0;
         testing::put(m, bytes);
       },
       "không phải thư viện dùng chung"},
      // A position-independent program is ET_DYN as a library is: it is still a program.
      {"ModuleIsAPositionIndependentProgram", "program",
       [&](const fs::path& m) { fs::copy_file(dir_.path() / "program", m); }, "là một chương trình"},
      {"ModuleIsBinTrue", "program", [](const fs::path& m) { fs::copy_file("/bin/true", m); }, "là một chương trình"},
      {"ModuleIsAProgramExportingTheEntry", "program",
       [&](const fs::path& m) { fs::copy_file(dir_.path() / "pie-exporting-entry", m); }, "là một chương trình"},
      // A library must define the module's entry as a function others may call.
      {"LibraryWithoutTheEntry", "program", [&](const fs::path& m) { fs::copy_file(dir_.path() / "other-lib.so", m); },
       "không có hàm sokara_window_module"},
      {"LibraryThatOnlyCallsTheEntry", "program",
       [&](const fs::path& m) { fs::copy_file(dir_.path() / "calling-lib.so", m); },
       "không có hàm sokara_window_module"},
      {"LibraryWithTheEntryHidden", "program",
       [&](const fs::path& m) { fs::copy_file(dir_.path() / "hidden-lib.so", m); },
       "không có hàm sokara_window_module"},
      {"LibraryWhoseEntryIsData", "program", [&](const fs::path& m) { fs::copy_file(dir_.path() / "data-lib.so", m); },
       "không có hàm sokara_window_module"},
      {"LibraryCutShort", "program",
       [&](const fs::path& m) { testing::put(m, testing::contents(lib).substr(0, 2048)); }, "hỏng"},
      {"ProgramAndModuleAsBuilt", "program", [&](const fs::path& m) { fs::copy_file(lib, m); }, ""},
      {"AFixedAddressProgram", "fixed-program", [&](const fs::path& m) { fs::copy_file(lib, m); }, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both files are put back before each case, so the contents checked after a refusal do not
    // depend on a case that installed something.
    testing::put(app_ / "sokara", "#!/bin/sh\necho old\n");
    testing::put(app_ / kModule, "mô-đun cũ");
    const Status installed = install(archive(c.program, c.place));
    if (c.refusal.empty()) {
      ASSERT_OK(installed);
      // Program and module are compared with the files they were packed from, so both have to come
      // from the same package.
      EXPECT_EQ(testing::contents(app_ / "sokara"), testing::contents(dir_.path() / c.program));
      EXPECT_EQ(testing::contents(app_ / kModule), testing::contents(lib));
    } else {
      ASSERT_FALSE(installed.ok());
      EXPECT_THAT(installed.error(), HasSubstr(c.refusal));
      EXPECT_EQ(testing::contents(app_ / "sokara"), "#!/bin/sh\necho old\n");
      EXPECT_EQ(testing::contents(app_ / kModule), "mô-đun cũ");
    }
    struct stat st {};
    // lstat looks at the entry itself. stat would follow a link to a regular file and report that
    // file, hiding the very thing looked for.
    ASSERT_EQ(::lstat((app_ / kModule).c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode)) << "the module is never a link";
    std::vector<std::string> beside;
    for (const auto& e : fs::directory_iterator(app_)) beside.push_back(e.path().filename().string());
    std::ranges::sort(beside);
    EXPECT_EQ(beside, (std::vector<std::string>{kModule, "sokara"}));
  }
}

// The window's module this build makes is the library the check asks for.
TEST_F(UpdateArchiveTest, TheModuleThisBuildMakesIsTaken) {
  const fs::path own = fs::path(SOKARA_TEST_BINARY_DIR) / "src" / "main" / kModule;
  // The module is an optional product of the build, so the test is skipped where it was not made.
  if (!fs::exists(own)) GTEST_SKIP() << "this build makes no window module";
  // The real module passes the same checks as the small compiled one, which ties the entry name
  // the updater asks for to the one the build exports.
  ASSERT_OK(install(archive("program", [&](const fs::path& m) { fs::copy_file(own, m); })));
  EXPECT_EQ(testing::contents(app_ / kModule), testing::contents(own));
}

// A package that is no ZIP must be a program of this machine too.
TEST(PlainPackage, AProgramOfAnotherMachineChangesNothing) {
  testing::TempDir dir;
  testing::put(dir.path() / "sokara", "#!/bin/sh\necho old\n");
  UpdaterConfig config;
  config.executable = dir.path() / "sokara";
  // Apart from the machine set below, this header is the one the other tests install successfully.
  std::string other = native_elf(ET_DYN, "khác");
  other[EI_NIDENT + 2] = static_cast<char>(EM_AARCH64);
  other[EI_NIDENT + 3] = 0;
  // The other two packages are an object file of the right machine, which has type ET_REL and
  // cannot be run, and the four magic bytes alone, too short to hold a header. The last literal is
  // split because a hex escape takes as many hex digits as follow it: in one piece, the E of ELF
  // would be read as part of the number.
  for (const std::string& package : {other, native_elf(ET_REL, "tệp đối tượng"),
                                     std::string("\x7f"
                                                 "ELF")}) {
    const Status installed = install_update(config, package);
    ASSERT_FALSE(installed.ok());
    // All three get the same text, so the short package is judged as no program instead of failing
    // while its header is read.
    EXPECT_THAT(installed.error(), HasSubstr("không phải chương trình Linux cho máy này"));
    EXPECT_EQ(testing::contents(config.executable), "#!/bin/sh\necho old\n");
  }
}

}  // namespace
}  // namespace sokara::updater
