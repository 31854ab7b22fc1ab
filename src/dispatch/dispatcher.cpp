/*
 * Matches a command name against a fixed table and gets the call answered through its responder,
 * on the caller's thread where that is quick enough, otherwise from a pool. The in-place, read and
 * task paths all meet in run_call, which checks arguments, looks up state and turns a crash into a
 * fixed reply. Reads on both kinds of thread share one atomic cost per command, and that cost
 * decides where the next read runs. Pool tasks hold pointers to the dispatcher and its table
 * entry, so the dispatcher must outlive them.
 */
#include "dispatch/dispatcher.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <optional>
#include <stdexcept>

#include "core/app_handle.h"
#include "core/in_place_budget.h"
#include "crash_report/crash_report.h"
#include "records/reader.h"

namespace sokara {

namespace {

// Replaces the first placeholder; 6 is the length of "{name}". A text without one comes back
// unchanged.
std::string replace_name(std::string text, std::string_view name) {
  auto pos = text.find("{name}");
  if (pos != std::string::npos) text.replace(pos, 6, name);
  return text;
}

// The road of every call, whichever thread runs it: the arguments read and checked, the shared state looked up,
// then `body(CommandContext&, CallArgs)` run with a crash turned into the fixed text. `body` answers, or returns
// none when it would have to wait.
template <class Body>
std::optional<Reply> run_call(AppHandle& app, const CommandEntry& decl, const CallPayload& payload, Body body) {
  // Arguments, in declaration order; the first that cannot be read ends the call.
  OrderedJson values = OrderedJson::object();
  for (const auto& arg : decl.args) {
    // Bytes hold no keys, so the first declared argument fails here, even an optional one. A
    // command that declares no arguments never gets here and accepts the payload.
    if (payload.bytes_payload) {
      return Reply::invalid_args(Dispatcher::invalid_args_text(
          decl.name, arg.key,
          fmt::format("command {} expected a value for key {} but the IPC call used a bytes payload", decl.name,
                      arg.key)));
    }
    const Json* v = nullptr;
    if (payload.args.is_object()) {
      auto it = payload.args.find(arg.key);
      if (it != payload.args.end()) v = &*it;
    }
    // Null counts as absent for an optional argument, whose key then stays out of `values`. For a
    // required one, null goes on to the reader like other values.
    if (!v || (arg.optional && v->is_null())) {
      if (arg.optional) continue;
      return Reply::invalid_args(Dispatcher::invalid_args_text(
          decl.name, arg.key, fmt::format("command {} missing required key {}", decl.name, arg.key)));
    }
    // The member named may lie deeper than the argument: `filter` holding `from` twice fails with
    // "duplicate field `from`".
    if (!payload.repeated_arg.empty() && payload.repeated_arg == arg.key) {
      return Reply::invalid_args(Dispatcher::invalid_args_text(
          decl.name, arg.key, fmt::format("duplicate field `{}`", payload.repeated_member)));
    }
    // Must come before the read, which would otherwise take the empty text standing in `args` for
    // what the caller sent.
    if (auto oversized = payload.oversized_args.find(arg.key); oversized != payload.oversized_args.end()) {
      return Reply::invalid_value(Dispatcher::invalid_args_text(decl.name, arg.key, oversized->second));
    }
    auto read = records::read_argument(*v, arg.type);
    if (!read) {
      std::string text = Dispatcher::invalid_args_text(decl.name, arg.key, read.error());
      return read.kind() == ErrorKind::InvalidInput ? Reply::invalid_value(std::move(text))
                                                    : Reply::invalid_args(std::move(text));
    }
    values[arg.key] = std::move(read.value());
  }

  CommandContext ctx{app, nullptr, payload.stop ? payload.stop : std::make_shared<StopFlag>()};
  // State comes after the arguments, so a call with a bad argument gets that answer even when no
  // state is registered.
  if (decl.needs_state) {
    ctx.state = decl.reads_only ? app.states.reads() : app.states.get();
    if (!ctx.state) {
      return Reply::reject(
          fmt::format("Tham số `state` của lệnh `{}`: trạng thái ứng dụng chưa được đăng ký", decl.name));
    }
  }
  // Also guards the in-place road: a command with an in-place body but no `glue` is answered here
  // and its body does not run.
  if (!decl.glue) {
    return Reply::not_in_this_build(fmt::format("Lệnh {} chưa có trong phiên bản này của Sokara.", decl.name));
  }

  try {
    return body(ctx, CallArgs(std::move(values)));
  } catch (...) {
    // The crash reply below is a value, not none, so a crash in place counts as the answer and is
    // not run again on a pool, unless the budget was given up too.
    crash_report::report_exception(app.data_dir, std::current_exception(), fmt::format("command `{}`", decl.name));
  }
  return Reply::reject(replace_name(kCommandCrashedText, decl.name));
}

}  // namespace

std::string Dispatcher::not_found_text(std::string_view name) { return fmt::format("Command {} not found", name); }

std::string Dispatcher::invalid_args_text(std::string_view name, std::string_view key, std::string_view detail) {
  return fmt::format("invalid args `{}` for command `{}`: {}", key, name, detail);
}

// table_ is declared before read_cost_ns_ and so is filled first; the array's size depends on that
// order.
Dispatcher::Dispatcher(std::vector<CommandEntry> table, AppHandle& app, InPlaceRules in_place)
    : table_(std::move(table)), read_cost_ns_(new std::atomic<int64_t>[table_.size()]), in_place_(in_place), app_(app) {
  // -1 means not yet measured. Zero would pass as quick and send a command's first read to the
  // caller's thread.
  for (size_t i = 0; i < table_.size(); ++i) read_cost_ns_[i].store(-1, std::memory_order_relaxed);
  for (size_t i = 0; i < table_.size(); ++i) {
    const auto& n = table_[i].name;
    if (n.empty()) throw std::invalid_argument("empty command name");
    // The entry is looked up before it is indexed, so a hit can only be an earlier entry with the
    // same name.
    if (find(n)) throw std::invalid_argument("duplicate command name: " + n);
    // Names of 4 and 9 bytes give by_length_ ten slots and min_name_ 4; the slots between stay
    // empty.
    if (by_length_.size() <= n.size()) by_length_.resize(n.size() + 1);
    if (min_name_ == 0 || n.size() < min_name_) min_name_ = n.size();
    by_length_[n.size()].push_back(i);
  }
}

const CommandEntry* Dispatcher::find(std::string_view name) const {
  // Keeps the index below in range. With an empty table by_length_ has no slots, so every name
  // ends here.
  if (name.size() < min_name_ || name.size() >= by_length_.size()) return nullptr;
  for (size_t i : by_length_[name.size()]) {
    const auto& candidate = table_[i].name;
    if (std::memcmp(candidate.data(), name.data(), name.size()) == 0) return &table_[i];
  }
  return nullptr;
}

bool Dispatcher::invoke_dispatch(std::string_view name, CallPayload payload, Responder respond) {
  const CommandEntry* decl = find(name);
  if (!decl) return false;
  // A none here means nothing was answered and `payload` is still whole, so the call can start
  // afresh below.
  if (auto reply = run_in_place(*decl, payload)) {
    respond(*reply);
    return true;
  }
  if (decl->reads_only) {
    if (auto reply = read_in_place(*decl, payload)) {
      respond(*reply);
      return true;
    }
    app_.runtime.reads.submit([this, decl, payload = std::move(payload), respond = std::move(respond)] {
      respond(run_read(*decl, payload));
    });
    return true;
  }
  app_.runtime.tasks.submit([this, decl, payload = std::move(payload), respond = std::move(respond)] {
    Reply reply = run(*decl, payload);
    respond(reply);
  });
  return true;
}

namespace {

// Folds one call's time into a command's recent cost: an eighth of each call, so one slow call moves the command to
// the read pool at once and a few quick ones bring it back.
void fold_cost(std::atomic<int64_t>& cost, int64_t took) {
  const int64_t before = cost.load(std::memory_order_relaxed);
  // With the default limit of 250000 ns, a cost of 100000 and a call of 1700000 give 300000, which
  // moves the command to the pool. Calls of 100000 then give 275000, 253125 and 233985, so the
  // third brings it back.
  cost.store(before < 0 ? took : before + (took - before) / 8, std::memory_order_relaxed);
}

int64_t ns_since(const MonotonicClock& clock, std::chrono::steady_clock::time_point start) {
  return std::chrono::nanoseconds(clock.now() - start).count();
}

}  // namespace

std::optional<Reply> Dispatcher::read_in_place(const CommandEntry& decl, const CallPayload& payload) {
  std::atomic<int64_t>& cost = read_cost(decl);
  const int64_t recent = cost.load(std::memory_order_relaxed);
  const int64_t quick_read_ns = in_place_.quick_read.count();
  // A quick_read of zero lets no cost through, so reads then never run here.
  if (recent < 0 || recent >= quick_read_ns) return std::nullopt;
  const MonotonicClock& clock = *in_place_.clock;
  const auto start = clock.now();
  std::optional<Reply> reply;
  {
    InPlaceBudget budget(in_place_.budget, clock);
    reply = run(decl, payload);
    // A reply made after the budget ran out may rest on a stopped statement, so it is dropped
    // whatever it says.
    if (budget.given_up()) reply.reset();
  }
  if (!reply) {
    // Off the caller's thread at once, for every call after this one too, until the read pool finds it quick again.
    int64_t seen = recent;
    // The larger of the two, so the mark fails the quick test even when the budget is set below
    // quick_read. By default it is 2000000 ns, and pool reads of 50000 need about 18 calls to
    // bring it under 250000.
    const int64_t slow = std::max<int64_t>(in_place_.budget.count(), quick_read_ns);
    // Only ever raises the cost: a failed exchange reloads `seen`, and the loop ends once another
    // thread has stored as much or more.
    while (seen < slow && !cost.compare_exchange_weak(seen, slow, std::memory_order_relaxed)) {
    }
    return std::nullopt;
  }
  fold_cost(cost, ns_since(clock, start));
  return reply;
}

Reply Dispatcher::run_read(const CommandEntry& decl, const CallPayload& payload) {
  // Timing starts when the task runs, so waiting in the pool's queue does not make a command look
  // slow.
  const auto start = in_place_.clock->now();
  Reply reply = run(decl, payload);
  fold_cost(read_cost(decl), ns_since(*in_place_.clock, start));
  return reply;
}

void Dispatcher::invoke(std::string_view name, CallPayload payload, Responder respond) {
  // The responder goes on to the task whole, not as a copy; only a name that matches nothing keeps it here.
  if (!find(name)) {
    respond(Reply::reject(not_found_text(name)));
    return;
  }
  invoke_dispatch(name, std::move(payload), std::move(respond));
}

Reply Dispatcher::run(const CommandEntry& decl, const CallPayload& payload) {
  // Dereferencing holds because this body returns a reply in every case, as do run_call's own
  // exits.
  return *run_call(app_, decl, payload,
                   [&](CommandContext& ctx, CallArgs args) -> std::optional<Reply> { return decl.glue(ctx, args); });
}

std::optional<Reply> Dispatcher::run_in_place(const CommandEntry& decl, const CallPayload& payload) {
  if (!decl.in_place) return std::nullopt;
  InPlaceBudget budget(in_place_.budget, *in_place_.clock);
  auto reply =
      run_call(app_, decl, payload, [&](CommandContext& ctx, CallArgs args) { return decl.in_place(ctx, args); });
  // Drops even an argument error once the budget is spent. Unlike read_in_place, this leaves the
  // command's read cost alone.
  if (budget.given_up()) return std::nullopt;
  return reply;
}

}  // namespace sokara
