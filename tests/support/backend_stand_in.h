// A loopback stand-in of the service backend for the document assistant's tests: every path answers from a script
// of replies (status, body in pieces sent one by one with pauses between them, and how the reply ends: complete,
// cut off by closing the connection, or stalled until the stand-in goes away), and every request is recorded.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/install_settings.h"
#include "support/stand_in_server.h"

namespace sokara::testing {

struct ScriptedReply {
  enum class End { complete, abrupt_close, stall };

  int status = 200;
  std::string content_type = "application/json";
  // The body in the pieces it is written in. One piece and a complete end: an ordinary reply with its length;
  // otherwise a chunked reply whose every piece is written and flushed on its own.
  std::vector<std::string> pieces;
  std::chrono::milliseconds gap{0};  // pause before every piece after the first
  End end = End::complete;
};

// A complete reply with one body.
ScriptedReply reply_of(int status, std::string body, std::string content_type = "application/json");

// An event-stream reply of `body` cut at the byte offsets `cuts` (ascending), each piece written on its own.
ScriptedReply sse_reply(std::string_view body, const std::vector<std::size_t>& cuts = {},
                        ScriptedReply::End end = ScriptedReply::End::complete);

// One event-stream block: "event: {name}\ndata: {data}\n\n".
std::string sse_block(std::string_view name, std::string_view data);

class BackendStandIn {
 public:
  BackendStandIn();
  // Releases stalled replies, then stops the server.
  ~BackendStandIn();
  BackendStandIn(const BackendStandIn&) = delete;
  BackendStandIn& operator=(const BackendStandIn&) = delete;

  // Answers `method` requests for `path` (query ignored) with `replies` in turn; the last one answers every later
  // request. Replaces an earlier script of the path.
  void script(const std::string& method, const std::string& path, std::vector<ScriptedReply> replies);
  void reply(const std::string& method, const std::string& path, int status, std::string body);

  // The base address ("http://127.0.0.1:PORT") and installation settings that point the service backend here.
  std::string base_url() const { return server_.url(); }
  InstallSettings settings() const;

  // Requests received so far, all of them or those for one path (query ignored).
  std::vector<RecordedRequest> requests() const { return server_.requests(); }
  std::vector<RecordedRequest> requests_to(const std::string& path) const;

 private:
  void answer(const ScriptedReply& reply, httplib::Response& res);
  void wait_for_release();

  std::mutex mu_;
  std::condition_variable released_cv_;
  bool released_ = false;
  std::map<std::pair<std::string, std::string>, std::pair<std::vector<ScriptedReply>, size_t>> scripts_;
  // Last, so that it stops (and its handlers end) before the state they use goes away.
  StandInServer server_;
};

}  // namespace sokara::testing
