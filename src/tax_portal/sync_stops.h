// The downloads running now, by company, so that the user can stop them: each run registers its call's stop flag
// for its whole length, and `dung_dong_bo_gdt` raises the flags of one company's runs. A stopped run ends at its
// next step, keeps what it stored and is recorded as failed with the stop's text, so the next run asks again.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "core/stop_flag.h"
#include "db/app_state.h"
#include "records/fields.h"
#include "tax_portal/records.h"

namespace sokara::tax_portal {

// What a run stopped by the user ends with.
inline constexpr const char* kSyncStoppedByUser =
    "Đã dừng tải hóa đơn GDT theo yêu cầu. Hóa đơn đã tải vẫn được giữ; lần đồng bộ sau sẽ tải lại khoảng này.";

// A run's place in the register, from its start to its end; nothing is registered without a flag.
class RunningSync {
 public:
  RunningSync(const AppState& state, std::string_view mst, std::shared_ptr<StopFlag> stop);
  ~RunningSync();
  RunningSync(const RunningSync&) = delete;
  RunningSync& operator=(const RunningSync&) = delete;

  // The runs of the process, kept in AppState's subsystem states.
  struct Register;

 private:
  Register* register_ = nullptr;
  std::multimap<std::string, std::shared_ptr<StopFlag>>::iterator entry_;
};

// dung_dong_bo_gdt: raises the stop flag of every running download of `mst` (compared as given); answers
// {"stopped": how many}.
records::ApiReply<SyncStopReply> dung_dong_bo_gdt(const AppState& state, std::string_view mst);

}  // namespace sokara::tax_portal
