// The command dispatcher: exact name matching against the fixed table, then one task per call, unless the command
// can answer in place without waiting.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"
#include "core/stop_flag.h"
#include "dispatch/command.h"

namespace sokara {

// The arguments of a call as the shell received them.
struct CallPayload {
  Json args;                   // normally a JSON object
  bool bytes_payload = false;  // the call carried raw bytes instead of JSON
  // Raised by the front door when the caller went away or the program is closing; none: the dispatcher makes one
  // that nothing raises.
  std::shared_ptr<StopFlag> stop{};
  // A key the sent text held twice in one object under the argument `repeated_arg` (the argument's own name when
  // it was the argument that stood twice): reading that argument fails with "duplicate field `{member}`".
  std::string repeated_arg{};
  std::string repeated_member{};
};

using Responder = std::function<void(const Reply&)>;

// Fixed text of a call whose body crashed; the crash itself goes to a crash report.
inline constexpr const char* kCommandCrashedText =
    "Lệnh {name} gặp lỗi nghiêm trọng và đã dừng. Chi tiết đã được ghi vào báo cáo lỗi (crash_logs).";

// A read whose recent calls took less than this each runs on the caller's own thread (Dispatcher::invoke_dispatch).
inline constexpr std::chrono::microseconds kQuickRead{250};

class Dispatcher {
 public:
  // `table` is fixed for the life of the dispatcher; names must be unique and not empty. The shortest and longest
  // names bound what can match. `quick_read`: how long a read's recent calls may take each and still run on the
  // caller's thread (see invoke_dispatch).
  Dispatcher(std::vector<CommandEntry> table, AppHandle& app,
             std::chrono::nanoseconds quick_read = std::chrono::nanoseconds(kQuickRead));

  // Matches `name` byte for byte. Not found: returns false and the caller answers with `not_found_text`.
  // Found: returns true and `respond` runs exactly once. A command with an in-place answer tries it first, on this
  // thread, and answers before this returns when it needs no wait. A command that only reads (CommandEntry::
  // reads_only) runs with the state's read view: on this thread too while its recent calls took less than
  // `quick_read` each (a read as cheap as a hand-over to another thread), else as a task on the read pool. Every
  // other call becomes a task on the shared task pool that answers from there.
  bool invoke_dispatch(std::string_view name, CallPayload payload, Responder respond);

  // Matches, and answers "Command {name} not found" itself when nothing matches.
  void invoke(std::string_view name, CallPayload payload, Responder respond);

  // Runs one call to its end on the calling thread (used by the task, and by tests).
  Reply run(const CommandEntry& decl, const CallPayload& payload);
  // The command's in-place answer on the calling thread, on the same road as `run` (same argument checks and
  // texts, a crash caught alike); none when it has none or it would have to wait.
  std::optional<Reply> run_in_place(const CommandEntry& decl, const CallPayload& payload);

  const CommandEntry* find(std::string_view name) const;
  const std::vector<CommandEntry>& table() const { return table_; }

  static std::string not_found_text(std::string_view name);
  // "invalid args `{key}` for command `{name}`: {detail}", the rejection of an argument the call cannot use.
  static std::string invalid_args_text(std::string_view name, std::string_view key, std::string_view detail);

 private:
  // Runs a read and folds its time into the command's recent cost.
  Reply run_read(const CommandEntry& decl, const CallPayload& payload);
  bool quick_read(const CommandEntry& decl) const;

  std::vector<CommandEntry> table_;
  // Per command of table_, the recent cost of a read in nanoseconds (a running average over its last calls); -1
  // before its first call, which runs as a task.
  std::unique_ptr<std::atomic<int64_t>[]> read_cost_ns_;
  int64_t quick_read_ns_;
  // Indices into table_ by name length, so a lookup compares only names of the same length.
  std::vector<std::vector<size_t>> by_length_;
  size_t min_name_ = 0;
  AppHandle& app_;
};

}  // namespace sokara
