#include "shell_services/url_opener.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <fstream>
#include <thread>

#include "core/fs.h"
#include "core/json.h"
#include "core/thread.h"
#include "shell_services/addresses.h"

extern char** environ;

namespace sokara::shell_services {

namespace {

Status admit(const std::string& url) {
  if (opens_externally(url)) return Status::Ok();
  return Err::invalid_input("Không mở địa chỉ này bằng ứng dụng mặc định: chỉ mở được http, https, mailto và tel");
}

}  // namespace

Status XdgUrlOpener::open(const std::string& url) {
  if (auto ok = admit(url); !ok) return ok;

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // The handler outlives nothing of ours: it must not hold our database, sockets or pipes open.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);

  std::vector<char*> argv = {const_cast<char*>(program_.c_str()), const_cast<char*>(url.c_str()), nullptr};
  pid_t pid = -1;
  int rc = posix_spawnp(&pid, program_.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return Err::failed("Không chạy được " + program_ + ": " + errno_text(rc));

  // Nobody waits for the handler's answer, but its exit status must still be collected.
  start_thread("sokara-url-wait", [pid] { waitpid(pid, nullptr, 0); }).detach();
  return Status::Ok();
}

Status RecordingUrlOpener::open(const std::string& url) {
  if (auto ok = admit(url); !ok) return ok;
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
