// Opening an address in the desktop's default handler (browser, mail program, dialer).
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "core/result.h"

namespace sokara::shell {

class UrlOpener {
 public:
  virtual ~UrlOpener() = default;
  // Hands `url` to the default handler and returns without waiting for it. Only addresses that
  // `opens_externally` admits are opened; anything else fails with a Vietnamese text and nothing starts.
  virtual Status open(const std::string& url) = 0;
};

// The desktop's opener: `program URL` (xdg-open by default) started directly from an argument vector, never
// through a shell, with standard input from /dev/null and no descriptor of ours but standard output and error.
class XdgUrlOpener : public UrlOpener {
 public:
  explicit XdgUrlOpener(std::string program = "xdg-open") : program_(std::move(program)) {}
  Status open(const std::string& url) override;

 private:
  std::string program_;
};

// Keeps every address it admits, in order, instead of opening it (tests).
class RecordingUrlOpener : public UrlOpener {
 public:
  Status open(const std::string& url) override;
  std::vector<std::string> opened() const;

 private:
  mutable std::mutex mu_;
  std::vector<std::string> opened_;
};

}  // namespace sokara::shell
