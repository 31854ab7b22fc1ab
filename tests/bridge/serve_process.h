// A `sokara --serve` child process for tests and benchmarks: its own folders, its address read from its first line.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/result.h"

namespace sokara::testing {

// How the child is started beyond its folders.
struct ServeOptions {
  bool quiet = false;                       // standard error to /dev/null
  std::optional<unsigned long> open_files;  // the soft limit on open descriptors it starts with (the hard one stays)
  std::vector<std::string> environment;     // further NAME=VALUE entries
};

class ServeProcess {
 public:
  // Starts `binary --serve --port 0` with XDG_DATA_HOME, XDG_CACHE_HOME and HOME below `home`, and waits up to
  // `limit` for its address line. `quiet` sends the child's standard error to /dev/null.
  static Result<std::unique_ptr<ServeProcess>> start(const std::string& binary, const std::filesystem::path& home,
                                                     std::chrono::milliseconds limit, bool quiet = false);
  static Result<std::unique_ptr<ServeProcess>> start(const std::string& binary, const std::filesystem::path& home,
                                                     std::chrono::milliseconds limit, const ServeOptions& options);
  // Ends the child if it still runs: SIGTERM, then SIGKILL when it lingers.
  ~ServeProcess();
  ServeProcess(const ServeProcess&) = delete;
  ServeProcess& operator=(const ServeProcess&) = delete;

  // Sends SIGTERM and waits up to `limit`; the wait status, or none when the child did not end in time.
  std::optional<int> terminate(std::chrono::milliseconds limit);

  const std::string& line() const { return line_; }  // the address line without its line end
  int port() const { return port_; }
  pid_t pid() const { return pid_; }
  const std::string& token() const { return token_; }
  // The data folder the child uses.
  std::filesystem::path data_dir() const { return home_ / "data" / "com.sokara.app"; }

 private:
  ServeProcess() = default;
  pid_t pid_ = -1;
  int out_fd_ = -1;
  std::filesystem::path home_;
  std::string line_;
  int port_ = 0;
  std::string token_;
};

}  // namespace sokara::testing
