// Named events with a JSON payload, sent to every listener (every window, every bridge stream).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "core/json.h"

namespace sokara {

class EventBus {
 public:
  using Listener = std::function<void(const std::string& name, const std::string& payload_json)>;

  // Adds a listener; returns the id that `unsubscribe` takes. Listeners run on the emitting thread.
  uint64_t subscribe(Listener listener);
  void unsubscribe(uint64_t id);

  // Sends the event to every listener; the payload goes out as compact JSON text.
  void emit(const std::string& name, const Json& payload);
  void emit(const std::string& name, const OrderedJson& payload);

 private:
  void emit_text(const std::string& name, const std::string& payload_json);

  std::mutex mu_;
  uint64_t next_id_ = 1;
  std::map<uint64_t, Listener> listeners_;
};

}  // namespace sokara
