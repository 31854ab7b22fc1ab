// The reply envelope of almost every command: {"success","data","error","message"}, always all four, in order.
#pragma once

#include <optional>
#include <string>

#include "core/json.h"
#include "core/result.h"

namespace sokara::records {

struct ApiResponse {
  bool success = false;
  OrderedJson data;  // null when none
  std::optional<std::string> error;
  std::optional<std::string> message;
  // When set, the data's JSON text already written (records::api_ok_written, for a reply only written out): it is
  // the reply's data in place of `data`, which then stays null.
  std::optional<std::string> data_text{};
  // The kind of a failure (api_error of an Err): never written into the envelope, whose keys are fixed; its code
  // goes beside the reply (dispatch/declare.h).
  ErrorKind kind = ErrorKind::Failed;
};

// A success reply whose payload is a record or list of records, already in declaration order.
ApiResponse api_ok(OrderedJson data, std::optional<std::string> message = std::nullopt);
// A success reply whose payload is a free JSON value: its object keys go out in ascending byte order.
ApiResponse api_ok_free(const Json& data, std::optional<std::string> message = std::nullopt);
// A failure reply: success false, data null, the error's text as error, message null, and its kind. Only of an Err,
// so that every failure reply says what kind of failure it is (Err::not_found(text), Err::locked(text), ...).
ApiResponse api_error(const Err& error);

// The reply as a tree (data_text read back into its data).
OrderedJson to_json(const ApiResponse& reply);
// The reply as one compact JSON text.
std::string write_api_response_json(const ApiResponse& reply);

// A record field of type "number": always written as floating point (1500000.0), non-finite as null.
OrderedJson number_field(double value);
// A record field of type "datetime text" from its parts: YYYY-MM-DDTHH:MM:SS, then ".mmm", ".uuuuuu" or
// ".nnnnnnnnn" only when the fraction is not zero.
std::string datetime_text(int year, unsigned month, unsigned day, unsigned hour, unsigned minute, unsigned second,
                          unsigned nanoseconds);

}  // namespace sokara::records
