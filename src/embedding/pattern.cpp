/*
 * Compiles a regular expression and replaces its matches in UTF-8 text, appending the result to a
 * string the caller owns. The compiled handle is shared by copies of a pattern and freed with the
 * last of them, while the match limits and the match region belong to a single replacement pass.
 * Failures in compiling and in searching come back as error values carrying the library's message.
 */
#include "embedding/pattern.h"

#include <fmt/format.h>
#include <oniguruma.h>

#include <mutex>

#include "core/utf8.h"

namespace sokara::embedding {

namespace {

// Backtracking steps one search may take: far more than any sane normaliser pattern needs on a passage.
constexpr unsigned long kRetryLimitInMatch = 1'000'000;
constexpr unsigned long kRetryLimitInSearch = 20'000'000;

void initialise_once() {
  static std::once_flag once;
  std::call_once(once, [] {
    OnigEncoding encodings[] = {ONIG_ENCODING_UTF8};
    onig_initialize(encodings, 1);
  });
}

// `info` fills in the part of the pattern that a compile error speaks of; a search error has none
// and is passed without it.
std::string onig_text(int code, OnigErrorInfo* info = nullptr) {
  OnigUChar buffer[ONIG_MAX_ERROR_MESSAGE_LEN];
  const int n = info ? onig_error_code_to_str(buffer, code, info) : onig_error_code_to_str(buffer, code);
  return std::string(reinterpret_cast<const char*>(buffer), n > 0 ? static_cast<size_t>(n) : 0);
}

}  // namespace

struct Pattern::Regex {
  OnigRegex handle = nullptr;
  ~Regex() {
    if (handle) onig_free(handle);
  }
};

Result<Pattern> Pattern::compile(std::string_view pattern) {
  initialise_once();
  auto regex = std::make_shared<Regex>();
  OnigErrorInfo info{};
  const auto* p = reinterpret_cast<const OnigUChar*>(pattern.data());
  const int rc =
      onig_new(&regex->handle, p, p + pattern.size(), ONIG_OPTION_NONE, ONIG_ENCODING_UTF8, ONIG_SYNTAX_RUBY, &info);
  if (rc != ONIG_NORMAL) {
    // The destructor frees a non-null handle, so after a failed compile there must be none left.
    regex->handle = nullptr;
    return Err::invalid_input(
        fmt::format("biểu thức \"{}\" không hợp lệ: {}", clip_utf8(pattern, 200), onig_text(rc, &info)));
  }
  Pattern out;
  out.regex_ = std::move(regex);
  return out;
}

Status Pattern::replace_all(std::string_view text, std::string_view content, std::string& out) const {
  std::unique_ptr<OnigMatchParam, void (*)(OnigMatchParam*)> param(onig_new_match_param(), onig_free_match_param);
  std::unique_ptr<OnigRegion, void (*)(OnigRegion*)> region(onig_region_new(),
                                                            [](OnigRegion* r) { onig_region_free(r, 1); });
  if (!param || !region) return Err::failed("không đủ bộ nhớ cho biểu thức chuẩn hoá");
  onig_initialize_match_param(param.get());
  // Both limits hold for one search, not for the whole text: each turn of the loop below starts
  // counting again.
  onig_set_retry_limit_in_match_of_match_param(param.get(), kRetryLimitInMatch);
  onig_set_retry_limit_in_search_of_match_param(param.get(), kRetryLimitInSearch);

  const auto* begin = reinterpret_cast<const OnigUChar*>(text.data());
  const auto* end = begin + text.size();
  size_t pos = 0;
  // A position at the very end is still searched, so an empty text gets one search too. With
  // pattern "a*" and content "X", "baac" becomes "bXc": empty matches keep "b" and "c", and the
  // one at the end stops the loop.
  while (pos <= text.size()) {
    // The subject always starts at `begin` and only the search start moves, so anchors and
    // look-behind see the text before `pos`.
    const int at = onig_search_with_param(regex_->handle, begin, end, begin + pos, end, region.get(), ONIG_OPTION_NONE,
                                          param.get());
    if (at == ONIG_MISMATCH) break;
    if (at < 0) return Err::failed(fmt::format("biểu thức chuẩn hoá dừng giữa chừng: {}", onig_text(at)));
    const auto match_end = static_cast<size_t>(region->end[0]);
    out.append(text.substr(pos, static_cast<size_t>(at) - pos));
    if (match_end == static_cast<size_t>(at)) {  // empty match: keep one character and go on after it
      if (static_cast<size_t>(at) >= text.size()) {
        // The tail was appended above; moving `pos` to the end keeps it from being appended again
        // after the loop.
        pos = text.size();
        break;
      }
      const Utf8Char ch = utf8_decode_at(text, static_cast<size_t>(at));
      // An invalid byte counts as one character, so the search moves on even in malformed text.
      const size_t step = ch.valid ? ch.length : 1;
      out.append(text.substr(static_cast<size_t>(at), step));
      pos = static_cast<size_t>(at) + step;
      continue;
    }
    out.append(content);
    pos = match_end;
  }
  if (pos < text.size()) out.append(text.substr(pos));
  return {};
}

}  // namespace sokara::embedding
