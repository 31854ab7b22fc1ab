#include "crash_report/crash_report.h"

#include <cxxabi.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <memory>
#include <mutex>
#include <system_error>

#include "core/fs.h"
#include "core/log.h"
#include "core/utf8.h"
#include "crash_report/crash_report_internal.h"

namespace sokara::crash_report {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kRedacted = "[REDACTED]";
// JSON keys whose string or object values are masked, in this order. "matKhau" and "secret_token" are the
// front end's and the sidecar's spellings of the same secrets.
constexpr std::array<std::string_view, 5> kMaskedKeys = {"mat_khau", "password", "raw_json", "matKhau", "secret_token"};
constexpr std::string_view kQueryKey = "password=";

bool ascii_iequal(char a, char b) {
  const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
  return lower(a) == lower(b);
}

// Position of the first occurrence of `needle` at or after `from`, ASCII letters compared without case.
size_t ifind(std::string_view hay, std::string_view needle, size_t from) {
  if (needle.size() > hay.size()) return std::string_view::npos;
  for (size_t i = from; i + needle.size() <= hay.size(); ++i) {
    size_t k = 0;
    while (k < needle.size() && ascii_iequal(hay[i + k], needle[k])) ++k;
    if (k == needle.size()) return i;
  }
  return std::string_view::npos;
}

// Index of the quote that closes the string opened at `open`; a backslash escapes the byte after it.
size_t closing_quote(std::string_view text, size_t open) {
  for (size_t i = open + 1; i < text.size(); ++i) {
    if (text[i] == '\\') {
      ++i;
    } else if (text[i] == '"') {
      return i;
    }
  }
  return std::string_view::npos;
}

// Index of the brace that closes the one at `open`. Braces inside string values do not count: a "}" in a string
// must not end the mask early and leave the rest of the object readable.
size_t closing_brace(std::string_view text, size_t open) {
  size_t depth = 0;
  for (size_t i = open; i < text.size(); ++i) {
    if (text[i] == '"') {
      i = closing_quote(text, i);
      if (i == std::string_view::npos) return i;
    } else if (text[i] == '{') {
      ++depth;
    } else if (text[i] == '}' && --depth == 0) {
      return i;
    }
  }
  return std::string_view::npos;
}

// Masks the value after the key that ends at `after_key`; a value that is not a whole string or object stays.
void mask_value_after(std::string& text, size_t after_key) {
  const size_t colon = text.find(':', after_key);
  if (colon == std::string::npos) return;
  const size_t start = colon + 1 + unicode_space_length(text, colon + 1);
  if (start >= text.size()) return;
  if (text[start] == '"') {
    const size_t close = closing_quote(text, start);
    if (close != std::string::npos) text.replace(start + 1, close - start - 1, kRedacted);
  } else if (text[start] == '{') {
    const size_t close = closing_brace(text, start);
    if (close != std::string::npos) text.replace(start, close - start + 1, kRedacted);
  }
}

void mask_query_values(std::string& text) {
  for (size_t pos = ifind(text, kQueryKey, 0); pos != std::string::npos; pos = ifind(text, kQueryKey, pos)) {
    const size_t start = pos + kQueryKey.size();
    size_t end = start;
    while (end < text.size() && text[end] != '"' && text[end] != '&' && unicode_space_length(text, end) == 0) {
      end += utf8_decode_at(text, end).length;
    }
    text.replace(start, end - start, kRedacted);
    pos = start + kRedacted.size();
  }
}

// Kind with every character other than an ASCII letter, digit, "-" or "_" as one "_".
std::string file_safe_kind(std::string_view kind) {
  std::string out;
  for (std::string_view c : utf8_chars(kind)) {
    const char b = c[0];
    const bool safe = c.size() == 1 && ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') ||
                                        b == '-' || b == '_');
    out += safe ? b : '_';
  }
  return out;
}

}  // namespace

Stamps utc_stamps(std::chrono::system_clock::time_point now) {
  const auto since_epoch = now.time_since_epoch();
  const auto secs = std::chrono::floor<std::chrono::seconds>(since_epoch);
  const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch - secs).count();
  const std::time_t t = secs.count();
  std::tm tm{};
  gmtime_r(&t, &tm);
  char file[32];
  char date_time[32];
  std::strftime(file, sizeof file, "%Y%m%d-%H%M%S", &tm);
  std::strftime(date_time, sizeof date_time, "%Y-%m-%dT%H:%M:%S", &tm);
  // As few of 3, 6 or 9 fraction digits as keep every non-zero digit; none for a whole second.
  std::string fraction;
  if (nanos != 0) {
    auto value = nanos;
    int digits = 9;
    while (digits > 3 && value % 1000 == 0) value /= 1000, digits -= 3;
    fraction = fmt::format(".{:0{}}", value, digits);
  }
  return {file, fmt::format("{}{}+00:00", date_time, fraction)};
}

namespace {

Status append_all(const fs::path& path, std::string_view bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return Err{errno_text(errno)};
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int e = errno;
      ::close(fd);
      return Err{errno_text(e)};
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  if (::close(fd) != 0) return Err{errno_text(errno)};
  return {};
}

// What the process-wide hook reports into; set once by install_crash_panic_hook and never changed.
struct HookTarget {
  fs::path data_dir;
};

std::atomic<const HookTarget*> g_target{nullptr};

std::string demangled_current_exception_type() {
  const std::type_info* type = abi::__cxa_current_exception_type();
  if (!type) return {};
  int status = 0;
  std::unique_ptr<char, decltype(&std::free)> name(abi::__cxa_demangle(type->name(), nullptr, nullptr, &status),
                                                   &std::free);
  return status == 0 && name ? name.get() : type->name();
}

[[noreturn]] void on_terminate() {
  std::string message = "unknown panic payload";
  std::string location = "uncaught exception";
  if (std::exception_ptr current = std::current_exception()) {
    location += " " + demangled_current_exception_type();
    try {
      std::rethrow_exception(current);
    } catch (const std::exception& e) {
      message = e.what();
    } catch (...) {
    }
  }
  report_panic(g_target.load()->data_dir, message, location);
  // abort() must end the process with its default action, not report a second time.
  ::signal(SIGABRT, SIG_DFL);
  std::abort();
}

struct FatalSignal {
  int number;
  const char* name;
  const char* description;
};

constexpr std::array<FatalSignal, 5> kFatalSignals = {{
    {SIGSEGV, "SIGSEGV", "Segmentation fault"},
    {SIGABRT, "SIGABRT", "Aborted"},
    {SIGBUS, "SIGBUS", "Bus error"},
    {SIGFPE, "SIGFPE", "Floating point exception"},
    {SIGILL, "SIGILL", "Illegal instruction"},
}};

// Best effort: writing a report is not async-signal-safe, but the process is ending anyway. The handler is reset to
// the default action on entry (SA_RESETHAND), so a second fault while reporting ends the process at once, and the
// re-raised signal ends it with the usual status and core dump.
void on_fatal_signal(int number) {
  for (const FatalSignal& s : kFatalSignals) {
    if (s.number == number) report_panic(g_target.load()->data_dir, s.description, fmt::format("signal {}", s.name));
  }
  ::raise(number);
}

void install_signal_handlers() {
  // A stack overflow leaves no stack for the handler on the faulting thread; give the installing thread its own.
  static std::array<char, 64 * 1024> alt_stack;
  stack_t ss{};
  ss.ss_sp = alt_stack.data();
  ss.ss_size = alt_stack.size();
  ::sigaltstack(&ss, nullptr);

  struct sigaction action {};
  action.sa_handler = on_fatal_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESETHAND | SA_NODEFER | SA_ONSTACK;
  for (const FatalSignal& s : kFatalSignals) ::sigaction(s.number, &action, nullptr);
}

}  // namespace

Result<fs::path> write_crash_report(const fs::path& data_dir, std::string_view kind, std::string_view text) {
  const Stamps stamps = utc_stamps(std::chrono::system_clock::now());
  const fs::path dir = data_dir / "crash_logs";
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return Err{errno_text(ec.value())};
  const fs::path path = dir / fmt::format("crash-{}-{}.log", file_safe_kind(kind), stamps.file);
  const std::string report = fmt::format("=== {} @ {} ===\n{}\n", kind, stamps.header, redact_secrets(text));
  if (auto st = append_all(path, report); !st) return Err{st.error()};
  return path;
}

std::string redact_secrets(std::string_view input) {
  std::string text(input);
  for (std::string_view key : kMaskedKeys) {
    const std::string quoted = fmt::format("\"{}\"", key);
    for (size_t pos = ifind(text, quoted, 0); pos != std::string::npos; pos = ifind(text, quoted, pos)) {
      pos += quoted.size();
      mask_value_after(text, pos);
    }
  }
  mask_query_values(text);
  return text;
}

void report_panic(const fs::path& data_dir, std::string_view message, std::string_view location) {
  const std::string text = fmt::format("panic at {}\n{}", location, message);
  (void)write_crash_report(data_dir, kBackendKind, text);
  log_line("crash_report", redact_secrets(text));
}

void install_crash_panic_hook(const fs::path& data_dir) {
  static std::once_flag once;
  std::call_once(once, [&] {
    static const HookTarget target{data_dir};
    g_target = &target;
    std::set_terminate(on_terminate);
    install_signal_handlers();
  });
}

}  // namespace sokara::crash_report
