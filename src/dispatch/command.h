// One front-end command: its name, its arguments as declared, and the glue that runs its body.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/json.h"
#include "core/result.h"
#include "records/schema.h"

namespace sokara {

struct AppHandle;
struct AppState;
class StopFlag;

// One top-level argument of a command: its camelCase key, its type, whether it may be missing or null.
struct ArgShape {
  std::string key;
  records::TypeShape type;
  bool optional = false;
};

// What a call resolves with, as the front end's command map tells the pages: nothing known yet (a command whose body
// is not built, or free JSON), null, a typed value, or the reply envelope around a `data` of a type.
struct ResultShape {
  enum class Form { Unknown, Null, Value, Envelope, EmptyEnvelope };
  Form form = Form::Unknown;
  // the value (Value), or the envelope's `data` (Envelope; json_value when free); EmptyEnvelope's `data` is null
  records::TypeShape type;
};

// The arguments of one call after reading: an object holding every argument that was present (optional ones that
// were missing or null are absent), each value already checked against its declared type.
class CallArgs {
 public:
  explicit CallArgs(OrderedJson values) : values_(std::move(values)) {}
  bool has(const std::string& key) const { return values_.contains(key); }
  // The read value of a present argument (asserts presence).
  const OrderedJson& at(const std::string& key) const { return values_.at(key); }
  const OrderedJson& all() const { return values_; }

 private:
  OrderedJson values_;
};

// The stable code beside the rejection of a command or shell service that this build does not have: the front end
// acts on the code, never on the text.
inline constexpr const char* kNotInThisBuildCode = "not_in_this_build";
// The stable code beside the rejection of an argument the call cannot use: the text names the key and the command
// for the developer, and the front end shows its own sentence in its place.
inline constexpr const char* kInvalidArgsCode = "invalid_args";
// The stable code beside the rejection of an argument whose value the user gave cannot be used, for a reason worded
// for the user (a date that is no day, a text longer than its field allows): the front end shows that reason.
inline constexpr const char* kInvalidValueCode = "invalid_value";

// How a call ends: resolved with a JSON text, or rejected with a plain text and, for the front end to act on, a
// stable code (empty when none): a body's failure carries its kind's code (`error_kind_code`), a command this build
// lacks `not_in_this_build`, an argument the call cannot use `invalid_args`, or `invalid_value` when the reason is the
// user's to read.
struct Reply {
  bool resolved = false;
  std::string text;
  std::string code;

  // A resolved call; `code` beside it is the kind's code of a failure its reply envelope holds.
  static Reply resolve_json(std::string json_text, std::string code = {}) {
    return {true, std::move(json_text), std::move(code)};
  }
  static Reply resolve(const OrderedJson& value) { return {true, write_json(value), {}}; }
  static Reply reject(std::string message) { return {false, std::move(message), {}}; }
  // A body's failure: its text as it is, its kind's code beside it (none for Failed).
  static Reply reject(const Err& error) { return {false, error.text, error_kind_code(error.kind)}; }
  // A rejection saying that this build does not have what was called.
  static Reply not_in_this_build(std::string message) { return {false, std::move(message), kNotInThisBuildCode}; }
  // A rejection of an argument that the dispatcher could not read.
  static Reply invalid_args(std::string message) { return {false, std::move(message), kInvalidArgsCode}; }
  // A rejection of an argument whose value cannot be used, its reason worded for the user.
  static Reply invalid_value(std::string message) { return {false, std::move(message), kInvalidValueCode}; }
};

// What a body may use: the shell handle always, the shared state once start-up has registered it.
struct CommandContext {
  AppHandle& app;
  std::shared_ptr<AppState> state;  // set for every command whose declaration says needs_state
  // Raised when the call's caller went away or the program is closing; a long body checks it between its steps.
  // Always set by the dispatcher.
  std::shared_ptr<StopFlag> stop;
};

using Glue = std::function<Reply(CommandContext&, const CallArgs&)>;

// A command's answer on the caller's own thread, for a body that can sometimes answer without waiting for anything
// (no lock, no connection that is not ready now, no outside call): its reply, or none when it would have to wait,
// and the call then runs as a task like any other.
using InPlaceGlue = std::function<std::optional<Reply>(CommandContext&, const CallArgs&)>;

struct CommandEntry {
  std::string name;
  std::vector<ArgShape> args;
  bool needs_state = false;
  Glue glue;               // empty: the command's body has not been built yet; the call is rejected with a clear text
  ResultShape result{};    // follows from the body's return type (dispatch/declare.h)
  InPlaceGlue in_place{};  // empty: every call is a task
  // The body only reads the store: it runs on the read pool (Runtime::reads) with the state's reading connections.
  bool reads_only = false;
};

}  // namespace sokara
