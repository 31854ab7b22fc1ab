// The payloads of the shell's diagnostic commands, written as the free objects the front end reads (keys in byte
// order).
#pragma once

#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "core/json.h"
#include "records/fields.h"

namespace sokara {

// `health_check`: the store answered.
struct HealthStatus {
  std::string db;
  std::string status;
  std::string version;
  static constexpr const char* kRecordName = "HealthStatus";
  static constexpr bool kSortedKeys = true;
  static auto fields() {
    using records::field;
    return std::make_tuple(field("db", &HealthStatus::db), field("status", &HealthStatus::status),
                           field("version", &HealthStatus::version));
  }
};

// `kiem_tra_internet`: the probe that answered.
struct InternetCheck {
  bool online = false;
  std::string target;
  static constexpr const char* kRecordName = "InternetCheck";
  static constexpr bool kSortedKeys = true;
  static auto fields() {
    using records::field;
    return std::make_tuple(field("online", &InternetCheck::online), field("target", &InternetCheck::target));
  }
};

// `lay_thong_bao_app`: the backend's notices as it sent them, and why there are none when it failed.
struct NoticePage {
  std::vector<Json> items;
  std::optional<std::string> warning;
  static constexpr const char* kRecordName = "NoticePage";
  static constexpr bool kSortedKeys = true;
  static auto fields() {
    using records::field;
    return std::make_tuple(field("items", &NoticePage::items),
                           field("warning", &NoticePage::warning).omitted_when_none());
  }
};

}  // namespace sokara
