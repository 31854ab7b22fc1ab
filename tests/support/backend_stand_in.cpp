/*
 * Turns scripted replies into HTTP answers of the loopback server, either as one body with its
 * length or as chunks whose timing and ending a test controls. script() stores the replies and
 * registers a handler, which picks the next reply under mu_ and hands it to answer(). Stalled
 * replies block on released_cv_ until the destructor sets released_.
 */
#include "support/backend_stand_in.h"

#include <memory>
#include <thread>

namespace sokara::testing {

ScriptedReply reply_of(int status, std::string body, std::string content_type) {
  ScriptedReply r;
  r.status = status;
  r.content_type = std::move(content_type);
  r.pieces.push_back(std::move(body));
  return r;
}

// With body "abcdef" and cuts {2, 5} the pieces are "ab", "cde" and "f". The cuts must not pass
// the end of the body, or substr throws.
ScriptedReply sse_reply(std::string_view body, const std::vector<std::size_t>& cuts, ScriptedReply::End end) {
  ScriptedReply r;
  r.content_type = "text/event-stream";
  r.end = end;
  std::size_t from = 0;
  for (std::size_t cut : cuts) {
    r.pieces.emplace_back(body.substr(from, cut - from));
    from = cut;
  }
  r.pieces.emplace_back(body.substr(from));
  // A second piece forces the chunked form even for a body sent whole.
  if (r.pieces.size() == 1 && end == ScriptedReply::End::complete) r.pieces.emplace_back();
  return r;
}

std::string sse_block(std::string_view name, std::string_view data) {
  return "event: " + std::string(name) + "\ndata: " + std::string(data) + "\n\n";
}

BackendStandIn::BackendStandIn() = default;

BackendStandIn::~BackendStandIn() {
  {
    // This runs before the members are destroyed. Stopping server_ waits for its handlers, so a
    // stalled one has to be woken first.
    std::lock_guard lock(mu_);
    released_ = true;
  }
  released_cv_.notify_all();
}

void BackendStandIn::script(const std::string& method, const std::string& path, std::vector<ScriptedReply> replies) {
  {
    std::lock_guard lock(mu_);
    // The served count restarts at 0, so a replaced script begins with its first reply.
    scripts_[{method, path}] = {std::move(replies), 0};
  }
  server_.on(method, path, [this, key = std::make_pair(method, path)](const httplib::Request&, httplib::Response& res) {
    ScriptedReply next;
    {
      std::lock_guard lock(mu_);
      auto& [replies, served] = scripts_[key];
      if (replies.empty()) {
        res.status = 404;
        return;
      }
      // With two replies, requests get numbers 0, 1, 1, 1 and so on. The reply is copied, so a
      // later script() can't change it while it is being sent.
      next = replies[std::min(served, replies.size() - 1)];
      ++served;
    }
    answer(next, res);
  });
}

void BackendStandIn::reply(const std::string& method, const std::string& path, int status, std::string body) {
  script(method, path, {reply_of(status, std::move(body))});
}

InstallSettings BackendStandIn::settings() const {
  InstallSettings s;
  s.service_backend_url = base_url();
  return s;
}

std::vector<RecordedRequest> BackendStandIn::requests_to(const std::string& path) const {
  std::vector<RecordedRequest> out;
  for (auto& r : server_.requests()) {
    if (r.path == path) out.push_back(std::move(r));
  }
  return out;
}

void BackendStandIn::wait_for_release() {
  std::unique_lock lock(mu_);
  released_cv_.wait(lock, [this] { return released_; });
}

void BackendStandIn::answer(const ScriptedReply& reply, httplib::Response& res) {
  res.status = reply.status;
  if (reply.pieces.size() == 1 && reply.end == ScriptedReply::End::complete) {
    if (!reply.pieces[0].empty()) res.set_content(reply.pieces[0], reply.content_type.c_str());
    return;
  }
  // The provider runs after this function has returned, when the caller's reply is gone, so it
  // shares ownership of its own copy.
  auto script = std::make_shared<ScriptedReply>(reply);
  res.set_chunked_content_provider(reply.content_type.c_str(), [this, script](size_t, httplib::DataSink& sink) {
    bool first = true;
    for (const std::string& piece : script->pieces) {
      if (!first && script->gap.count() > 0) std::this_thread::sleep_for(script->gap);
      first = false;
      if (!piece.empty() && !sink.write(piece.data(), piece.size())) return false;
    }
    switch (script->end) {
      case ScriptedReply::End::complete:
        sink.done();
        return true;
      case ScriptedReply::End::abrupt_close:
        return false;  // the connection closes without the final chunk
      case ScriptedReply::End::stall:
        wait_for_release();
        return false;
    }
    return false;
  });
}

}  // namespace sokara::testing
