// Opening an address in the desktop's default handler (browser, mail program, dialer).
#pragma once

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "core/result.h"

namespace sokara::shell_services {

class UrlOpener {
 public:
  virtual ~UrlOpener() = default;
  // Hands `url` to the default handler and returns without waiting for it. Only addresses that
  // `opens_externally` admits are opened; anything else fails with a Vietnamese text and nothing starts.
  virtual Status open(const std::string& url) = 0;
};

// The desktop's opener: `program URL` (xdg-open by default) started by core/child_process.h from an argument vector,
// never through a shell, with standard input from /dev/null and no descriptor of ours but standard output and error;
// it runs on by itself (ChildProcess::release). A program that cannot be started is the error, naming it and why.
class XdgUrlOpener : public UrlOpener {
 public:
  explicit XdgUrlOpener(std::string program = "xdg-open") : program_(std::move(program)) {}
  Status open(const std::string& url) override;

 private:
  std::string program_;
};

// Keeps every address it admits, in order, instead of opening it (tests, and the bridge's stand-ins). With a
// `log_file`, each address is also appended to it as one line (a JSON text), so a test outside the process can read
// them.
class RecordingUrlOpener : public UrlOpener {
 public:
  explicit RecordingUrlOpener(std::filesystem::path log_file = {}) : log_file_(std::move(log_file)) {}
  Status open(const std::string& url) override;
  std::vector<std::string> opened() const;

 private:
  const std::filesystem::path log_file_;
  mutable std::mutex mu_;
  std::vector<std::string> opened_;
};

}  // namespace sokara::shell_services
