/*
 * Keeps listeners under increasing ids and delivers each event synchronously, in subscription
 * order, with its payload serialized once for all.
 */
#include "core/events.h"

#include <vector>

namespace sokara {

uint64_t EventBus::subscribe(Listener listener) {
  std::lock_guard lock(mu_);
  uint64_t id = next_id_++;
  listeners_.emplace(id, std::move(listener));
  return id;
}

void EventBus::unsubscribe(uint64_t id) {
  std::lock_guard lock(mu_);
  listeners_.erase(id);
}

void EventBus::emit(const std::string& name, const Json& payload) { emit_text(name, write_json(payload)); }

void EventBus::emit(const std::string& name, const OrderedJson& payload) { emit_text(name, write_json(payload)); }

void EventBus::emit_text(const std::string& name, const std::string& payload_json) {
  // Listeners run from a copy, after the lock is released, so one may subscribe or unsubscribe
  // without deadlock; one removed meanwhile can still get this event.
  std::vector<Listener> copy;
  {
    std::lock_guard lock(mu_);
    copy.reserve(listeners_.size());
    for (auto& [id, l] : listeners_) copy.push_back(l);
  }
  for (auto& l : copy) l(name, payload_json);
}

}  // namespace sokara
