#include "records/api_response.h"

#include <fmt/format.h>

#include <cmath>
#include <utility>

#include "core/allocator.h"

namespace sokara::records {

namespace {

OrderedJson text_or_null(const std::optional<std::string>& text) {
  return text ? OrderedJson(*text) : OrderedJson(nullptr);
}

}  // namespace

ApiResponse api_ok(OrderedJson data, std::optional<std::string> message) {
  return ApiResponse{true, std::move(data), std::nullopt, std::move(message), std::nullopt, ErrorKind::Failed};
}

ApiResponse api_ok_free(const Json& data, std::optional<std::string> message) {
  return api_ok(sorted_json(data), std::move(message));
}

ApiResponse api_error(const Err& error) {
  return ApiResponse{false, nullptr, error.text, std::nullopt, std::nullopt, error.kind};
}

OrderedJson to_json(const ApiResponse& reply) {
  OrderedJson out = OrderedJson::object();
  out["success"] = reply.success;
  out["data"] = reply.data_text ? OrderedJson::parse(*reply.data_text) : reply.data;
  out["error"] = text_or_null(reply.error);
  out["message"] = text_or_null(reply.message);
  return out;
}

std::string write_api_response_json(const ApiResponse& reply) {
  // The envelope around the data's own text, written into one string rather than a copy of the data inside a new
  // tree: large replies (a ledger of many thousand rows) are written once, not copied first.
  std::string out = reply.success ? "{\"success\":true,\"data\":" : "{\"success\":false,\"data\":";
  if (reply.data_text) {
    reserve_large(out, out.size() + reply.data_text->size() + 64);  // the envelope's own few bytes after the data
    out += *reply.data_text;
  } else {
    append_json(out, reply.data);
  }
  out += ",\"error\":";
  append_json(out, text_or_null(reply.error));
  out += ",\"message\":";
  append_json(out, text_or_null(reply.message));
  out += '}';
  return out;
}

OrderedJson number_field(double value) {
  if (!std::isfinite(value)) return nullptr;
  return OrderedJson(value);
}

std::string datetime_text(int year, unsigned month, unsigned day, unsigned hour, unsigned minute, unsigned second,
                          unsigned nanoseconds) {
  std::string out = fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", year, month, day, hour, minute, second);
  if (nanoseconds == 0) return out;
  if (nanoseconds % 1'000'000 == 0) return out + fmt::format(".{:03}", nanoseconds / 1'000'000);
  if (nanoseconds % 1'000 == 0) return out + fmt::format(".{:06}", nanoseconds / 1'000);
  return out + fmt::format(".{:09}", nanoseconds);
}

}  // namespace sokara::records
