// Child processes started from an argument vector, never through a shell: the program is found on a search path,
// its pipes are close-on-exec in this process and it holds no descriptor of ours but its three standard streams, its
// output is read within a byte limit and a time limit, and a child that is still running when its ChildProcess ends
// is killed (with everything it started) and reaped.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace sokara {

// Where one standard stream of the child goes.
enum class ChildStream {
  Null,     // /dev/null
  Pipe,     // a pipe to this process
  Inherit,  // this process's own stream
};

struct ChildLaunch {
  // argv[0] is the program: a name without '/' is looked up on `search_path`, a path is used as it is.
  std::vector<std::string> argv;
  // The folders searched for a bare program name, ':'-separated; none: this process's PATH.
  std::optional<std::string> search_path;
  // The child's whole environment as "NAME=value" entries; none: this process's environment.
  std::optional<std::vector<std::string>> environment;
  // The child's working folder; empty: this process's.
  std::filesystem::path working_directory;
  ChildStream stdin_mode = ChildStream::Null;
  ChildStream stdout_mode = ChildStream::Pipe;
  ChildStream stderr_mode = ChildStream::Pipe;
};

// What a finished (or stopped) run left: how it ended and what it printed.
struct ChildRun {
  std::optional<int> exit_code;  // set when the program exited by itself
  int signal = 0;                // the signal that ended it, when one did
  bool timed_out = false;        // the time limit passed and the child was killed
  std::string out;               // standard output (when piped), at most the byte limit
  std::string err;               // standard error (when piped), at most the byte limit
  bool out_truncated = false;    // more was printed than kept
  bool err_truncated = false;

  bool succeeded() const { return exit_code == 0 && !timed_out; }
};

// The full path of `program` on `search_path` (a ':'-separated list; empty entries mean the working folder): the
// first regular, executable file of that name. None when there is no such file.
std::optional<std::filesystem::path> find_program(std::string_view program, std::string_view search_path);

// This process's PATH, or the system's default search path when it has none.
std::string default_search_path();

// One running child. Moving transfers ownership; the destructor kills the child's process group with SIGKILL when
// the child has not been reaped, then reaps it.
class ChildProcess {
 public:
  // Starts the program in a process group of its own, with signals at their defaults. The error names the
  // program and the system's reason (not found, not executable, no resources).
  static Result<ChildProcess> start(const ChildLaunch& launch);

  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess& operator=(ChildProcess&& other) noexcept;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  ~ChildProcess();

  pid_t pid() const { return pid_; }
  // The ends of the pipes on this side; -1 for a stream that is not piped or has been closed.
  int stdin_fd() const { return in_; }
  int stdout_fd() const { return out_; }
  int stderr_fd() const { return err_; }

  // Writes all of `bytes` to the child's standard input (blocking); the error is the system's text.
  Status write_stdin(std::string_view bytes);
  // Closes this side of the standard-input pipe, so the child reads end of file.
  void close_stdin();

  // Reads the piped output until both streams end and the child has exited, keeping at most `max_bytes` of each
  // stream (the rest is read and dropped, so the child never blocks on a full pipe). When `limit` passes first,
  // the child's group is killed and reaped and the run says timed_out. Closes standard input first.
  ChildRun collect(std::chrono::milliseconds limit, std::size_t max_bytes);

  // Kills the child's process group with SIGKILL and reaps the child; nothing when it was already reaped.
  void kill();

  // Lets the child run on by itself (a program that hands a request to the desktop and may stay, such as
  // xdg-open): this side's pipe ends are closed, the child is no longer killed, and its exit is collected by a
  // thread of its own. Nothing when it was already reaped.
  void release();

 private:
  ChildProcess() = default;
  void close_fds();
  bool reap(bool block, ChildRun* run);

  pid_t pid_ = -1;
  int in_ = -1;
  int out_ = -1;
  int err_ = -1;
};

// Starts the program, collects its output within `limit` and `max_bytes` per stream, and reaps it. Fails only when
// the program cannot be started.
Result<ChildRun> run_child(const ChildLaunch& launch, std::chrono::milliseconds limit, std::size_t max_bytes = 1 << 20);

}  // namespace sokara
