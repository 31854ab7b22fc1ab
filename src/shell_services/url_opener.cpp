/*
 * Hands an address to the desktop's handler program, or only notes it down, after the same
 * admission check in both cases. A refused address returns before a child is started or a lock is
 * taken, so neither opener keeps a trace of it.
 */
#include "shell_services/url_opener.h"

#include <fstream>

#include "core/child_process.h"
#include "core/json.h"
#include "shell_services/addresses.h"

namespace sokara::shell_services {

namespace {

Status admit(const std::string& url) {
  if (opens_externally(url)) return Status::Ok();
  return Err::invalid_input("Không mở địa chỉ này bằng ứng dụng mặc định: chỉ mở được http, https, mailto và tel");
}

}  // namespace

Status XdgUrlOpener::open(const std::string& url) {
  if (auto ok = admit(url); !ok) return ok;
  ChildLaunch launch;
  launch.argv = {program_, url};
  launch.stdin_mode = ChildStream::Null;
  launch.stdout_mode = ChildStream::Inherit;
  launch.stderr_mode = ChildStream::Inherit;
  auto child = ChildProcess::start(launch);
  if (!child) return child.err();
  // Nobody waits for the handler's answer, but its exit status must still be collected.
  child->release();
  return Status::Ok();
}

Status RecordingUrlOpener::open(const std::string& url) {
  if (auto ok = admit(url); !ok) return ok;
  // Held over the file append too, so the log's lines keep the order of `opened_` when several
  // threads call. The address is already in the list if the append then fails.
  std::lock_guard lock(mu_);
  opened_.push_back(url);
  if (!log_file_.empty()) {
    std::ofstream log(log_file_, std::ios::app | std::ios::binary);
    log << write_json(Json(url)) << '\n';
    if (!log) return Err::failed("Không ghi được nhật ký địa chỉ đã mở: " + log_file_.string());
  }
  return Status::Ok();
}

std::vector<std::string> RecordingUrlOpener::opened() const {
  std::lock_guard lock(mu_);
  return opened_;
}

}  // namespace sokara::shell_services
