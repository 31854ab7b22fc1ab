#include "bridge/event_stream.h"

namespace sokara::bridge {

std::string sse_frame(std::string_view name, std::string_view data_json) {
  std::string frame;
  frame.reserve(name.size() + data_json.size() + 16);
  frame.append("event: ").append(name).append("\ndata: ").append(data_json).append("\n\n");
  return frame;
}

void EventStream::push(std::string_view name, std::string_view data_json) {
  {
    std::lock_guard lock(mu_);
    if (closed_) return;
    pending_ += sse_frame(name, data_json);
  }
  cv_.notify_one();
}

void EventStream::close() {
  {
    std::lock_guard lock(mu_);
    closed_ = true;
    pending_.clear();
  }
  cv_.notify_all();
}

std::optional<std::string> EventStream::next(std::chrono::milliseconds idle) {
  std::unique_lock lock(mu_);
  cv_.wait_for(lock, idle, [this] { return closed_ || !pending_.empty(); });
  if (closed_) return std::nullopt;
  std::string out;
  out.swap(pending_);
  return out;
}

}  // namespace sokara::bridge
