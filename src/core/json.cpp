#include "core/json.h"

#include <stdexcept>

namespace sokara {

std::string write_json(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string write_json(const OrderedJson& value) {
  return value.dump(-1, ' ', false, OrderedJson::error_handler_t::replace);
}

std::string write_json_pretty(const Json& value) {
  return value.dump(2, ' ', false, Json::error_handler_t::replace);
}

OrderedJson sorted_json(const Json& value) {
  // Json's objects iterate in key order, so a converted copy keeps that order.
  return OrderedJson(value);
}

bool parse_json(std::string_view text, Json& out, std::string* error, int max_depth) {
  try {
    if (max_depth <= 0) {
      out = Json::parse(text.begin(), text.end());
      return true;
    }
    Json::parser_callback_t limit = [max_depth](int depth, Json::parse_event_t event, Json&) {
      if ((event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start) &&
          depth >= max_depth) {
        throw std::runtime_error("JSON lồng quá sâu (quá " + std::to_string(max_depth) + " cấp)");
      }
      return true;
    };
    out = Json::parse(text.begin(), text.end(), limit);
    return true;
  } catch (const std::exception& e) {
    if (error) *error = e.what();
    return false;
  }
}

}  // namespace sokara
