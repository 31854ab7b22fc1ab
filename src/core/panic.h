// An unrecoverable error that knows where it was raised: thrown out of a command body or a background task, it
// reaches the crash report as "panic at {file}:{line}:{col}" (the dispatcher contains it; elsewhere the crash hook).
#pragma once

#include <source_location>
#include <stdexcept>
#include <string>

namespace sokara {

class Panic : public std::runtime_error {
 public:
  explicit Panic(const std::string& message, std::source_location where = std::source_location::current())
      : std::runtime_error(message), where_(where) {}

  const std::source_location& where() const noexcept { return where_; }

 private:
  std::source_location where_;
};

// "{file}:{line}:{col}" of a place in our sources, the file relative to the source tree when it lies inside it.
std::string location_text(const std::source_location& where);

}  // namespace sokara
