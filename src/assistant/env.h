// What the assistant's flows take from the shell: the data folder, the service backend, where events go, the pools,
// the wall clock, the monotonic time and pauses of polling, the embedding model, the URL opener, the open document
// indexes and the files the user chose to save over or to take in. A command's glue builds the real one; tests build
// one with stand-ins and a pacer whose pauses only move its own time on.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>

#include "assistant/backend_client.h"
#include "assistant/embedder.h"
#include "assistant/workspace.h"
#include "core/chosen_paths.h"
#include "core/clock.h"
#include "core/events.h"
#include "core/task_pool.h"
#include "dispatch/command.h"
#include "documents/ocr.h"
#include "shell_services/url_opener.h"

namespace sokara::assistant {

// Monotonic time and the pauses between polls of a backend job.
class Pacer {
 public:
  virtual ~Pacer() = default;
  virtual std::chrono::steady_clock::time_point now() const = 0;
  virtual void sleep(std::chrono::milliseconds duration) = 0;
};

// The computer's monotonic clock and real pauses.
class SteadyPacer final : public Pacer {
 public:
  std::chrono::steady_clock::time_point now() const override { return std::chrono::steady_clock::now(); }
  void sleep(std::chrono::milliseconds duration) override;
};

// A pacer whose pauses return at once and move its time on by their length; it counts them.
class FakePacer final : public Pacer {
 public:
  std::chrono::steady_clock::time_point now() const override;
  void sleep(std::chrono::milliseconds duration) override;
  // Moves the time on without a pause (the time a request took).
  void advance(std::chrono::milliseconds by);
  std::vector<std::chrono::milliseconds> pauses() const;

 private:
  mutable std::mutex mu_;
  std::chrono::steady_clock::time_point now_{};
  std::vector<std::chrono::milliseconds> pauses_;
};

struct AssistantEnv {
  std::filesystem::path data_dir;
  RagBackend backend;
  EventBus& events;
  Runtime& runtime;
  const Clock& clock;
  Pacer& pacer;
  std::shared_ptr<Embedder> embedder;                 // null: no local model
  std::shared_ptr<shell_services::UrlOpener> opener;  // set only for the commands that open links
  documents::OcrSettings ocr;                         // where local OCR finds its programs
  std::shared_ptr<DocsIndexPools> index_pools;        // null: each use opens the document index and closes it
  std::shared_ptr<const ChosenPaths> save_choices{};  // the save dialog's choices; null: nothing is replaced
  std::shared_ptr<const ChosenPaths> open_choices{};  // the files the user gave (dialog, drop); null: none is taken in
};

// The environment of a command: the state's data folder, the installation's backend, the shell's events and pools,
// the system clock, real pauses, the process's embedding model and the state's open document indexes; no opener.
AssistantEnv assistant_env(CommandContext& ctx);

// The desktop's default handler, or the recording stand-in when an end-to-end test selects the shell's stand-ins.
std::shared_ptr<shell_services::UrlOpener> shell_url_opener();

}  // namespace sokara::assistant
