/*
 * Ends or replaces the running process through the system, or, in the recording variant, only
 * notes that it was asked to. The real variant flushes the stdio buffers first on both paths,
 * since neither _Exit nor execve does it. The recording variant sends both requests through one
 * mutex-guarded helper, so its list and its log file keep the same order.
 */
#include "shell_services/process_control.h"

#include <linux/close_range.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <system_error>

#include "core/fs.h"

extern char** environ;

namespace sokara::shell_services {

SelfProcess::SelfProcess(std::filesystem::path executable, std::vector<std::string> arguments)
    : executable_(std::move(executable)), arguments_(std::move(arguments)) {}

std::filesystem::path SelfProcess::running_executable() {
  std::error_code ec;
  auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path() : path;
}

void SelfProcess::exit(int code) {
  // _Exit skips atexit handlers and static destructors, so threads still at work do not see
  // globals torn down under them.
  std::fflush(nullptr);
  std::_Exit(code);
}

Status SelfProcess::restart() {
  if (executable_.empty()) return Err::failed("Không xác định được tệp chương trình để khởi động lại");
  // The pointers refer into arguments_, and execve needs the closing null.
  std::vector<char*> argv;
  for (const std::string& a : arguments_) argv.push_back(const_cast<char*>(a.c_str()));
  // Without arguments the program path serves as argv[0].
  if (argv.empty()) argv.push_back(const_cast<char*>(executable_.c_str()));
  argv.push_back(nullptr);
  std::fflush(nullptr);
  // The database, sockets and pipes of this process must not live on in the new one.
  ::syscall(SYS_close_range, 3U, ~0U, CLOSE_RANGE_CLOEXEC);
  ::execve(executable_.c_str(), argv.data(), environ);
  return Err::failed("Không khởi động lại được ứng dụng: " + errno_text(errno));
}

void RecordingProcessControl::record(std::string action) {
  std::lock_guard lock(mu_);
  if (!log_file_.empty()) {
    std::ofstream log(log_file_, std::ios::app | std::ios::binary);
    log << action << '\n';
  }
  actions_.push_back(std::move(action));
}

void RecordingProcessControl::exit(int code) { record("exit " + std::to_string(code)); }

Status RecordingProcessControl::restart() {
  record("restart");
  return Status::Ok();
}

std::vector<std::string> RecordingProcessControl::actions() const {
  std::lock_guard lock(mu_);
  return actions_;
}

}  // namespace sokara::shell_services
