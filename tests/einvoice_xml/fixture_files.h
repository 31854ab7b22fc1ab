// The committed e-invoice fixtures (tests/fixtures/einvoice_xml), made by einvoice_make_fixtures with xmlsec1.
#pragma once

#include <filesystem>
#include <string>

#include "core/fs.h"

namespace sokara::testing {

inline std::filesystem::path einvoice_fixture_path(const std::string& name) {
  return std::filesystem::path(SOKARA_SOURCE_DIR) / "tests/fixtures/einvoice_xml" / name;
}

// The bytes of a fixture; the empty text when it is missing (the test then fails on its content).
inline std::string einvoice_fixture(const std::string& name) {
  auto bytes = read_file(einvoice_fixture_path(name));
  return bytes ? *bytes : std::string();
}

}  // namespace sokara::testing
