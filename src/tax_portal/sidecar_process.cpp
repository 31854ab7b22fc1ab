/*
 * Locates the sidecar's script, starts node on it and cuts the child's output into lines.
 * SidecarChild::start turns the configuration into a command and the command into a launch with
 * two pipes. read_line then takes lines from a buffer that fill extends by one pipe read at a
 * time. The buffer, the search position and the end mark outlive each call, so bytes that arrive
 * behind a line break wait there for the next read_line.
 */
#include "tax_portal/sidecar_process.h"

#include <fmt/format.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <system_error>

#include "core/fs.h"
#include "core/utf8.h"

extern char** environ;

namespace sokara::tax_portal {

namespace {

constexpr const char* kNotFound =
    "Không tìm thấy GDT sidecar: cần sidecar/dist/index.js (dev) hoặc bundle resources/gdt-sidecar (release).";
constexpr std::size_t kReadChunk = 64 * 1024;

// The error_code overload makes a missing or unreachable path a plain false instead of an
// exception.
bool regular_file_at(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}

// The variable name of a "NAME=value" entry.
std::string_view variable_name(std::string_view entry) { return entry.substr(0, entry.find('=')); }

// This process's environment with `additions` set (an addition replaces a variable of the same name).
std::vector<std::string> child_environment(const std::vector<std::string>& additions) {
  std::vector<std::string> out;
  for (char** e = environ; e && *e; ++e) {
    std::string_view entry(*e);
    bool replaced = false;
    // Whole names are compared, so an added "SOKARA_APP_DIR=/b" drops an inherited
    // "SOKARA_APP_DIR=/a". With both entries present, which value the child sees would depend on
    // how it searches.
    for (const auto& added : additions) replaced = replaced || variable_name(added) == variable_name(entry);
    if (!replaced) out.emplace_back(entry);
  }
  out.insert(out.end(), additions.begin(), additions.end());
  return out;
}

std::string limit_text(std::chrono::milliseconds limit) {
  // 180000 ms reads "180 giây", while 1500 ms stays "1500 ms" because whole seconds would lose the
  // half.
  if (limit.count() % 1000 == 0) return fmt::format("{} giây", limit.count() / 1000);
  return fmt::format("{} ms", limit.count());
}

}  // namespace

SidecarConfig sidecar_config(const std::filesystem::path& resource_dir,
                             const std::optional<std::filesystem::path>& data_dir) {
  SidecarConfig config;
  config.resource_dir = resource_dir;
  config.data_dir = data_dir;
  const char* dev = std::getenv(kDevSidecarVariable);
  // Only the exact text "1" switches it on; an unset variable, "" or "true" leaves it off.
  config.allow_dev_script = dev && std::string_view(dev) == "1";
  return config;
}

Result<SidecarCommand> build_sidecar_command(const SidecarConfig& config) {
  std::filesystem::path script;
  // An empty folder must be skipped: joined with the script's path it would give a relative path,
  // looked up under the current folder.
  if (!config.resource_dir.empty()) {
    auto installed = config.resource_dir / kSidecarFolder / kSidecarScript;
    if (regular_file_at(installed)) script = installed;
  }
  if (script.empty() && config.allow_dev_script && regular_file_at(kDevSidecarScript)) script = kDevSidecarScript;
  if (script.empty()) return Err::failed(kNotFound);

  if (script.is_relative()) {
    std::error_code ec;
    auto cwd = std::filesystem::current_path(ec);
    if (ec) return Err::failed("Không xác định được thư mục chạy sidecar: " + ec.message());
    script = cwd / script;
  }
  std::error_code ec;
  // Resolves links and dots so that the folders taken below are real ones. If that fails the path
  // stays as it was, and the next check decides.
  if (auto canonical = std::filesystem::canonical(script, ec); !ec) script = canonical;
  if (!regular_file_at(script)) return Err::failed("Không tìm thấy script sidecar: " + script.string());
  const auto dist = script.parent_path();
  // The child runs two levels above the script, where the argument "dist/index.js" leads back to
  // it: /opt/gdt-sidecar/dist/index.js gives the working folder /opt/gdt-sidecar. A script lying
  // directly in the root has no such folder and is refused.
  if (!script.has_parent_path() || !dist.has_parent_path() || dist == dist.parent_path()) {
    return Err::failed("Đường dẫn sidecar không hợp lệ: " + script.string());
  }

  SidecarCommand command;
  command.program = config.node_program;
  command.args = {kSidecarScript};
  command.working_dir = dist.parent_path();
  if (config.data_dir)
    command.environment_additions.push_back(std::string(kAppDirVariable) + "=" + config.data_dir->string());
  command.environment_additions.insert(command.environment_additions.end(), config.extra_environment.begin(),
                                       config.extra_environment.end());
  return command;
}

Result<SidecarChild> SidecarChild::start(const SidecarConfig& config, std::string_view start_failure) {
  auto command = build_sidecar_command(config);
  if (!command) return command.err();
  ChildLaunch launch;
  launch.argv.push_back(command->program);
  launch.argv.insert(launch.argv.end(), command->args.begin(), command->args.end());
  launch.environment = child_environment(command->environment_additions);
  launch.working_directory = command->working_dir;
  launch.stdin_mode = ChildStream::Pipe;
  launch.stdout_mode = ChildStream::Pipe;
  // Nothing here reads standard error; a pipe left undrained could fill up and block the child.
  launch.stderr_mode = ChildStream::Inherit;
  auto child = ChildProcess::start(launch);
  if (!child) return Err::failed(std::string(start_failure) + child.error());
  if (child->stdin_fd() < 0) return Err::failed("Không kết nối được stdin sidecar");
  if (child->stdout_fd() < 0) return Err::failed("Không kết nối được stdout sidecar");
  return SidecarChild(std::move(*child), config.inactivity_limit, config.stop);
}

Status SidecarChild::write_line(std::string_view line) {
  // `line` must hold no line break of its own, since the child would take it for two lines.
  std::string bytes;
  bytes.reserve(line.size() + 1);
  bytes.append(line);
  bytes.push_back('\n');
  return child_.write_stdin(bytes);
}

Result<bool> SidecarChild::fill() {
  const int fd = child_.stdout_fd();
  if (fd < 0) return false;
  // The pipe, and the stop flag's descriptor when there is one; without a descriptor the flag is looked at on a
  // short period.
  const int stop_fd = stop_ ? stop_->fd() : -1;
  pollfd watched[2] = {{fd, POLLIN, 0}, {stop_fd, POLLIN, 0}};
  const nfds_t count = stop_fd >= 0 ? 2 : 1;
  // Set once per call, so interrupted or shortened waits don't extend it. Each fill starts a new
  // one, so the limit measures silence between reads, not the time a whole line takes.
  const auto deadline = std::chrono::steady_clock::now() + inactivity_limit_;
  for (;;) {
    if (stop_ && stop_->raised()) {
      terminate();
      return stop_->failure();
    }
    // Rounded up: with 0.4 ms left, rounding down would give 0 and report the time-out early.
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      timed_out_ = true;
      terminate();
      return Err::outside_service(
          fmt::format("Sidecar GDT không phản hồi trong {}; đã dừng sidecar.", limit_text(inactivity_limit_)));
    }
    if (stop_ && stop_fd < 0) left = std::min(left, std::chrono::milliseconds(StopFlag::kPollPeriod));
    const int n = ::poll(watched, count, static_cast<int>(left.count()));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Err::failed(errno_text(errno));
    // Any event on the pipe counts, a hang-up without data too, because the read below then
    // reports the end or the error. A wake-up by the stop descriptor alone goes round again to the
    // flag check.
    if (n > 0 && watched[0].revents != 0) break;
  }
  const std::size_t old_size = buffer_.size();
  // Grows by a full chunk and is cut back to what came: with 100 bytes held and 20 read, the size
  // goes 100, 65636, 120.
  buffer_.resize(old_size + kReadChunk);
  for (;;) {
    const ssize_t n = ::read(fd, buffer_.data() + old_size, kReadChunk);
    if (n >= 0) {
      buffer_.resize(old_size + static_cast<std::size_t>(n));
      return n > 0;
    }
    if (errno == EINTR) continue;
    // Saved first, since later calls may change errno.
    const int error = errno;
    buffer_.resize(old_size);
    return Err::failed(errno_text(error));
  }
}

Result<std::optional<std::string>> SidecarChild::read_line() {
  timed_out_ = false;
  for (;;) {
    // Resumes where the last search stopped, so a long line arriving in many chunks isn't searched
    // from its start each time.
    const std::size_t end = buffer_.find('\n', scanned_);
    if (end != std::string::npos || (ended_ && !buffer_.empty())) {
      // From "a\r\nb" the first call returns "a" and leaves "b", which becomes a line only once
      // the output has ended. The "\r" is dropped only in front of a line break, so an unbroken
      // last line keeps its own.
      const std::size_t taken = end == std::string::npos ? buffer_.size() : end;
      std::string line = buffer_.substr(0, taken);
      buffer_.erase(0, end == std::string::npos ? taken : taken + 1);
      scanned_ = 0;
      if (end != std::string::npos && !line.empty() && line.back() == '\r') line.pop_back();
      if (!is_valid_utf8(line)) {
        terminate();
        return Err::outside_service("Sidecar GDT gửi dữ liệu không phải UTF-8 hợp lệ");
      }
      return std::optional<std::string>(std::move(line));
    }
    if (ended_) return std::optional<std::string>();
    scanned_ = buffer_.size();
    // Reached only when the buffer holds no line break, so it bounds the memory an endless line
    // can take, not the total of several waiting lines.
    if (buffer_.size() > kMaxSidecarLineBytes) {
      terminate();
      return Err::outside_service(
          fmt::format("Sidecar GDT gửi một dòng dài quá {} MB; đã dừng sidecar.", kMaxSidecarLineBytes >> 20));
    }
    auto more = fill();
    if (!more) return more.err();
    // Only marks the end and loops once more, so that bytes still in the buffer are returned as
    // the last line before the empty result.
    if (!*more) ended_ = true;
  }
}

}  // namespace sokara::tax_portal
