/*
 * Starts a program with posix_spawn, feeds and reads its standard streams through pipes, and sees
 * to it that the child is waited for. start() hands the process id and our pipe ends to a
 * ChildProcess, which then owns them. write_stdin() has to come before collect(), because
 * collect() begins by closing the input. The id becomes -1 once the child is reaped or released,
 * and reap(), kill() and release() all rest on that mark. An object that still holds a child kills
 * it when destroyed.
 */
#include "core/child_process.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <utility>

#include "core/fs.h"
#include "core/thread.h"

// POSIX leaves the declaration of this variable to the program.
extern char** environ;

namespace sokara {

namespace {

constexpr std::string_view kFallbackSearchPath = "/usr/local/bin:/usr/bin:/bin";

// The -1 keeps a second call from closing the same number again, which by then may belong to
// another file of the process.
void close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// Both ends of a pipe, close-on-exec here; the child gets its end through dup2, which clears the flag.
struct Pipe {
  int read = -1;
  int write = -1;
  // start() takes our ends out on success, so this closes the child's ends, or both ends when the
  // start fails.
  ~Pipe() {
    close_fd(read);
    close_fd(write);
  }
};

// Owns the spawn attribute and file-action objects for the duration of one start.
struct SpawnSetup {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
  }
};

// Keeps the first max_bytes and drops the rest, so the caller can go on emptying the pipe and the
// child does not stall on a full one. With a limit of 10, 8 bytes held and 5 arriving, 2 are kept
// and truncated is set.
void append_limited(std::string& out, bool& truncated, const char* data, std::size_t n, std::size_t max_bytes) {
  const std::size_t room = out.size() < max_bytes ? max_bytes - out.size() : 0;
  out.append(data, n < room ? n : room);
  if (n > room) truncated = true;
}

// Reads what one pipe has now; false at end of file or on an error (the pipe is then done).
bool read_some(int fd, std::string& out, bool& truncated, std::size_t max_bytes) {
  // Called only after poll() has reported the descriptor, so the read is not expected to wait.
  char buffer[16384];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) {
      append_limited(out, truncated, buffer, static_cast<std::size_t>(n), max_bytes);
      return true;
    }
    if (n < 0 && errno == EINTR) continue;
    return false;
  }
}

}  // namespace

std::string default_search_path() {
  const char* path = std::getenv("PATH");
  return path ? std::string(path) : std::string(kFallbackSearchPath);
}

// Tries the directories in order and returns the first regular file this process may execute. A
// name with a slash is refused, since start() uses such a name as a path without searching.
std::optional<std::filesystem::path> find_program(std::string_view program, std::string_view search_path) {
  if (program.empty() || program.find('/') != std::string_view::npos) return std::nullopt;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = search_path.find(':', start);
    std::string_view dir = search_path.substr(start, end == std::string_view::npos ? end : end - start);
    // An empty entry, as left by two colons in a row or one at the end, stands for the current
    // directory.
    std::filesystem::path candidate = std::filesystem::path(dir.empty() ? "." : std::string(dir)) / program;
    struct stat st {};
    if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
    if (end == std::string_view::npos) return std::nullopt;
    start = end + 1;
  }
}

// Resolves the program, opens the pipes, describes the child's side and spawns it. A failure at
// any step returns an error, and the Pipe destructors close what was opened.
Result<ChildProcess> ChildProcess::start(const ChildLaunch& launch) {
  if (launch.argv.empty() || launch.argv[0].empty())
    return Err::failed("Không khởi động được chương trình: thiếu tên chương trình");
  const std::string& program = launch.argv[0];
  std::filesystem::path executable = program;
  if (program.find('/') == std::string::npos) {
    auto found = find_program(program, launch.search_path ? *launch.search_path : default_search_path());
    if (!found)
      return Err::failed(fmt::format("Không khởi động được chương trình {}: không tìm thấy trên PATH", program));
    executable = *found;
  }

  Pipe in, out, err;
  auto make_pipe = [](ChildStream mode, Pipe& p) {
    if (mode != ChildStream::Pipe) return true;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return false;
    p.read = fds[0];
    p.write = fds[1];
    return true;
  };
  if (!make_pipe(launch.stdin_mode, in) || !make_pipe(launch.stdout_mode, out) || !make_pipe(launch.stderr_mode, err)) {
    return Err::failed(fmt::format("Không khởi động được chương trình {}: {}", program, errno_text(errno)));
  }

  SpawnSetup setup;
  auto route = [&](ChildStream mode, int child_end, int target, int null_flags) {
    switch (mode) {
      case ChildStream::Null:
        posix_spawn_file_actions_addopen(&setup.actions, target, "/dev/null", null_flags, 0);
        break;
      case ChildStream::Pipe:
        posix_spawn_file_actions_adddup2(&setup.actions, child_end, target);
        break;
      case ChildStream::Inherit:
        break;
    }
  };
  // The child carries out these actions in the order they were added, so its streams must be
  // routed before everything above descriptor 2 is closed, the original pipe ends included.
  route(launch.stdin_mode, in.read, STDIN_FILENO, O_RDONLY);
  route(launch.stdout_mode, out.write, STDOUT_FILENO, O_WRONLY);
  route(launch.stderr_mode, err.write, STDERR_FILENO, O_WRONLY);
  // Nothing else of ours goes with it (a database, a socket, a descriptor some library opened without
  // close-on-exec): a child that outlives its call must not hold them open.
  posix_spawn_file_actions_addclosefrom_np(&setup.actions, STDERR_FILENO + 1);
  if (!launch.working_directory.empty()) {
    posix_spawn_file_actions_addchdir_np(&setup.actions, launch.working_directory.c_str());
  }

  // A group of its own, so that killing it reaches what it started; signals as a fresh program expects them,
  // whatever this thread blocks or ignores.
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setflags(&setup.attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  posix_spawnattr_setpgroup(&setup.attr, 0);
  posix_spawnattr_setsigmask(&setup.attr, &none);
  posix_spawnattr_setsigdefault(&setup.attr, &all);

  // posix_spawn expects arrays that end in a null pointer. The pointers lead into the strings of
  // launch, which must stay unchanged until the call returns.
  std::vector<char*> args;
  for (const std::string& a : launch.argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::vector<char*> env_ptrs;
  char** env = environ;
  if (launch.environment) {
    for (const std::string& e : *launch.environment) env_ptrs.push_back(const_cast<char*>(e.c_str()));
    env_ptrs.push_back(nullptr);
    env = env_ptrs.data();
  }

  pid_t pid = -1;
  // The error number is the return value, not errno, and the path is used as resolved above, with
  // no further search.
  const int rc = ::posix_spawn(&pid, executable.c_str(), &setup.actions, &setup.attr, args.data(), env);
  if (rc != 0) return Err::failed(fmt::format("Không khởi động được chương trình {}: {}", program, errno_text(rc)));

  ChildProcess child;
  child.pid_ = pid;
  // Only our ends are taken. The child's ends close with the Pipe objects on return; if we kept
  // the write end of its output open, reading would never reach end of file.
  child.in_ = std::exchange(in.write, -1);
  child.out_ = std::exchange(out.read, -1);
  child.err_ = std::exchange(err.read, -1);
  return child;
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      in_(std::exchange(other.in_, -1)),
      out_(std::exchange(other.out_, -1)),
      err_(std::exchange(other.err_, -1)) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
  // The child held so far is killed and reaped before the new one is taken over. Without the test,
  // moving an object onto itself would kill its own child.
  if (this != &other) {
    kill();
    close_fds();
    pid_ = std::exchange(other.pid_, -1);
    in_ = std::exchange(other.in_, -1);
    out_ = std::exchange(other.out_, -1);
    err_ = std::exchange(other.err_, -1);
  }
  return *this;
}

ChildProcess::~ChildProcess() {
  kill();
  close_fds();
}

void ChildProcess::close_fds() {
  close_fd(in_);
  close_fd(out_);
  close_fd(err_);
}

void ChildProcess::close_stdin() { close_fd(in_); }

// Returns only when all bytes are written or a write has failed; after a partial write it goes on
// with the remainder.
Status ChildProcess::write_stdin(std::string_view bytes) {
  if (in_ < 0) return Err::failed(errno_text(EBADF));
  // A child that closed its input must give this call an error, not end the process with SIGPIPE: block the
  // signal on this thread while writing and take back the one the write raised.
  sigset_t pipe_set, previous;
  sigemptyset(&pipe_set);
  sigaddset(&pipe_set, SIGPIPE);
  sigset_t pending;
  sigpending(&pending);
  // A SIGPIPE that was pending beforehand was not raised by this call and must stay pending, so
  // only a new one is taken back.
  const bool already_pending = sigismember(&pending, SIGPIPE) == 1;
  pthread_sigmask(SIG_BLOCK, &pipe_set, &previous);
  int error = 0;
  while (!bytes.empty()) {
    const ssize_t n = ::write(in_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = n < 0 ? errno : EIO;  // a write that takes no byte would never end
      break;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  if (error == EPIPE && !already_pending) {
    // The zero timeout takes the signal without waiting. This has to happen before the old mask
    // returns, or the signal would be delivered at that moment.
    const timespec zero{0, 0};
    while (sigtimedwait(&pipe_set, nullptr, &zero) < 0 && errno == EINTR) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  if (error != 0) return Err::failed(errno_text(error));
  return {};
}

// True means there is nothing left to wait for, which includes an object without a child; false
// comes only from a non-blocking call while the child still runs. run receives an exit code or a
// signal number only when waitpid returned this child's status.
bool ChildProcess::reap(bool block, ChildRun* run) {
  if (pid_ <= 0) return true;
  int status = 0;
  pid_t r;
  do {
    r = ::waitpid(pid_, &status, block ? 0 : WNOHANG);
  } while (r < 0 && errno == EINTR);
  if (r == 0) return false;
  if (r == pid_ && run) {
    if (WIFEXITED(status)) run->exit_code = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) run->signal = WTERMSIG(status);
  }
  pid_ = -1;  // reaped (or not ours to wait for any more)
  return true;
}

// Lets the child run on without this object. The detached thread waits for it so that it does not
// stay behind as a zombie, and its exit status is discarded.
void ChildProcess::release() {
  close_fds();
  const pid_t pid = std::exchange(pid_, -1);
  if (pid <= 0) return;
  start_thread("sokara-child-wait", [pid] {
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
  }).detach();
}

void ChildProcess::kill() {
  // With a pid_ of -1 the second signal below would go to every process this one may signal. An id
  // not yet reaped cannot be reused, so it still names our child.
  if (pid_ <= 0) return;
  ::kill(-pid_, SIGKILL);
  ::kill(pid_, SIGKILL);
  reap(true, nullptr);
}

ChildRun ChildProcess::collect(std::chrono::milliseconds limit, std::size_t max_bytes) {
  using Clock = std::chrono::steady_clock;
  // The child's exit does not wake poll(), so it is checked for at least about every 10 ms, while
  // output wakes the loop sooner. Near the deadline the remaining time is cut to whole
  // milliseconds and 1 is added: 0.4 ms left waits 1 ms instead of spinning at 0.
  constexpr std::chrono::milliseconds kTick{10};
  ChildRun run;
  // A child that reads its input to the end would otherwise wait for more until the time limit.
  close_stdin();
  const auto deadline = Clock::now() + limit;
  bool exited = false;
  for (;;) {
    // Checked before the pipes are read, so whatever the child wrote before exiting is already
    // there for the reads that follow.
    if (!exited) exited = reap(false, &run);
    pollfd fds[2];
    int count = 0;
    if (out_ >= 0) fds[count++] = {out_, POLLIN, 0};
    if (err_ >= 0) fds[count++] = {err_, POLLIN, 0};
    if (exited && count == 0) break;
    const auto now = Clock::now();
    if (!exited && now >= deadline) {
      // Output read so far stays in run; what the pipes still hold is dropped.
      run.timed_out = true;
      kill();
      break;
    }
    // Once the child has exited, take what its pipes already hold and stop: something it started may keep them
    // open indefinitely.
    auto wait = exited ? std::chrono::milliseconds(0)
                       : std::min(kTick, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now) +
                                             std::chrono::milliseconds(1));
    if (count == 0) {  // nothing to read: only the exit is awaited
      ::usleep(static_cast<useconds_t>(std::chrono::microseconds(wait).count()));
      continue;
    }
    const int ready = ::poll(fds, static_cast<nfds_t>(count), static_cast<int>(wait.count()));
    if (ready < 0 && errno != EINTR) break;
    bool read_any = false;
    for (int i = 0; i < count && ready > 0; ++i) {
      // Hang-up and error flags count as well: read_some() then reports the end, and the stream is
      // closed below.
      if (fds[i].revents == 0) continue;
      const bool is_out = fds[i].fd == out_;
      const bool more = is_out ? read_some(out_, run.out, run.out_truncated, max_bytes)
                               : read_some(err_, run.err, run.err_truncated, max_bytes);
      if (more) {
        read_any = true;
      } else {
        close_fd(is_out ? out_ : err_);
      }
    }
    // A pass after the exit that reads nothing means no output is waiting, so the loop need not
    // hold out for end of file.
    if (exited && !read_any) break;
  }
  if (!exited && !run.timed_out) reap(true, &run);
  close_fds();
  return run;
}

// Only a failed start is an error here. A non-zero exit code, a signal or a timeout is reported
// inside the ChildRun, so callers have to look at it.
Result<ChildRun> run_child(const ChildLaunch& launch, std::chrono::milliseconds limit, std::size_t max_bytes) {
  auto child = ChildProcess::start(launch);
  if (!child) return child.err();
  return child->collect(limit, max_bytes);
}

}  // namespace sokara
