// The command dispatcher: exact name matching against the fixed table, then one task per call, unless the command
// can answer in place, on the caller's own thread, within a small budget of time that no argument can stretch.
//
// A caller's thread may be a front door's own (a bridge event thread serving many connections, the window's main
// thread), so a call run there must give it back soon whatever it was asked. How long a read takes depends on its
// arguments (a wider window) and on the books, which no record of its earlier calls foresees; so the calls run in
// place are not predicted to be quick but held to a budget (InPlaceRules, core/in_place_budget.h): the store stops
// a statement once the budget is spent, and lends such a call only a connection that is ready now; a call that spent
// its budget or would have waited is thrown away (it only read) and runs again on a pool, and its command stays off
// the caller's thread until its calls prove quick again. Only work the store does is stopped: a body's own work
// between two statements is what it does with the rows the budget let it read.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/clock.h"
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
  // Arguments the front door found to hold a text far longer than declared, without reading them (its place in
  // `args` holds an empty text instead): reading such an argument fails with the detail beside it.
  std::map<std::string, std::string, std::less<>> oversized_args{};
};

using Responder = std::function<void(const Reply&)>;

// Fixed text of a call whose body crashed; the crash itself goes to a crash report.
inline constexpr const char* kCommandCrashedText =
    "Lệnh {name} gặp lỗi nghiêm trọng và đã dừng. Chi tiết đã được ghi vào báo cáo lỗi (crash_logs).";

// A read whose recent calls took less than this each runs on the caller's own thread (Dispatcher::invoke_dispatch).
inline constexpr std::chrono::microseconds kQuickRead{250};
// How long a call run on the caller's own thread may hold it before the store stops it and it runs on a pool.
inline constexpr std::chrono::milliseconds kInPlaceBudget{2};

// How the dispatcher judges and bounds the calls it runs on a caller's own thread (see invoke_dispatch).
struct InPlaceRules {
  // How long a read's recent calls may take each and still run on the caller's thread (zero: never).
  std::chrono::nanoseconds quick_read = kQuickRead;
  // How long one call may hold the caller's thread there.
  std::chrono::nanoseconds budget = kInPlaceBudget;
  // What both are measured by (never null; it outlives the dispatcher): the computer's monotonic clock, or a test's.
  const MonotonicClock* clock = &steady_time();
};

class Dispatcher {
 public:
  // `table` is fixed for the life of the dispatcher; names must be unique and not empty. The shortest and longest
  // names bound what can match.
  Dispatcher(std::vector<CommandEntry> table, AppHandle& app, InPlaceRules in_place = {});

  // Matches `name` byte for byte. Not found: returns false and the caller answers with `not_found_text`.
  // Found: returns true and `respond` runs exactly once. A command with an in-place answer tries it first, on this
  // thread within the in-place budget, and answers before this returns when it needs no wait. A command that only
  // reads (CommandEntry::reads_only) runs with the state's read view: on this thread too, within the budget, while
  // its recent calls took less than its `quick_read` each (a read as cheap as a hand-over to another thread), else (and
  // when it spent the budget or would have waited) as a task on the read pool. Every other call becomes a task on
  // the shared task pool that answers from there.
  bool invoke_dispatch(std::string_view name, CallPayload payload, Responder respond);

  // Matches, and answers "Command {name} not found" itself when nothing matches.
  void invoke(std::string_view name, CallPayload payload, Responder respond);

  // Runs one call to its end on the calling thread (used by the task, and by tests).
  Reply run(const CommandEntry& decl, const CallPayload& payload);
  // The command's in-place answer on the calling thread within the in-place budget, on the same road as `run` (same
  // argument checks and texts, a crash caught alike); none when it has none, it would have to wait or it spent the
  // budget.
  std::optional<Reply> run_in_place(const CommandEntry& decl, const CallPayload& payload);

  const CommandEntry* find(std::string_view name) const;
  const std::vector<CommandEntry>& table() const { return table_; }

  static std::string not_found_text(std::string_view name);
  // "invalid args `{key}` for command `{name}`: {detail}", the rejection of an argument the call cannot use.
  static std::string invalid_args_text(std::string_view name, std::string_view key, std::string_view detail);

 private:
  // Runs a read on the read pool and folds its time into the command's recent cost.
  Reply run_read(const CommandEntry& decl, const CallPayload& payload);
  // Runs a read that proved quick on the calling thread within the budget; none when it is not quick, or it spent the
  // budget or would have waited (its command then counts as slow).
  std::optional<Reply> read_in_place(const CommandEntry& decl, const CallPayload& payload);
  std::atomic<int64_t>& read_cost(const CommandEntry& decl) const {
    return read_cost_ns_[static_cast<size_t>(&decl - table_.data())];
  }

  std::vector<CommandEntry> table_;
  // Per command of table_, the recent cost of a read in nanoseconds (a running average over its last calls); -1
  // before its first call, which runs as a task.
  std::unique_ptr<std::atomic<int64_t>[]> read_cost_ns_;
  InPlaceRules in_place_;
  // Indices into table_ by name length, so a lookup compares only names of the same length.
  std::vector<std::vector<size_t>> by_length_;
  size_t min_name_ = 0;
  AppHandle& app_;
};

}  // namespace sokara
