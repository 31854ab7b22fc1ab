// Argument structs that several subsystems' commands share: a company's tax code, a record under "params", and a tax
// code with an optional date range. The keys are the front end's top-level camelCase keys.
#pragma once

#include <optional>
#include <string>
#include <tuple>

#include "records/fields.h"

namespace sokara {

struct MstArgs {
  std::string mst;
  static auto fields() { return std::make_tuple(records::field("mst", &MstArgs::mst)); }
};

// A command whose one argument is a record under "params".
template <class Params>
struct ParamsArgs {
  Params params;
  static auto fields() { return std::make_tuple(records::field("params", &ParamsArgs::params)); }
};

struct MstRangeArgs {
  std::string mst;
  std::optional<std::string> tuNgay;
  std::optional<std::string> denNgay;
  static auto fields() {
    return std::make_tuple(records::field("mst", &MstRangeArgs::mst),
                           records::field("tuNgay", &MstRangeArgs::tuNgay, records::date()),
                           records::field("denNgay", &MstRangeArgs::denNgay, records::date()));
  }
};

}  // namespace sokara
