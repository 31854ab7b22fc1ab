// One Server-Sent Events stream of the bridge: events queued by the emitting thread, taken by the HTTP thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace sokara::bridge {

// "event: NAME\ndata: JSON\n\n". The JSON text is compact, so it never holds a line break.
std::string sse_frame(std::string_view name, std::string_view data_json);

class EventStream {
 public:
  // Queues one event; ignored once the stream is closed.
  void push(std::string_view name, std::string_view data_json);
  // Ends the stream: a waiting next() returns at once.
  void close();
  // Waits up to `idle` for queued events and takes them all as one text ("" after an idle wait); none once closed.
  std::optional<std::string> next(std::chrono::milliseconds idle);

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::string pending_;
  bool closed_ = false;
};

}  // namespace sokara::bridge
