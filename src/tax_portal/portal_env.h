// What the portal flows take from the shell: how the sidecar starts, where events go, how they pause, how long a
// login waits for a captcha answer, the pool that background runs go to, and the clock they read today from. Tests
// build one with a stand-in sidecar and a recording sleeper.
#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include "core/app_handle.h"
#include "core/events.h"
#include "core/local_time.h"
#include "core/stop_flag.h"
#include "core/task_pool.h"
#include "tax_portal/sidecar_process.h"

namespace sokara::tax_portal {

// Pauses the calling flow (the pause between pages, the wait after a rate limit).
using Sleeper = std::function<void(std::chrono::milliseconds)>;

// A sleeper that really waits.
void sleep_for(std::chrono::milliseconds duration);

struct PortalEnv {
  SidecarConfig sidecar;
  EventBus& events;
  Sleeper sleep = sleep_for;
  // The longest a login waits for the user's captcha answer before it gives up; zero: a captcha is refused at once.
  std::chrono::milliseconds captcha_answer_limit{std::chrono::minutes(5)};
  // Where background runs (the invoice-detail backfill) are started; none: a flow that needs one cannot start it.
  TaskPool* tasks = nullptr;
  // The command call's stop flag (its caller went away, or the program is closing); none for work that is not a
  // call. A long flow checks it between its steps; the sidecar's reads and the real pauses end when it is raised.
  std::shared_ptr<StopFlag> stop;
  // Where "today" comes from for the flows that look back from it (the backfill's window); tests fix it.
  LocalClock clock = local_now;

  // Ok while the flow may go on; the flag's failure (ErrorKind::Cancelled) once it is raised.
  Status stopped() const { return check_stop(stop.get()); }
};

// The environment of a normal run: the installed sidecar, the shell's event bus, real pauses; with a stop flag, the
// sidecar's reads and the pauses end as soon as it is raised.
PortalEnv portal_env(AppHandle& app, std::shared_ptr<StopFlag> stop = nullptr);

}  // namespace sokara::tax_portal
