// Where in our sources a call was written: std::source_location where the compiler can give it, else the same
// from the place builtins (clang before 15, which builds the fuzz targets, lacks the one std::source_location needs).
#pragma once

#include <cstdint>

#if __has_builtin(__builtin_source_location)
#include <source_location>

namespace sokara {
using SourceLocation = std::source_location;
}  // namespace sokara

#else

namespace sokara {

class SourceLocation {
 public:
  static constexpr SourceLocation current(const char* file = __builtin_FILE(),
                                          const char* function = __builtin_FUNCTION(),
                                          std::uint_least32_t line = __builtin_LINE(),
                                          std::uint_least32_t column = __builtin_COLUMN()) noexcept {
    SourceLocation where;
    where.file_ = file;
    where.function_ = function;
    where.line_ = line;
    where.column_ = column;
    return where;
  }

  constexpr SourceLocation() noexcept = default;
  constexpr const char* file_name() const noexcept { return file_; }
  constexpr const char* function_name() const noexcept { return function_; }
  constexpr std::uint_least32_t line() const noexcept { return line_; }
  constexpr std::uint_least32_t column() const noexcept { return column_; }

 private:
  const char* file_ = "";
  const char* function_ = "";
  std::uint_least32_t line_ = 0;
  std::uint_least32_t column_ = 0;
};

}  // namespace sokara

#endif
