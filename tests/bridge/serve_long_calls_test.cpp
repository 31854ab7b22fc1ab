// Long downloads behind the real executable's bridge, over the stand-in sidecar: a login test for another company
// is answered while one runs, a download whose page hangs up stops, and SIGTERM ends the process in a few seconds.
#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "core/json.h"
#include "serve_process.h"
#include "support/result_assert.h"

namespace sokara::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Every page of the stand-in's list waits 150 ms, and a window holds 20,000 invoices: a download of minutes.
constexpr const char* kSlowPages =
    R"({"invoice_count":20000,"steps":[{"action":"lay_danh_sach","repeat":true,"delay_ms":150}]})";

class ServeLongCallsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    home = fs::temp_directory_path() / ("sokara-long-calls-" + std::to_string(::getpid()));
    fs::remove_all(home);
    fs::create_directories(home);
    std::ofstream(home / "scenario.json") << kSlowPages;
    ServeOptions options;
    options.environment = {"SOKARA_RESOURCE_DIR=" + std::string(SOKARA_RESOURCE_DIR),
                           "SOKARA_SIDECAR_SCENARIO=" + (home / "scenario.json").string()};
    auto started = ServeProcess::start(SOKARA_BINARY, home, 30s, options);
    ASSERT_OK(started);
    sokara = std::move(started.value());
    // The company the downloads are for, saved by its login test.
    ASSERT_EQ(Json::parse(invoke("kiem_tra_ket_noi", {{"mst", "0100000000"}, {"matKhau", "pw"}}))["value"]["success"],
              true);
  }
  void TearDown() override {
    sokara.reset();
    fs::remove_all(home);
  }

  // One call; the bridge's envelope as text, or what went wrong.
  std::string invoke(const std::string& cmd, const Json& args, std::chrono::seconds read_limit = 60s) {
    httplib::Client c("127.0.0.1", sokara->port());
    c.set_read_timeout(read_limit);
    auto res = c.Post("/__ipc/invoke", {{"X-Sokara-Token", sokara->token()}},
                      write_json(Json{{"cmd", cmd}, {"args", args}}), "application/json");
    if (!res) return "<no answer: " + httplib::to_string(res.error()) + ">";
    if (res->status != 200) return "<status " + std::to_string(res->status) + ">";
    return res->body;
  }
  std::string sync_status() {
    const Json reply = Json::parse(invoke("lay_trang_thai_dong_bo", {{"mst", "0100000000"}}));
    return reply["value"]["data"]["sync_status"].get<std::string>();
  }
  Json full_run_args() const { return {{"mst", "0100000000"}, {"tuNgay", "2024-01-01"}, {"denNgay", "2024-12-31"}}; }

  fs::path home;
  std::unique_ptr<ServeProcess> sokara;
};

TEST_F(ServeLongCallsTest, ALoginTestIsAnsweredDuringALongDownloadAndSigtermEndsBoth) {
  EXPECT_EQ(Json::parse(invoke("dong_bo_gdt_lan_dau",
                               {{"mst", "0100000000"}, {"tuNgay", "1926-01-01"}, {"denNgay", "2025-12-31"}}))["error"],
            "Khoảng đồng bộ từ 01/01/1926 đến 31/12/2025 dài hơn 5 năm. Hãy chia thành nhiều lần đồng bộ, mỗi lần "
            "không quá 5 năm.");

  auto download = std::async(std::launch::async, [&] { return invoke("dong_bo_gdt_lan_dau", full_run_args(), 300s); });
  for (int i = 0; i < 300 && sync_status() != "running"; ++i) std::this_thread::sleep_for(50ms);
  ASSERT_EQ(sync_status(), "running");
  std::this_thread::sleep_for(2s);  // well into its pages

  const auto asked = std::chrono::steady_clock::now();
  const Json login = Json::parse(invoke("kiem_tra_ket_noi", {{"mst", "0101234567"}, {"matKhau", "pw"}}));
  const auto answered = std::chrono::steady_clock::now() - asked;
  EXPECT_EQ(login["value"]["success"], true) << login.dump();
  EXPECT_LT(answered, 10s);
  EXPECT_EQ(download.wait_for(0s), std::future_status::timeout) << "the download still runs";
  std::fprintf(stderr, "[ long calls ] login test answered after %lld ms during the download\n",
               static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(answered).count()));

  const auto signalled = std::chrono::steady_clock::now();
  auto status = sokara->terminate(30s);
  const auto ended = std::chrono::steady_clock::now() - signalled;
  ASSERT_TRUE(status.has_value()) << "still running 30 s after SIGTERM";
  EXPECT_TRUE(WIFEXITED(*status));
  EXPECT_EQ(WEXITSTATUS(*status), 0);
  EXPECT_LT(ended, 10s);
  std::fprintf(stderr, "[ long calls ] ended %lld ms after SIGTERM\n",
               static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(ended).count()));
  EXPECT_EQ(download.wait_for(10s), std::future_status::ready);
}

TEST_F(ServeLongCallsTest, ADownloadWhosePageHangsUpStops) {
  EXPECT_EQ(invoke("dong_bo_gdt_lan_dau", full_run_args(), 2s).rfind("<no answer", 0), 0u);
  // The run stops at its next step and is recorded as failed.
  std::string status = sync_status();
  for (int i = 0; i < 300 && status != "failed"; ++i) {
    std::this_thread::sleep_for(50ms);
    status = sync_status();
  }
  EXPECT_EQ(status, "failed");
}

}  // namespace
}  // namespace sokara::testing
