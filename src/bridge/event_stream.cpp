/*
 * Buffers the text of one event stream between the threads that queue it and the server that
 * drains it through take(). One mutex guards the buffer and the state flags. When take() finds
 * nothing queued it parks the stream; the next change clears parked_ and copies wake_, so each
 * parking is woken at most once. Wake and end hooks run after the mutex is released, whereas the
 * park hook runs while it is held.
 */
#include "bridge/event_stream.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace sokara::bridge {

std::string sse_frame(std::string_view name, std::string_view data_json) {
  std::string frame;
  // 16 covers the fixed text: 7 bytes up to the name, 7 between name and data, 2 line breaks at
  // the end.
  frame.reserve(name.size() + data_json.size() + 16);
  frame.append("event: ").append(name).append("\ndata: ").append(data_json).append("\n\n");
  return frame;
}

EventStream::EventStream(size_t max_queued_bytes) : max_queued_(max_queued_bytes) {}

// Appends text and, when the server waits for it, hands back the wake-up to run once the lock is released.
void EventStream::queue_locked(std::string text, std::function<void()>& wake) {
  if (closed_ || failed_) return;
  // Only untaken bytes count: with 100 in pending_ and sent_ at 60, 40 are weighed against the
  // limit.
  if (pending_.size() - sent_ + text.size() > max_queued_) {
    failed_ = true;
    pending_.clear();
    sent_ = 0;
  } else {
    pending_.append(text);
    last_activity_ = Clock::now();
  }
  if (parked_) {
    parked_ = false;
    wake = wake_;
  }
}

void EventStream::push(std::string_view name, std::string_view data_json) {
  std::function<void()> wake;
  {
    std::lock_guard lock(mu_);
    queue_locked(sse_frame(name, data_json), wake);
  }
  if (wake) wake();
}

void EventStream::comment(std::string_view text) {
  std::function<void()> wake;
  {
    std::lock_guard lock(mu_);
    queue_locked(std::string(": ").append(text).append("\n\n"), wake);
  }
  if (wake) wake();
}

void EventStream::close() {
  std::function<void()> wake;
  {
    std::lock_guard lock(mu_);
    closed_ = true;
    // Queued text survives, since take() checks closed_ only after draining it; a parked reader
    // must wake to see the end.
    if (parked_) {
      parked_ = false;
      wake = wake_;
    }
  }
  if (wake) wake();
}

void EventStream::fail() {
  std::function<void()> wake;
  {
    std::lock_guard lock(mu_);
    failed_ = true;
    pending_.clear();
    sent_ = 0;
    if (parked_) {
      parked_ = false;
      wake = wake_;
    }
  }
  if (wake) wake();
}

void EventStream::on_end(std::function<void()> on_end) {
  {
    std::lock_guard lock(mu_);
    if (!finished_) {
      on_end_ = std::move(on_end);
      return;
    }
  }
  if (on_end) on_end();
}

EventStream::Taken EventStream::take(char* out, size_t max, size_t& n, const std::function<void()>& park) {
  std::lock_guard lock(mu_);
  n = 0;
  if (failed_) return Taken::failed;
  if (sent_ < pending_.size()) {
    n = std::min(max, pending_.size() - sent_);
    std::memcpy(out, pending_.data() + sent_, n);
    sent_ += n;
    // Ten bytes taken with max 4 leave as 4, 4 and 2; only then is the buffer reset.
    if (sent_ == pending_.size()) {
      pending_.clear();
      sent_ = 0;
    }
    last_activity_ = Clock::now();
    return Taken::text;
  }
  if (closed_) return Taken::ended;
  parked_ = true;
  ++parkings_;
  // Holding mu_ here keeps a concurrent push() from issuing its wake-up before the suspension has
  // happened.
  park();
  return Taken::parked;
}

void EventStream::set_wake(std::function<void()> wake) {
  std::lock_guard lock(mu_);
  wake_ = std::move(wake);
}

std::optional<uint64_t> EventStream::parked_generation() const {
  std::lock_guard lock(mu_);
  if (!parked_) return std::nullopt;
  return parkings_;
}

void EventStream::fail_if_parked(uint64_t generation) {
  std::function<void()> wake;
  {
    std::lock_guard lock(mu_);
    // If parking 3 was observed but the stream has since parked as 4, the stale check does
    // nothing.
    if (!parked_ || parkings_ != generation) return;
    failed_ = true;
    pending_.clear();
    sent_ = 0;
    parked_ = false;
    wake = wake_;
  }
  if (wake) wake();
}

EventStream::Clock::time_point EventStream::last_activity() const {
  std::lock_guard lock(mu_);
  return last_activity_;
}

void EventStream::finished() {
  std::function<void()> on_end;
  {
    std::lock_guard lock(mu_);
    if (finished_) return;
    finished_ = true;
    closed_ = true;
    parked_ = false;
    wake_ = nullptr;
    on_end = std::move(on_end_);
  }
  if (on_end) on_end();
}

}  // namespace sokara::bridge
