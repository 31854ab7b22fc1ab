// The sidecar's line protocol: a request is one compact JSON object with its keys in ascending byte order at every
// depth; a reply is the first line that is a JSON object whose "id" is the request's id; every other line is dropped
// unless the flow treats it as an event.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/json.h"
#include "core/result.h"
#include "tax_portal/sidecar_process.h"

namespace sokara::tax_portal {

// One request line's members; `encrypted` only in the login.
struct SidecarRequest {
  std::string action;
  std::optional<Json> encrypted;
  std::string id;
  Json payload = Json::object();
};

// A request without sealed credentials.
SidecarRequest make_request(std::string action, std::string id, Json payload = Json::object());

// The request as written: compact, keys ascending, no line break (the child adds it).
std::string request_line(const SidecarRequest& request);

// A reply as the flows read it: success only for the JSON value true; data null when absent; error only when it is
// a JSON text.
struct SidecarReply {
  bool success = false;
  Json data;
  std::optional<std::string> error;
};

// Reads the members of a reply line's value.
SidecarReply read_reply(const Json& line);

// The line's "id" when the value is an object whose "id" is a text.
const std::string* line_id(const Json& line);

// How a flow reads lines while it waits for one reply.
struct AwaitOptions {
  // Empty: an unparsable line fails with the JSON reader's text. Otherwise the step's label: a diagnostic naming it
  // and quoting the line goes to standard error, and the failure reads "Lỗi phân tích JSON từ sidecar (label): …
  // (Dữ liệu gốc: '…')".
  std::string_view parse_label;
  // Sees each parsed line whose id is not the awaited one; a failure ends the wait with its text. None: dropped.
  std::function<Status(const Json&)> on_other;
};

// Reads lines until the reply with id `id`: the reply, none at the end of the output, or a failure (a read error,
// the inactivity limit, an unparsable line, a failure of `on_other`). An unparsable line read under a label is
// named in the failure, which is of kind SessionExpired when the line holds "SESSION_EXPIRED".
Result<std::optional<SidecarReply>> await_reply(SidecarChild& child, std::string_view id,
                                                const AwaitOptions& options = {});

// What a failure text of the sidecar says about the portal: its session ended (the marker "SESSION_EXPIRED"), it asks
// to slow down ("GDT_RATE_LIMIT" or "429"), or it failed otherwise. The markers are matched exactly as written,
// anywhere in the text. The one place where the sidecar's texts are read for their meaning.
ErrorKind sidecar_error_kind(std::string_view text);

// Whether a failure text of the sidecar names the portal's login ("đăng nhập", in any letter case).
bool names_the_login(std::string_view text);

// The reply's failure: its error text, or `fallback` when it has none, with the kind the text names.
Err reply_failure(const SidecarReply& reply, std::string_view fallback);

}  // namespace sokara::tax_portal
