// Declaring a command where its body lives: one struct of typed arguments gives both the argument shapes the
// dispatcher checks and the C++ view the body receives; one writer turns the body's result into the reply.
//
//   struct LayThongBaoAppArgs {
//     std::optional<uint32_t> page;
//     std::optional<uint32_t> size;
//     static auto fields() {
//       return std::make_tuple(records::field("page", &LayThongBaoAppArgs::page),
//                              records::field("size", &LayThongBaoAppArgs::size));
//     }
//   };
//   Result<records::ApiResponse> lay_thong_bao_app_command(CommandContext& ctx, const LayThongBaoAppArgs& args);
//   ... command<LayThongBaoAppArgs>("lay_thong_bao_app", lay_thong_bao_app_command, State::None)
//
// The fields of an arguments struct are the command's top-level keys (camelCase); optional members may be missing or
// null. A body returns its payload or Result<payload>; an error text rejects the call with that text.
//
// The body's return type is also what the front end learns about the reply (the generated command map): a typed
// value gives its type, `records::ApiReply<T>` (what `record_reply` and `records::api_ok_record` return) the envelope
// with `data` of type T (`ApiReply<std::nullptr_t>`: `data` always null), a plain `records::ApiResponse` or free
// JSON an envelope or value of unknown type. So a body
// that returns its records typed makes the pages read them typed, with no further declaration.
#pragma once

#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/json.h"
#include "core/result.h"
#include "dispatch/command.h"
#include "records/api_response.h"
#include "records/fields.h"
#include "records/record_text.h"

namespace sokara {

// Whether the body reaches AppState (the database, the data folder, shared locks); without it the body runs even
// before start-up has registered the state. `Reads`: the body reaches it only to read the store (no write, no lock,
// no outside call, no wait for anything but the store), so its calls run on the read pool (Runtime::reads) over
// the reading connections, where a statement that writes fails.
enum class State { Needed, None, Reads };

// A command without arguments.
struct NoArgs {
  static auto fields() { return std::tuple<>(); }
};

// The resolved value of a call, from the body's payload: an ApiResponse as the envelope, JSON values as they are,
// typed values (records, lists, texts, numbers) in their record form, nullptr as null.
template <class T>
std::string reply_json(const T& payload) {
  if constexpr (std::is_base_of_v<records::ApiResponse, T>) {
    return records::write_api_response_json(payload);
  } else if constexpr (std::is_same_v<T, std::nullptr_t>) {
    return "null";
  } else if constexpr (std::is_same_v<T, Json> || std::is_same_v<T, OrderedJson>) {
    return write_json(payload);
  } else {
    return records::write_record_json(payload);
  }
}

// The resolved reply of a payload: a reply envelope that holds a failure carries its kind's code beside it (the
// envelope's own keys are fixed), every other payload none.
template <class T>
Reply resolved_reply(const T& payload) {
  if constexpr (std::is_base_of_v<records::ApiResponse, T>) {
    const records::ApiResponse& envelope = payload;
    return Reply::resolve_json(reply_json(payload), envelope.success ? "" : error_kind_code(envelope.kind));
  } else {
    return Reply::resolve_json(reply_json(payload));
  }
}

// The one writer of a body's outcome: the payload resolves the call, an error rejects it with its text and kind.
template <class T>
Reply to_reply(const Result<T>& outcome) {
  if (!outcome) return Reply::reject(outcome.err());
  return resolved_reply(*outcome);
}

// The argument shapes of an arguments struct, in declaration order.
template <records::TypedRecord Args>
std::vector<ArgShape> arg_shapes() {
  std::vector<ArgShape> out;
  std::apply(
      [&](const auto&... f) {
        (out.push_back(ArgShape{f.key, f.type, f.presence != records::Presence::Required}), ...);
      },
      Args::fields());
  return out;
}

namespace detail {

template <class R>
struct is_result : std::false_type {};
template <class T>
struct is_result<Result<T>> : std::true_type {};

template <class R>
struct unwrap_result {
  using type = R;
};
template <class T>
struct unwrap_result<Result<T>> {
  using type = T;
};

template <class R>
struct is_api_reply : std::false_type {};
template <class T>
struct is_api_reply<records::ApiReply<T>> : std::true_type {};

}  // namespace detail

// What a body returning `Outcome` (a payload or Result<payload>) resolves with, for the front end's command map.
template <class Outcome>
ResultShape result_shape_of() {
  using T = typename detail::unwrap_result<std::decay_t<Outcome>>::type;
  if constexpr (detail::is_api_reply<T>::value) {
    if constexpr (std::is_same_v<typename T::Payload, std::nullptr_t>) {
      return {ResultShape::Form::EmptyEnvelope, records::json_value()};
    } else {
      return {ResultShape::Form::Envelope, records::type_of<typename T::Payload>()};
    }
  } else if constexpr (std::is_same_v<T, records::ApiResponse>) {
    return {ResultShape::Form::Envelope, records::json_value()};
  } else if constexpr (std::is_same_v<T, std::nullptr_t>) {
    return {ResultShape::Form::Null, records::json_value()};
  } else if constexpr (std::is_same_v<T, Json> || std::is_same_v<T, OrderedJson>) {
    return {ResultShape::Form::Unknown, records::json_value()};
  } else {
    return {ResultShape::Form::Value, records::type_of<T>()};
  }
}

namespace detail {

template <class Outcome>
Reply outcome_reply(Outcome&& outcome) {
  using O = std::decay_t<Outcome>;
  if constexpr (is_result<O>::value) {
    return to_reply(outcome);
  } else {
    return resolved_reply(outcome);
  }
}

}  // namespace detail

namespace detail {

template <records::TypedRecord Args>
Args typed_args(const CallArgs& call) {
  Args args{};
  records::from_checked(call.all(), args);
  return args;
}

}  // namespace detail

// A built command: `body(CommandContext&, const Args&)` returning a payload or Result<payload>.
template <records::TypedRecord Args, class Body>
CommandEntry command(std::string name, Body body, State state = State::Needed) {
  Glue glue = [body = std::move(body)](CommandContext& ctx, const CallArgs& call) -> Reply {
    return detail::outcome_reply(body(ctx, detail::typed_args<Args>(call)));
  };
  using Outcome = std::invoke_result_t<const Body&, CommandContext&, const Args&>;
  return CommandEntry{.name = std::move(name),
                      .args = arg_shapes<Args>(),
                      .needs_state = state != State::None,
                      .glue = std::move(glue),
                      .result = result_shape_of<Outcome>(),
                      .in_place = {},
                      .reads_only = state == State::Reads};
}

// A built command that answers on the caller's own thread when it can: `attempt(CommandContext&, const Args&)`
// returns what the body would (a payload or Result<payload>), or none when it would have to wait, and the call then
// runs `body` as a task. The attempt must never wait (it may run on a front door's own thread), and its reply must be
// the one the body would give.
template <records::TypedRecord Args, class Body, class Attempt>
CommandEntry command_in_place(std::string name, Body body, Attempt attempt, State state = State::Needed) {
  using Outcome = std::invoke_result_t<const Body&, CommandContext&, const Args&>;
  static_assert(
      std::is_same_v<std::invoke_result_t<const Attempt&, CommandContext&, const Args&>, std::optional<Outcome>>,
      "the attempt answers with what the body returns, or none");
  CommandEntry entry = command<Args>(std::move(name), std::move(body), state);
  entry.in_place = [attempt = std::move(attempt)](CommandContext& ctx, const CallArgs& call) -> std::optional<Reply> {
    auto outcome = attempt(ctx, detail::typed_args<Args>(call));
    if (!outcome) return std::nullopt;
    return detail::outcome_reply(std::move(*outcome));
  };
  return entry;
}

// A read answered in the success envelope with its record form, written once here (records::api_ok_written: the
// glue only writes it out, so its `data` stays null); a failed read rejects the call with its text.
template <class T>
Result<records::ApiReply<T>> record_reply(const Result<T>& read) {
  if (!read) return read.err();
  return records::api_ok_written(*read);
}

}  // namespace sokara
