// The one state object shared by all command tasks, built by init_database and never replaced.
#pragma once

#include <filesystem>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "db/backfill_status.h"
#include "db/pool.h"
#include "local_at_rest/app_key.h"

namespace sokara {

// A value and the mutex that guards it; hold `mu` for every read or write of `value`.
template <class T>
struct Guarded {
  std::mutex mu;
  T value{};
};

// The fields in their fixed order. Fields from `app_key` on are shared, so a task may keep one beyond its call.
struct AppState {
  std::filesystem::path data_dir;
  std::shared_ptr<db::Pool> db;
  std::shared_ptr<Guarded<AppKey>> app_key;
  // Set while a portal login waits for a captcha answer; the answer is sent once through it.
  std::shared_ptr<Guarded<std::optional<std::promise<std::string>>>> captcha_answer_slot;
  // The tax code of the company the document assistant works for.
  std::shared_ptr<Guarded<std::optional<std::string>>> rag_active_mst;
  std::shared_ptr<Guarded<BackfillStatus>> backfill;
  // Held while one tax-portal request runs; guards no data.
  std::shared_ptr<std::mutex> tax_portal_lock;
};

}  // namespace sokara
