/*
 * Turns one JSON message from the page into a WindowCall and routes it to the dispatcher or to a
 * rejection. Reading never answers by itself: it records the id, then either an error text or the
 * command with its arguments, and routing later turns an error into the reply. The id is read
 * first, since a call without one cannot be answered.
 */
#include "shell/channel.h"

#include <fmt/format.h>

#include "shell/permissions.h"

namespace sokara::shell {

namespace {

// Beyond this a JavaScript number no longer holds every integer, so the page could not match the reply.
constexpr int64_t kMaxExactId = int64_t{1} << 53;

// Gives an id only for a whole number from 1 to 2^53. A missing id, another type or a value out of
// range gives none.
std::optional<int64_t> read_id(const Json& message) {
  auto it = message.find("id");
  if (it == message.end()) return std::nullopt;
  int64_t id = 0;
  if (it->is_number_unsigned() || it->is_number_integer()) {
    // Compared while still unsigned, because the largest uint64_t values do not fit the int64_t
    // read below.
    if (it->is_number_unsigned() && it->get<uint64_t>() > static_cast<uint64_t>(kMaxExactId)) return std::nullopt;
    id = it->get<int64_t>();
  } else if (it->is_number_float()) {
    double d = it->get<double>();
    // 3.0 passes and 3.5 does not. The range is tested first because casting a double outside
    // int64_t is undefined; written as a negation, it turns away NaN too.
    if (!(d >= 1 && d <= static_cast<double>(kMaxExactId)) || d != static_cast<double>(static_cast<int64_t>(d))) {
      return std::nullopt;
    }
    id = static_cast<int64_t>(d);
  } else {
    return std::nullopt;
  }
  if (id < 1 || id > kMaxExactId) return std::nullopt;
  return id;
}

// The command of a service name: the piece after the first "|", without anything after a second one.
std::string_view service_command(std::string_view name) {
  // "a|b|c" gives "b", and a name without a bar gives an empty text.
  auto bar = name.find('|');
  if (bar == std::string_view::npos) return {};
  std::string_view rest = name.substr(bar + 1);
  return rest.substr(0, rest.find('|'));
}

}  // namespace

// An empty id means the message cannot be answered; an id with an error means it must be rejected
// with that text. Otherwise cmd is set and not empty.
WindowCall read_window_call(std::string_view message) {
  WindowCall call;
  Json parsed;
  if (!parse_json(message, parsed) || !parsed.is_object()) return call;
  call.id = read_id(parsed);
  if (!call.id) return call;

  auto cmd = parsed.find("cmd");
  if (cmd == parsed.end() || !cmd->is_string() || cmd->get_ref<const std::string&>().empty()) {
    call.error = "Lời gọi không hợp lệ: thiếu tên lệnh (cmd)";
    return call;
  }
  call.cmd = cmd->get<std::string>();
  // Absent and null arguments both leave call.args at its default.
  if (auto args = parsed.find("args"); args != parsed.end() && !args->is_null()) {
    if (!args->is_object()) {
      call.error = fmt::format("Lời gọi không hợp lệ: tham số (args) của lệnh {} phải là một đối tượng JSON", call.cmd);
      return call;
    }
    call.args = std::move(*args);
  }
  return call;
}

// Does not look at call.id, so the caller must drop calls without one beforehand. Each path either
// answers once and returns or hands `respond` on to the dispatcher.
void route_window_call(std::string_view window_label, const WindowCall& call, Dispatcher& dispatcher,
                       Responder respond) {
  if (!call.error.empty()) {
    respond(Reply::reject(call.error));
    return;
  }
  if (is_plugin_call(call.cmd)) {
    if (auto allowed = check_plugin_permission(call.cmd, window_label); !allowed) {
      respond(Reply::reject(allowed.error()));
      return;
    }
    // A plugin call that passes the permission check is still rejected, as not found; none reaches
    // the dispatcher.
    respond(Reply::reject(Dispatcher::not_found_text(service_command(call.cmd))));
    return;
  }
  dispatcher.invoke(call.cmd, CallPayload{call.args, false}, std::move(respond));
}

}  // namespace sokara::shell
