// Ending and restarting the application on the page's request, behind an interface so that tests and the
// bridge's stand-ins record instead of ending the process.
#pragma once

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "core/result.h"

namespace sokara::shell_services {

class ProcessControl {
 public:
  virtual ~ProcessControl() = default;
  // Ends the process with `code`; returns only where it records instead.
  virtual void exit(int code) = 0;
  // Starts the application afresh in place of this process; returns only with the reason it could not.
  virtual Status restart() = 0;
};

// The real thing. `executable` is the program file as resolved at start (an installed update replaces that
// file, so /proc/self/exe would name the old, removed one); `arguments` are the process's own, argv[0] included.
class SelfProcess : public ProcessControl {
 public:
  SelfProcess(std::filesystem::path executable, std::vector<std::string> arguments);
  // The running program's file, read from /proc/self/exe; empty when it cannot be read.
  static std::filesystem::path running_executable();

  void exit(int code) override;
  // Re-executes the program file with the same arguments and environment; every descriptor of ours is closed on
  // the way, so the new process starts clean.
  Status restart() override;

 private:
  const std::filesystem::path executable_;
  const std::vector<std::string> arguments_;
};

// Records "exit {code}" and "restart" in order (tests and the bridge's stand-ins); with a `log_file`, each is
// also appended to it as one line.
class RecordingProcessControl : public ProcessControl {
 public:
  explicit RecordingProcessControl(std::filesystem::path log_file = {}) : log_file_(std::move(log_file)) {}
  void exit(int code) override;
  Status restart() override;
  std::vector<std::string> actions() const;

 private:
  void record(std::string action);

  const std::filesystem::path log_file_;
  mutable std::mutex mu_;
  std::vector<std::string> actions_;
};

}  // namespace sokara::shell_services
