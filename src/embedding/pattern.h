// A regular expression of a tokenizer's normaliser, run by Oniguruma (UTF-8, Ruby syntax, as the tokenizer files
// are written for) with a bound on backtracking, so that a hostile pattern fails instead of running for ever.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "core/result.h"

namespace sokara::embedding {

class Pattern {
 public:
  // Compiles `pattern`; the error carries Oniguruma's own account.
  static Result<Pattern> compile(std::string_view pattern);

  // Appends `text` to `out` with every non-overlapping match replaced by `content`; fails when a search runs past
  // the backtracking bound. An empty match replaces nothing and the search moves on by one character.
  Status replace_all(std::string_view text, std::string_view content, std::string& out) const;

 private:
  struct Regex;
  std::shared_ptr<const Regex> regex_;
};

}  // namespace sokara::embedding
