// One Server-Sent Events stream of the bridge: text queued by any thread and taken by the server's thread whenever
// the client can take it. While nothing is queued the server parks the stream, and the next text, the end of the
// stream or a hang-up of the client wakes it.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace sokara::bridge {

// "event: NAME\ndata: JSON\n\n". The JSON text is compact, so it never holds a line break.
std::string sse_frame(std::string_view name, std::string_view data_json);

class EventStream {
 public:
  using Clock = std::chrono::steady_clock;
  // A client that falls this far behind loses its stream; its EventSource reconnects and starts afresh.
  static constexpr size_t kMaxQueuedBytes = size_t{4} << 20;

  explicit EventStream(size_t max_queued_bytes = kMaxQueuedBytes);

  // Queues one event frame; ignored once the stream has ended.
  void push(std::string_view name, std::string_view data_json);
  // Queues a comment line (": TEXT\n\n"), which clients ignore; ignored once the stream has ended.
  void comment(std::string_view text);
  // Ends the stream once what is queued has been sent.
  void close();
  // Ends the stream at once, dropping what is queued: the client went away.
  void fail();
  // Runs `on_end` once the server is done with the stream (at once when it already is).
  void on_end(std::function<void()> on_end);

  // The server's side.
  enum class Taken { text, parked, ended, failed };
  // Moves up to `max` queued bytes to `out` and sets `n` (text). With nothing queued: ended or failed once the
  // stream has ended, otherwise runs `park` under the stream's lock and returns parked; `wake` then runs once,
  // on the thread that queues text or ends the stream.
  Taken take(char* out, size_t max, size_t& n, const std::function<void()>& park);
  void set_wake(std::function<void()> wake);
  // While parked, the number of this parking (for a later hang-up check); none otherwise.
  std::optional<uint64_t> parked_generation() const;
  // Fails the stream if it is still parked in the parking `generation` (its client hung up meanwhile).
  void fail_if_parked(uint64_t generation);
  // The moment text was last queued or taken.
  Clock::time_point last_activity() const;
  // The server no longer uses the stream: runs the end hook.
  void finished();

 private:
  void queue_locked(std::string text, std::function<void()>& wake);

  mutable std::mutex mu_;
  size_t max_queued_;
  std::string pending_;
  size_t sent_ = 0;  // bytes of pending_ already taken
  bool closed_ = false;
  bool failed_ = false;
  bool parked_ = false;
  bool finished_ = false;
  uint64_t parkings_ = 0;
  Clock::time_point last_activity_ = Clock::now();
  std::function<void()> wake_;
  std::function<void()> on_end_;
};

}  // namespace sokara::bridge
