// An unrecoverable error that knows where it was raised: thrown out of a command body or a background task, it
// reaches the crash report as "panic at {file}:{line}:{col}" (the dispatcher contains it; elsewhere the crash hook).
#pragma once

#include <stdexcept>
#include <string>

#include "core/source_location.h"

namespace sokara {

class Panic : public std::runtime_error {
 public:
  explicit Panic(const std::string& message, SourceLocation where = SourceLocation::current())
      : std::runtime_error(message), where_(where) {}

  const SourceLocation& where() const noexcept { return where_; }

 private:
  SourceLocation where_;
};

// "{file}:{line}:{col}" of a place in our sources, the file relative to the source tree when it lies inside it.
std::string location_text(const SourceLocation& where);

}  // namespace sokara
