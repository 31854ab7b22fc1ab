#include "crash_report/crash_report.h"

#include <cxxabi.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "core/fs.h"
#include "core/log.h"
#include "core/panic.h"
#include "core/task_pool.h"
#include "core/thread.h"
#include "core/utf8.h"
#include "crash_report/crash_report_internal.h"

namespace sokara::crash_report {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kRedacted = "[REDACTED]";
// Words whose presence in a name marks its value secret, the name lower-cased and without "_", "-" and ".": every
// spelling of one secret alike ("mat_khau", "matKhau"; "access_token", "accessToken", "ACCESS-TOKEN"; "api_key",
// "apiKey", "x-api-key"). "raw_json" is a portal's whole reply, which holds its session.
constexpr std::array<std::string_view, 11> kSecretWords = {"password",   "passwd",        "matkhau", "rawjson",
                                                           "secret",     "token",         "apikey",  "accesskey",
                                                           "privatekey", "authorization", "cookie"};
// Names of query values that are secret by themselves: the bridge's link token ("?k=") and a service's key.
constexpr std::array<std::string_view, 2> kSecretQueryNames = {"k", "key"};
// A name longer than this is no key anybody wrote; names are looked at up to it, which keeps the pass linear.
constexpr size_t kLongestName = 64;
// Request headers whose values run to the end of their line ("cookie:" also ends "Set-Cookie:"), and the scheme of
// a bearer credential wherever it stands.
constexpr std::array<std::string_view, 4> kHeaderKeys = {"authorization:", "cookie:", "x-sokara-token:", "x-api-key:"};
constexpr std::string_view kBearer = "bearer ";
constexpr size_t kNone = std::string_view::npos;

// Whether the name `name` (as written) holds one of kSecretWords.
bool secret_name(std::string_view name) {
  std::string plain;
  plain.reserve(name.size());
  for (char c : name) {
    if (c == '_' || c == '-' || c == '.' || c == ' ') continue;
    plain += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  for (std::string_view word : kSecretWords) {
    if (plain.find(word) != std::string::npos) return true;
  }
  return false;
}

bool ascii_iequal(char a, char b) {
  const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
  return lower(a) == lower(b);
}

bool iequal_at(std::string_view text, size_t pos, std::string_view word) {
  if (pos + word.size() > text.size()) return false;
  for (size_t k = 0; k < word.size(); ++k) {
    if (!ascii_iequal(text[pos + k], word[k])) return false;
  }
  return true;
}

// A byte range of the text whose bytes become one "[REDACTED]".
struct Span {
  size_t begin;
  size_t end;
};

// Finds the values of the masked keys in one left-to-right pass. Every search below moves forward only (the
// occurrences of keys come in text order, so do their colons and values), and each remembers where it stopped, so
// the whole pass is linear in the length of the text however its keys, quotes and braces are arranged.
class SecretValues {
 public:
  explicit SecretValues(std::string_view text) : text_(text) {}

  // The ranges to mask, ordered, overlapping ones merged.
  std::vector<Span> spans() {
    std::vector<Span> out;
    for (size_t q = text_.find('"'); q != kNone; q = text_.find('"', q + 1)) {
      const size_t after_key = key_end(q);
      if (after_key == kNone) continue;
      const std::optional<Span> value = value_after(after_key);
      if (!value) continue;
      // Values come in order of their start; one inside or across the last is part of it.
      if (!out.empty() && (value->begin < out.back().end || value->begin == out.back().begin)) {
        out.back().end = std::max(out.back().end, value->end);
      } else {
        out.push_back(*value);
      }
    }
    return out;
  }

 private:
  // When a secret key (secret_name), between double quotes, starts at the quote `q`: the index after its closing
  // quote. Keys are looked at up to kLongestName bytes, never across an escape or a blank (a text such as "invalid
  // token" is no key).
  size_t key_end(size_t q) const {
    const size_t limit = std::min(text_.size(), q + 2 + kLongestName);
    for (size_t close = q + 1; close < limit; ++close) {
      const char c = text_[close];
      if (c == '\\' || c == ' ' || c == '\t' || c == '\n' || c == '\r') return kNone;
      if (text_[close] == '"')
        return close > q + 1 && secret_name(text_.substr(q + 1, close - q - 1)) ? close + 1 : kNone;
    }
    return kNone;
  }

  // The value after the first ":" that follows the key, past white space: a string's content between its quotes,
  // or a whole object with its braces. Anything else, or a value that never closes, is not masked.
  std::optional<Span> value_after(size_t after_key) {
    const size_t colon = colon_at_or_after(after_key);
    if (colon == kNone) return std::nullopt;
    if (colon != value_colon_) {
      value_colon_ = colon;
      value_start_ = colon + 1 + unicode_space_length(text_, colon + 1);
    }
    const size_t start = value_start_;
    if (start >= text_.size()) return std::nullopt;
    if (text_[start] == '"') {
      const size_t close = unescaped_quote_after(start);
      if (close == kNone) return std::nullopt;
      return Span{start + 1, close};
    }
    if (text_[start] == '{') {
      const size_t close = closing_brace(start);
      if (close == kNone) return std::nullopt;
      return Span{start, close + 1};
    }
    return std::nullopt;
  }

  // `from` only grows from call to call: a colon found before is still the first while it lies at or after `from`,
  // and none found before means none at all.
  size_t colon_at_or_after(size_t from) {
    if (!colon_searched_ || (colon_found_ != kNone && colon_found_ < from)) {
      colon_found_ = text_.find(':', from);
      colon_searched_ = true;
    }
    return colon_found_;
  }

  // True when the quote at `q` is not escaped: an even number of backslashes runs up to it.
  bool unescaped(size_t q) const {
    size_t run = 0;
    while (run < q && text_[q - 1 - run] == '\\') ++run;
    return run % 2 == 0;
  }

  // The first unescaped quote after `open`: where the string opened at `open` closes (a backslash escapes the byte
  // after it). `open` only grows from call to call, as in colon_at_or_after.
  size_t unescaped_quote_after(size_t open) {
    if (!quote_searched_ || (quote_found_ != kNone && quote_found_ <= open)) {
      size_t q = text_.find('"', open + 1);
      while (q != kNone && !unescaped(q)) q = text_.find('"', q + 1);
      quote_found_ = q;
      quote_searched_ = true;
    }
    return quote_found_;
  }

  // The brace that closes the one at `open`. Braces inside strings do not count: a "}" in a string must not end the
  // mask early and leave the rest of the object readable.
  size_t closing_brace(size_t open) {
    if (closes_.empty()) index_braces();
    const uint32_t close = closes_[open + 1];
    return close == kNoClose ? kNone : close;
  }

  // For every position p: where a scan that starts at p outside any string first meets a "}" with no "{" of its
  // own open, stepping over whole strings and whole nested objects (the scan of closing_brace from the brace
  // before p). Built once, from the end of the text backwards, in one pass.
  void index_braces() {
    const size_t n = text_.size();
    closes_.assign(n + 1, kNoClose);
    if (n >= kNoClose) return;  // never met: outside texts are bounded far below 4 GiB
    size_t next_quote = kNone;  // the first unescaped quote after p
    for (size_t p = n; p-- > 0;) {
      const char c = text_[p];
      uint32_t close = closes_[p + 1];
      if (c == '}') {
        close = static_cast<uint32_t>(p);
      } else if (c == '{') {
        close = close == kNoClose ? kNoClose : closes_[close + 1];
      } else if (c == '"') {
        close = next_quote == kNone ? kNoClose : closes_[next_quote + 1];
        if (unescaped(p)) next_quote = p;
      }
      closes_[p] = close;
    }
  }

  static constexpr uint32_t kNoClose = std::numeric_limits<uint32_t>::max();

  std::string_view text_;
  bool colon_searched_ = false;
  size_t colon_found_ = kNone;
  size_t value_colon_ = kNone;  // the colon whose value starts at value_start_
  size_t value_start_ = 0;
  bool quote_searched_ = false;
  size_t quote_found_ = kNone;
  std::vector<uint32_t> closes_;
};

std::string mask_key_values(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t copied = 0;
  for (const Span& span : SecretValues(text).spans()) {
    out.append(text, copied, span.begin - copied);
    out += kRedacted;
    copied = span.end;
  }
  out.append(text, copied);
  return out;
}

// The key of `keys` that starts at `pos`, if any.
template <size_t N>
std::optional<std::string_view> key_at(const std::array<std::string_view, N>& keys, std::string_view text, size_t pos) {
  for (std::string_view key : keys) {
    if (iequal_at(text, pos, key)) return key;
  }
  return std::nullopt;
}

bool name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.';
}

// Whether the "=" at `eq` ends the name of a secret query or form value: a name holding a secret word
// ("password=", "secret_token=", "api_key="), or "k" and "key" as a query's own ("?k=", "&key=").
bool secret_query_value_at(std::string_view text, size_t eq) {
  size_t start = eq;
  while (start > 0 && eq - start < kLongestName && name_char(text[start - 1])) --start;
  if (start == eq) return false;
  const std::string_view name = text.substr(start, eq - start);
  if (secret_name(name)) return true;
  const bool in_query = start > 0 && (text[start - 1] == '?' || text[start - 1] == '&');
  if (!in_query) return false;
  for (std::string_view query_name : kSecretQueryNames) {
    if (name.size() == query_name.size() && iequal_at(name, 0, query_name)) return true;
  }
  return false;
}

// Every secret query value (secret_query_value_at), up to white space, a double quote, "&" or the end; every
// header value (kHeaderKeys), past the blanks after the colon up to the end of its line or a double quote; and the
// credential after every "Bearer ", up to white space or a double quote.
std::string mask_query_values(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t copied = 0;
  for (size_t pos = 0; pos < text.size();) {
    size_t start = 0;
    enum class Ends { AtAmpersand, AtLineEnd, AtBlank } ends = Ends::AtAmpersand;
    if (text[pos] == '=' && secret_query_value_at(text, pos)) {
      start = pos + 1;
    } else if (auto header_key = key_at(kHeaderKeys, text, pos)) {
      ends = Ends::AtLineEnd;
      start = pos + header_key->size();
      while (start < text.size() && (text[start] == ' ' || text[start] == '\t')) ++start;
    } else if (iequal_at(text, pos, kBearer) && (pos == 0 || !name_char(text[pos - 1]))) {
      ends = Ends::AtBlank;
      start = pos + kBearer.size();
    } else {
      ++pos;
      continue;
    }
    size_t end = start;
    const auto goes_on = [&](size_t at) {
      if (text[at] == '"') return false;
      switch (ends) {
        case Ends::AtLineEnd:
          return text[at] != '\n' && text[at] != '\r';
        case Ends::AtAmpersand:
          return text[at] != '&' && unicode_space_length(text, at) == 0;
        case Ends::AtBlank:
          return unicode_space_length(text, at) == 0;
      }
      return false;
    };
    while (end < text.size() && goes_on(end)) end += utf8_decode_at(text, end).length;
    out.append(text, copied, start - copied);
    out += kRedacted;
    copied = pos = std::max(end, pos + 1);
  }
  out.append(text, copied);
  return out;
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

// Kind for the header line: every line break (CR, LF, VT, FF, NEL, U+2028, U+2029) as a blank, so a kind sent by
// the front end cannot add lines to the report.
std::string header_kind(std::string_view kind) {
  std::string out;
  out.reserve(kind.size());
  for (std::string_view c : utf8_chars(kind)) {
    const bool line_break =
        c == "\n" || c == "\r" || c == "\v" || c == "\f" || c == "\u0085" || c == "\u2028" || c == "\u2029";
    out += line_break ? std::string_view(" ") : c;
  }
  return out;
}

// The report text as it is written and printed: masked first (so a secret is never cut in half and left
// readable), then cut to kMaxReportTextBytes on a whole character, with a line saying how much was left out.
std::string report_body(std::string_view text) {
  std::string masked = redact_secrets(text);
  if (masked.size() <= kMaxReportTextBytes) return masked;
  const size_t kept = utf8_prefix(masked, kMaxReportTextBytes).size();
  const size_t dropped = masked.size() - kept;
  masked.resize(kept);
  masked += fmt::format(kReportCutMark, dropped);
  return masked;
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
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return Err::failed(errno_text(errno));
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int e = errno;
      ::close(fd);
      return Err::failed(errno_text(e));
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  if (::close(fd) != 0) return Err::failed(errno_text(errno));
  return {};
}

// One report file of crash_logs.
struct ReportFile {
  fs::path path;
  fs::file_time_type changed;
  std::uintmax_t size;
};

std::vector<ReportFile> report_files(const fs::path& dir) {
  std::vector<ReportFile> reports;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(dir, ec)) {
    const std::string name = entry.path().filename().string();
    std::error_code entry_ec;
    if (!name.starts_with("crash-") || !name.ends_with(".log") || !entry.is_regular_file(entry_ec)) continue;
    const auto changed = entry.last_write_time(entry_ec);
    const auto size = entry.file_size(entry_ec);
    if (!entry_ec) reports.push_back({entry.path(), changed, size});
  }
  return reports;
}

// Makes room for `adding` more bytes in `target` (a report file, there or not yet) before they are written: the
// oldest other reports go until the folder, with them, holds at most kMaxReports files of at most kMaxReportsBytes
// together. False when `target` itself has no room left (kMaxReportFileBytes): nothing is removed then.
bool make_room(const fs::path& dir, const fs::path& target, std::uintmax_t adding) {
  std::vector<ReportFile> reports = report_files(dir);
  std::uintmax_t target_size = 0;
  std::erase_if(reports, [&](const ReportFile& r) {
    if (r.path != target) return false;
    target_size = r.size;
    return true;
  });
  if (target_size + adding > kMaxReportFileBytes) return false;
  std::sort(reports.begin(), reports.end(), [](const ReportFile& a, const ReportFile& b) {
    if (a.changed != b.changed) return a.changed > b.changed;
    return a.path > b.path;
  });
  std::uintmax_t total = target_size + adding;
  size_t kept = 1;
  for (const ReportFile& r : reports) {
    if (kept < kMaxReports && total + r.size <= kMaxReportsBytes) {
      total += r.size;
      ++kept;
      continue;
    }
    std::error_code ec;
    fs::remove(r.path, ec);
  }
  return true;
}

// Writers of reports take turns, so that the folder's bound holds at every moment: within the process through a
// mutex, between processes through a lock on the folder crash_logs itself (flock). A writer that cannot have its turn
// in kTurnWait (a crash inside a report of its own thread, say) writes nothing.
constexpr auto kTurnWait = std::chrono::seconds(2);
std::timed_mutex g_turn;

class ReportTurn {
 public:
  explicit ReportTurn(const fs::path& dir) {
    const auto until = std::chrono::steady_clock::now() + kTurnWait;
    if (!g_turn.try_lock_until(until)) return;
    fd_ = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    while (fd_ >= 0 && ::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
      if (std::chrono::steady_clock::now() >= until) {
        ::close(fd_);
        fd_ = -1;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (fd_ < 0) g_turn.unlock();
  }
  ~ReportTurn() {
    if (fd_ < 0) return;
    ::close(fd_);  // ends the lock
    g_turn.unlock();
  }
  ReportTurn(const ReportTurn&) = delete;
  ReportTurn& operator=(const ReportTurn&) = delete;
  bool held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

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
  if (std::exception_ptr current = std::current_exception()) {
    report_exception(g_target.load()->data_dir, current, "uncaught exception " + demangled_current_exception_type());
  } else {
    report_panic(g_target.load()->data_dir, "unknown panic payload", "uncaught exception");
  }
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
  // A stack overflow leaves no stack for the handler on the faulting thread. Threads we start carry their own
  // alternate stack (core/thread.h); the installing thread gets one for the life of the process, held where an
  // optimising compiler keeps it, so a leak check sees it in use.
  static AltSignalStack* volatile installing_thread_stack = new AltSignalStack();
  (void)installing_thread_stack;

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
  if (auto made = create_private_folders(dir); !made) return made.err();
  const fs::path path = dir / fmt::format("crash-{}-{}.log", file_safe_kind(kind), stamps.file);
  const std::string report = fmt::format("=== {} @ {} ===\n{}\n", header_kind(kind), stamps.header, report_body(text));
  const ReportTurn turn(dir);
  if (!turn.held()) return Err::failed("Không ghi được báo cáo lỗi: một báo cáo khác đang được ghi quá lâu");
  if (!make_room(dir, path, report.size())) {
    return Err::failed(fmt::format("Không ghi thêm báo cáo lỗi vào {}: các báo cáo trong cùng giây này đã đủ {} MiB",
                                   path.filename().string(), kMaxReportFileBytes >> 20));
  }
  if (auto st = append_all(path, report); !st) return st.err();
  return path;
}

std::string redact_secrets(std::string_view text) { return mask_query_values(mask_key_values(text)); }

void report_panic(const fs::path& data_dir, std::string_view message, std::string_view location) {
  const std::string text = fmt::format("panic at {}\n{}", location, message);
  (void)write_crash_report(data_dir, kBackendKind, text);
  log_line("crash_report", report_body(text));
}

void report_exception(const fs::path& data_dir, std::exception_ptr error, std::string_view location) {
  std::string message = "unknown panic payload";
  std::string where(location);
  try {
    std::rethrow_exception(std::move(error));
  } catch (const Panic& panic) {
    message = panic.what();
    where = location_text(panic.where());
  } catch (const std::exception& e) {
    message = e.what();
  } catch (...) {
  }
  report_panic(data_dir, message, where);
}

bool report_panic_to_hook(std::string_view message, std::string_view location) {
  const HookTarget* target = g_target.load();
  if (!target) return false;
  report_panic(target->data_dir, message, location);
  return true;
}

void install_crash_panic_hook(const fs::path& data_dir) {
  static std::once_flag once;
  std::call_once(once, [&] {
    static const HookTarget target{data_dir};
    g_target = &target;
    std::set_terminate(on_terminate);
    set_task_failure_handler([](std::exception_ptr error, const std::string& pool_name) {
      report_exception(g_target.load()->data_dir, std::move(error), "background task on " + pool_name);
    });
    install_signal_handlers();
  });
}

}  // namespace sokara::crash_report
