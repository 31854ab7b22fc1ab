// The shell's shared state: what every command and background task may reach.
#pragma once

#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>

#include "core/chosen_paths.h"
#include "core/events.h"
#include "core/install_settings.h"
#include "core/task_pool.h"

namespace sokara {

struct AppState;

// The one AppState of the process, registered once by the database start-up and never replaced, with its view for
// commands that only read (the same state over the store's reading connections; the state itself when none).
class StateRegistry {
 public:
  void set(std::shared_ptr<AppState> state, std::shared_ptr<AppState> reads = nullptr) {
    {
      std::lock_guard lock(mu_);
      if (!state_) {
        reads_ = reads ? std::move(reads) : state;
        state_ = std::move(state);
      }
    }
    cv_.notify_all();
  }
  std::shared_ptr<AppState> get() const {
    std::lock_guard lock(mu_);
    return state_;
  }
  std::shared_ptr<AppState> reads() const {
    std::lock_guard lock(mu_);
    return reads_;
  }

 private:
  mutable std::mutex mu_;
  std::condition_variable cv_;
  std::shared_ptr<AppState> state_;
  std::shared_ptr<AppState> reads_;
};

// The application handle: folders, settings, the two pools, the event bus, the registered state, the paths the
// user chose in a save dialog (which may be replaced) and the files the user gave in an open dialog or by a drop on
// the window (which may be taken in).
struct AppHandle {
  std::filesystem::path data_dir;
  std::filesystem::path resource_dir;
  InstallSettings settings;
  Runtime& runtime;
  EventBus& events;
  StateRegistry states;
  std::shared_ptr<ChosenPaths> save_choices = std::make_shared<ChosenPaths>();
  std::shared_ptr<ChosenPaths> open_choices = std::make_shared<ChosenPaths>();
};

}  // namespace sokara
