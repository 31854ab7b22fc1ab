/*
 * Runs the program as a child with its standard output on a pipe, reads until the first line is
 * complete and takes the port and token from it. The object owns the pid and the pipe's read end
 * from just after the fork, so a later error return destroys it and ends the child too. pid_ is
 * shared by terminate and the destructor; -1 means no child is left to signal or reap.
 */
#include "serve_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <regex>
#include <thread>
#include <vector>

extern char** environ;

namespace sokara::testing {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// The parent's environment with the user folders moved below `home`; built before fork, since the child may only
// call async-signal-safe functions.
std::vector<std::string> child_environment(const fs::path& home, const std::vector<std::string>& more) {
  const std::vector<std::pair<std::string, std::string>> overrides = {
      {"XDG_DATA_HOME", (home / "data").string()},
      {"XDG_CACHE_HOME", (home / "cache").string()},
      {"HOME", home.string()},
  };
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string entry = *e;
    bool replaced = false;
    // The "=" belongs to the prefix: HOME=/root is dropped, HOME_X=1 stays.
    for (auto& [key, value] : overrides) replaced = replaced || entry.starts_with(key + "=");
    if (!replaced) env.push_back(entry);
  }
  for (auto& [key, value] : overrides) env.push_back(key + "=" + value);
  env.insert(env.end(), more.begin(), more.end());
  return env;
}

// Polls, because waitpid has no time limit. The child is checked before the deadline, so a zero
// limit still collects one that has already ended. A returned status means it is reaped and its
// pid may be reused.
std::optional<int> wait_for_exit(pid_t pid, std::chrono::milliseconds limit) {
  auto deadline = Clock::now() + limit;
  for (;;) {
    int status = 0;
    pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) return status;
    if (r < 0 || Clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

}  // namespace

Result<std::unique_ptr<ServeProcess>> ServeProcess::start(const std::string& binary, const fs::path& home,
                                                          std::chrono::milliseconds limit, bool quiet) {
  return start(binary, home, limit, ServeOptions{.quiet = quiet, .open_files = {}, .environment = {}});
}

Result<std::unique_ptr<ServeProcess>> ServeProcess::start(const std::string& binary, const fs::path& home,
                                                          std::chrono::milliseconds limit,
                                                          const ServeOptions& options) {
  std::unique_ptr<ServeProcess> p(new ServeProcess());
  p->home_ = home;
  fs::create_directories(home);
  const bool quiet = options.quiet;
  rlimit files{};
  getrlimit(RLIMIT_NOFILE, &files);
  // setrlimit refuses a soft limit above the hard one: 10000 asked under a hard 4096 becomes 4096.
  if (options.open_files) files.rlim_cur = std::min<rlim_t>(*options.open_files, files.rlim_max);

  auto env = child_environment(home, options.environment);
  std::vector<char*> envp;
  // These pointers lead into env's strings, so env must stay unchanged until the fork.
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> args = {binary, "--serve", "--port", "0"};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  int fds[2];
  // Both ends close on execve; the copy dup2 makes on standard output does not carry the flag and
  // stays open.
  if (pipe2(fds, O_CLOEXEC) != 0) return Err::failed(std::string("pipe: ") + std::strerror(errno));
  pid_t pid = fork();
  if (pid < 0) return Err::failed(std::string("fork: ") + std::strerror(errno));
  if (pid == 0) {
    dup2(fds[1], STDOUT_FILENO);
    setrlimit(RLIMIT_NOFILE, &files);
    if (quiet) {
      int null = open("/dev/null", O_WRONLY);
      if (null >= 0) dup2(null, STDERR_FILENO);
    }
    execve(argv[0], argv.data(), envp.data());
    // Reached only when execve fails. _exit skips the exit handlers and stdio buffers copied from
    // the parent, which then sees the pipe close.
    _exit(127);
  }
  // While the parent held this end, read could not report end of file after the child's death.
  close(fds[1]);
  p->pid_ = pid;
  p->out_fd_ = fds[0];

  auto deadline = Clock::now() + limit;
  std::string out;
  while (out.find('\n') == std::string::npos) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return Err::failed("no address line within the time limit; got: " + out);
    pollfd pfd{p->out_fd_, POLLIN, 0};
    // A timeout or an interrupted poll goes back to the deadline check.
    if (poll(&pfd, 1, static_cast<int>(left)) <= 0) continue;
    char buf[512];
    ssize_t n = read(p->out_fd_, buf, sizeof(buf));
    if (n <= 0) return Err::failed("standard output closed before the address line; got: " + out);
    out.append(buf, static_cast<size_t>(n));
  }
  p->line_ = out.substr(0, out.find('\n'));
  std::smatch m;
  // The whole line must match; port 4312 with k=ab_9 gives 4312 and "ab_9".
  static const std::regex kAddress(R"(http://127\.0\.0\.1:(\d+)/\?k=([A-Za-z0-9_-]+))");
  if (!std::regex_match(p->line_, m, kAddress)) return Err::failed("not an address line: " + p->line_);
  p->port_ = std::stoi(m[1]);
  p->token_ = m[2];
  return p;
}

std::optional<int> ServeProcess::terminate(std::chrono::milliseconds limit) {
  if (pid_ <= 0) return std::nullopt;
  kill(pid_, SIGTERM);
  auto status = wait_for_exit(pid_, limit);
  // Kept when the wait ran out, so that the destructor can still send SIGKILL.
  if (status) pid_ = -1;
  return status;
}

ServeProcess::~ServeProcess() {
  if (pid_ > 0 && !terminate(std::chrono::seconds(10))) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (out_fd_ >= 0) close(out_fd_);
}

}  // namespace sokara::testing
