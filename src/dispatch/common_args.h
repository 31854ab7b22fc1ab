// Argument structs that several subsystems' commands share: an id, a company's tax code, a record under "params",
// and a tax code with a date range. The keys are the front end's top-level camelCase keys, and so are the members.
// Every date argument is declared `records::date()`: the reader refuses one that is not a calendar day
// "YYYY-MM-DD" before the command runs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>

#include "records/fields.h"

namespace sokara {

struct IdArgs {
  int64_t id = 0;
  static auto fields() { return std::make_tuple(records::field("id", &IdArgs::id)); }
};

struct MstArgs {
  std::string mst;
  static auto fields() { return std::make_tuple(records::field("mst", &MstArgs::mst, records::tax_code())); }
};

// A company's tax code that may be left out.
struct OptionalMstArgs {
  std::optional<std::string> mst;
  static auto fields() { return std::make_tuple(records::field("mst", &OptionalMstArgs::mst, records::tax_code())); }
};

struct MstIdArgs {
  std::string mst;
  int64_t id = 0;
  static auto fields() {
    return std::make_tuple(records::field("mst", &MstIdArgs::mst, records::tax_code()),
                           records::field("id", &MstIdArgs::id));
  }
};

// A command whose one argument is a record under "params".
template <class Params>
struct ParamsArgs {
  Params params;
  static auto fields() { return std::make_tuple(records::field("params", &ParamsArgs::params)); }
};

// A company and a date range whose ends may be left out (none: no bound on that side).
struct MstRangeArgs {
  std::string mst;
  std::optional<std::string> tuNgay;
  std::optional<std::string> denNgay;
  static auto fields() {
    return std::make_tuple(records::field("mst", &MstRangeArgs::mst, records::tax_code()),
                           records::field("tuNgay", &MstRangeArgs::tuNgay, records::date()),
                           records::field("denNgay", &MstRangeArgs::denNgay, records::date()));
  }
};

// A company and a period: a date range with both ends given.
struct MstPeriodArgs {
  std::string mst;
  std::string tuNgay;
  std::string denNgay;
  static auto fields() {
    return std::make_tuple(records::field("mst", &MstPeriodArgs::mst, records::tax_code()),
                           records::field("tuNgay", &MstPeriodArgs::tuNgay, records::date()),
                           records::field("denNgay", &MstPeriodArgs::denNgay, records::date()));
  }
};

// A company, an invoice direction ("ban_ra" or "mua_vao") and a period.
struct MstDirectionPeriodArgs {
  std::string mst;
  std::string chieu;
  std::string tuNgay;
  std::string denNgay;
  static auto fields() {
    return std::make_tuple(records::field("mst", &MstDirectionPeriodArgs::mst, records::tax_code()),
                           records::field("chieu", &MstDirectionPeriodArgs::chieu),
                           records::field("tuNgay", &MstDirectionPeriodArgs::tuNgay, records::date()),
                           records::field("denNgay", &MstDirectionPeriodArgs::denNgay, records::date()));
  }
};

}  // namespace sokara
