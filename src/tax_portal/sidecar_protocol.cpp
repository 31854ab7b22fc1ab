/*
 * Builds the request lines for the sidecar and sorts the lines that come back. await_reply is the
 * loop at the centre: it parses each line, uses line_id to find the awaited reply and read_reply
 * to unpack it, and hands other parsed lines to the caller's on_other. Failure texts become error
 * kinds in sidecar_error_kind, which both reply_failure and the parse failure path go through.
 * Nothing is kept between calls.
 */
#include "tax_portal/sidecar_protocol.h"

#include <fmt/format.h>

#include "core/log.h"
#include "core/unicode.h"
#include "core/utf8.h"

namespace sokara::tax_portal {

// The members are assigned in ascending key order, so a new one belongs at its sorted place. An
// absent `encrypted` leaves its key out instead of writing null.
std::string request_line(const SidecarRequest& request) {
  Json line = Json::object();
  line["action"] = request.action;
  if (request.encrypted) line["encrypted"] = *request.encrypted;
  line["id"] = request.id;
  line["payload"] = request.payload;
  return write_json(line);
}

SidecarRequest make_request(std::string action, std::string id, Json payload) {
  SidecarRequest request;
  request.action = std::move(action);
  request.id = std::move(id);
  request.payload = std::move(payload);
  return request;
}

// The pointer refers into `line`, so it is valid only while that value lives unchanged.
const std::string* line_id(const Json& line) {
  if (!line.is_object()) return nullptr;
  auto it = line.find("id");
  return it != line.end() && it->is_string() ? it->get_ptr<const std::string*>() : nullptr;
}

SidecarReply read_reply(const Json& line) {
  SidecarReply reply;
  if (!line.is_object()) return reply;
  auto success = line.find("success");
  // The type test comes first, so the text "true" or the number 1 counts as no success and never
  // reaches get<bool>.
  reply.success = success != line.end() && success->is_boolean() && success->get<bool>();
  auto data = line.find("data");
  if (data != line.end()) reply.data = *data;
  auto error = line.find("error");
  if (error != line.end() && error->is_string()) reply.error = error->get<std::string>();
  return reply;
}

ErrorKind sidecar_error_kind(std::string_view text) {
  auto holds = [&](std::string_view marker) { return text.find(marker) != std::string_view::npos; };
  // Tested before the rate limit: a text holding both "SESSION_EXPIRED" and "429" is an expired
  // session.
  if (holds("SESSION_EXPIRED")) return ErrorKind::SessionExpired;
  if (holds("GDT_RATE_LIMIT") || holds("429")) return ErrorKind::RateLimited;
  return ErrorKind::OutsideService;
}

bool names_the_login(std::string_view text) { return to_lower_full(text).find("đăng nhập") != std::string::npos; }

Err reply_failure(const SidecarReply& reply, std::string_view fallback) {
  std::string text = reply.error ? *reply.error : std::string(fallback);
  // The kind is read before `text` is moved into the error.
  const ErrorKind kind = sidecar_error_kind(text);
  return Err::of(kind, std::move(text));
}

Result<std::optional<SidecarReply>> await_reply(SidecarChild& child, std::string_view id, const AwaitOptions& options) {
  for (;;) {
    auto line = child.read_line();
    if (!line) return line.err();
    // The end of the output is a success holding no reply, so callers must test it apart from an
    // error.
    if (!*line) return std::optional<SidecarReply>();
    Json value;
    std::string parse_error;
    if (!parse_json(**line, value, &parse_error)) {
      if (options.parse_label.empty()) return Err::outside_service(parse_error);
      const std::string raw = clip_utf8(**line);
      log_line("gdt_sidecar", fmt::format("Failed to parse line in {}: '{}'", options.parse_label, raw));
      // The failure holds the line, so what it says of the portal counts: a lost session stays one, read from the
      // whole line (the text shows it clipped).
      const ErrorKind kind = sidecar_error_kind(**line) == ErrorKind::SessionExpired ? ErrorKind::SessionExpired
                                                                                     : ErrorKind::OutsideService;
      return Err::of(kind, fmt::format("Lỗi phân tích JSON từ sidecar ({}): {} (Dữ liệu gốc: '{}')",
                                       options.parse_label, parse_error, raw));
    }
    const std::string* got = line_id(value);
    // A line without a text id never matches and goes on to on_other.
    if (got && *got == id) return std::optional<SidecarReply>(read_reply(value));
    if (options.on_other) {
      if (auto st = options.on_other(value); !st) return st.err();
    }
  }
}

}  // namespace sokara::tax_portal
