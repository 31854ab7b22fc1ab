// A fresh folder under the system's temporary folder, removed with everything in it at the end of the test.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "core/fs.h"
#include "support/result_assert.h"

namespace sokara::testing {

class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "sokara-test-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// The file's bytes, or a marker that cannot be a file's content when it is missing.
inline std::string contents(const std::filesystem::path& file) {
  auto read = read_file(file);
  return read ? *read : "<missing>";
}

inline void put(const std::filesystem::path& file, const std::string& bytes) {
  std::filesystem::create_directories(file.parent_path());
  ASSERT_OK(write_file_atomic(file, bytes));
}

}  // namespace sokara::testing
