// A loopback stand-in for the model hub: a model repository whose files a test puts in, listed by the hub's
// tree API (size and hash of each file) and served under its resolve addresses, with faults a test can set and
// downloads it can hold, and a count of the downloads of each file.
#pragma once

#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "support/stand_in_server.h"

namespace sokara::testing {

class ModelHubStandIn {
 public:
  enum class Fault {
    none,
    truncated,  // the connection closes after half the file
    corrupted,  // one byte differs, the size is right
    longer,     // the body has more bytes than the listing says
    not_found,  // 404
  };

  explicit ModelHubStandIn(std::string model_id = "intfloat/multilingual-e5-small", std::string revision = "main");

  // Puts `bytes` into the repository as `path`, listed as a large file (size and SHA-256 under "lfs") or as a
  // small one (the Git blob id).
  void put(const std::string& path, std::string bytes, bool large);
  void fault(const std::string& path, Fault fault);

  // Downloads of `path` wait until release() once hold() was called; wait_for_download() returns when one waits.
  void hold();
  void release();
  void wait_for_download();

  // The hub's base address, without a trailing "/".
  std::string url() const { return server_.url(); }
  // Downloads of `path` begun so far.
  int downloads(const std::string& path) const;
  // Every request received, listings included.
  std::vector<RecordedRequest> requests() const { return server_.requests(); }

 private:
  struct File {
    std::string bytes;
    bool large = false;
    Fault fault = Fault::none;
  };
  void list(const std::string& folder, httplib::Response& res) const;
  void serve(const std::string& path, httplib::Response& res);

  std::string model_id_;
  std::string revision_;
  mutable std::mutex mu_;
  std::condition_variable cv_;
  std::map<std::string, File> files_;
  std::map<std::string, int> downloads_;
  bool holding_ = false;
  int waiting_ = 0;
  StandInServer server_;
};

}  // namespace sokara::testing
