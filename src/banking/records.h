// Argument records of banking commands, declared once: the reader checks calls against them and the bodies read them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "core/json.h"
#include "records/fields.h"

namespace sokara::banking {

using records::date;
using records::field;

struct ImportSaoKeInput {
  std::string mst;
  std::string ngan_hang;
  std::string so_tai_khoan;
  std::string chu_tai_khoan;
  std::string csv_content;
  static constexpr const char* kRecordName = "ImportSaoKeInput";
  static auto fields() {
    return std::make_tuple(field("mst", &ImportSaoKeInput::mst), field("ngan_hang", &ImportSaoKeInput::ngan_hang),
                           field("so_tai_khoan", &ImportSaoKeInput::so_tai_khoan),
                           field("chu_tai_khoan", &ImportSaoKeInput::chu_tai_khoan),
                           field("csv_content", &ImportSaoKeInput::csv_content));
  }
};

}  // namespace sokara::banking
