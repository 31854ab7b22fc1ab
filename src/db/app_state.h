// The one state object shared by all command tasks, built by init_database and never replaced.
#pragma once

#include <filesystem>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <typeindex>

#include "core/turn_lock.h"
#include "db/pool.h"
#include "local_at_rest/app_key.h"

namespace sokara {

// A value and the mutex that guards it; hold `mu` for every read or write of `value`.
template <class T>
struct Guarded {
  std::mutex mu;
  T value{};
};

// State that one subsystem defines for itself and keeps for the life of the process (the invoice-detail backfill's
// progress): one value of each type, made on first use and shared by every copy of the AppState that holds it. Only
// the subsystem that defines a type asks for it.
class SubsystemStates {
 public:
  template <class T>
  T& get() {
    std::lock_guard lock(mu_);
    std::shared_ptr<void>& slot = slots_[std::type_index(typeid(T))];
    if (!slot) slot = std::make_shared<T>();
    return *static_cast<T*>(slot.get());
  }

 private:
  std::mutex mu_;
  std::map<std::type_index, std::shared_ptr<void>> slots_;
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
  // Held while one tax-portal request runs; guards no data. Handed to waiters in turn, so a long download that
  // releases it between its requests never keeps a login test or a dossier command waiting behind it.
  std::shared_ptr<TurnLock> tax_portal_lock;
  std::shared_ptr<SubsystemStates> subsystems = std::make_shared<SubsystemStates>();
  // Connections that only read, side by side with each other and with the one writer (write-ahead log), for the
  // commands that only read; none in a state made without them.
  std::shared_ptr<db::Pool> reads;
};

// The state as commands that only read see it: the same fields with `db` the reading connections (the state itself
// when it has none).
inline std::shared_ptr<AppState> read_view(const std::shared_ptr<AppState>& state) {
  if (!state || !state->reads) return state;
  auto view = std::make_shared<AppState>(*state);
  view->db = state->reads;
  return view;
}

}  // namespace sokara
