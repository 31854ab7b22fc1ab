// A started database with companies whose portal passwords are sealed, and a portal environment that runs the
// stand-in sidecar from the source tree with a scenario file, a transcript of every line it read, recorded pauses
// and recorded events; background runs go to a pool of the test's own, which ends (waiting for them) first.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/events.h"
#include "core/json.h"
#include "core/task_pool.h"
#include "local_at_rest/column_cipher.h"
#include "support/result_assert.h"
#include "support/store_test.h"
#include "support/temp_dir.h"
#include "tax_portal/backfill.h"
#include "tax_portal/portal_env.h"

namespace sokara::testing {

class PortalTest : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    if (HasFatalFailure()) return;
    events.subscribe([this](const std::string& name, const std::string& payload) {
      std::lock_guard lock(mu_);
      emitted_.push_back(name + " " + payload);
    });
  }

  // An active (or inactive) company whose portal password is sealed with the app key (or stored as it is).
  void add_company(const std::string& mst, const std::string& password, bool sealed = true, int active = 1) {
    std::string stored = password;
    if (sealed) stored = encrypt_string(password, state->app_key->value).value();
    auto conn = state->db->acquire();
    ASSERT_OK(conn);
    auto st = (*conn)->execute(
        "INSERT INTO cau_hinh_cong_ty (ten_cty, mst, mat_khau_ma_hoa, active) VALUES ('Công ty mẫu', ?, ?, ?)", mst,
        stored, active);
    ASSERT_OK(st);
  }

  // The environment of the stand-in sidecar playing `scenario` (a JSON object's text).
  tax_portal::PortalEnv env(const std::string& scenario = "{}",
                            std::chrono::milliseconds inactivity = std::chrono::seconds(20)) {
    put(scenario_file(), scenario);
    tax_portal::PortalEnv out{.sidecar = {}, .events = events, .stop = nullptr};
    out.sidecar.resource_dir = SOKARA_RESOURCE_DIR;
    out.sidecar.data_dir = data_dir();
    out.sidecar.inactivity_limit = inactivity;
    out.tasks = &tasks_;
    out.sidecar.extra_environment = {"SOKARA_SIDECAR_SCENARIO=" + scenario_file().string(),
                                     "SOKARA_SIDECAR_TRANSCRIPT=" + transcript_file().string()};
    out.sleep = [this](std::chrono::milliseconds d) {
      std::lock_guard lock(mu_);
      sleeps_.push_back(d);
    };
    return out;
  }

  // Every line the stand-in read, in order (all its processes of this test).
  std::vector<std::string> transcript() const {
    std::vector<std::string> lines;
    std::string text = contents(transcript_file());
    if (text == "<missing>") return lines;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
      lines.push_back(text.substr(start, end - start));
    }
    return lines;
  }

  std::vector<std::chrono::milliseconds> sleeps() {
    std::lock_guard lock(mu_);
    return sleeps_;
  }
  std::vector<std::string> emitted() {
    std::lock_guard lock(mu_);
    return emitted_;
  }
  // The recorded events named `name`, payloads only.
  std::vector<std::string> emitted(const std::string& name) {
    std::vector<std::string> out;
    for (const std::string& e : emitted()) {
      if (e.rfind(name + " ", 0) == 0) out.push_back(e.substr(name.size() + 1));
    }
    return out;
  }

  // Waits (at most 60 s) until no backfill runs; false when one still does.
  bool backfill_ended() {
    for (int i = 0; i < 600; ++i) {
      {
        std::lock_guard lock(tax_portal::backfill_record(*state).mu);
        if (!tax_portal::backfill_record(*state).value.running) return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }

  std::filesystem::path scenario_file() const { return files_.path() / "scenario.json"; }
  std::filesystem::path transcript_file() const { return files_.path() / "transcript.jsonl"; }

  EventBus events;

 private:
  TempDir files_;
  std::mutex mu_;
  std::vector<std::chrono::milliseconds> sleeps_;
  std::vector<std::string> emitted_;
  TaskPool tasks_{4};
};

// Opens sealed credentials {"ciphertext","iv","tag"} (hex) with the session key (hex), as the sidecar does.
std::string open_sealed(const Json& encrypted, const std::string& key_hex);

}  // namespace sokara::testing
