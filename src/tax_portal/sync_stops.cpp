/*
 * Keeps one shared multimap from company to stop flag. A RunningSync adds its flag when built and
 * takes it out when destroyed, and the stop command raises the flags found under one company. The
 * same mutex guards all three paths.
 */
#include "tax_portal/sync_stops.h"

#include "core/json.h"

namespace sokara::tax_portal {

struct RunningSync::Register {
  std::mutex mu;
  std::multimap<std::string, std::shared_ptr<StopFlag>> runs;
};

RunningSync::RunningSync(const AppState& state, std::string_view mst, std::shared_ptr<StopFlag> stop) {
  if (!stop) return;
  register_ = &state.subsystems->get<Register>();
  std::lock_guard lock(register_->mu);
  // Inserting or erasing other runs leaves this iterator valid, so the destructor removes exactly
  // this run even when a company has several.
  entry_ = register_->runs.emplace(std::string(mst), std::move(stop));
}

RunningSync::~RunningSync() {
  if (!register_) return;
  std::lock_guard lock(register_->mu);
  register_->runs.erase(entry_);
}

records::ApiReply<SyncStopReply> dung_dong_bo_gdt(const AppState& state, std::string_view mst) {
  auto& runs = state.subsystems->get<RunningSync::Register>();
  int64_t stopped = 0;
  {
    std::lock_guard lock(runs.mu);
    auto [first, last] = runs.runs.equal_range(std::string(mst));
    for (auto it = first; it != last; ++it) {
      it->second->raise(kSyncStoppedByUser);
      ++stopped;
    }
  }
  return records::api_ok_record(SyncStopReply{.stopped = stopped});
}

}  // namespace sokara::tax_portal
