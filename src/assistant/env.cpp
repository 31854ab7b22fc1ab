/*
 * Assembles the environment a command runs with from its CommandContext, and supplies the pacers'
 * behaviour and the choice of URL opener. The environment borrows its clock, pacer, events and
 * runtime by reference.
 */
#include "assistant/env.h"

#include <thread>

#include "core/app_handle.h"
#include "db/app_state.h"
#include "shell_services/stand_ins.h"

namespace sokara::assistant {

void SteadyPacer::sleep(std::chrono::milliseconds duration) {
  if (duration.count() > 0) std::this_thread::sleep_for(duration);
}

std::chrono::steady_clock::time_point FakePacer::now() const {
  std::lock_guard lock(mu_);
  return now_;
}

void FakePacer::sleep(std::chrono::milliseconds duration) {
  std::lock_guard lock(mu_);
  now_ += duration;
  pauses_.push_back(duration);
}

// Unlike sleep, leaves no entry in the pause list: sleep(500 ms) then advance(200 ms) moves the
// time on by 700 ms, with pauses() holding just 500 ms.
void FakePacer::advance(std::chrono::milliseconds by) {
  std::lock_guard lock(mu_);
  now_ += by;
}

std::vector<std::chrono::milliseconds> FakePacer::pauses() const {
  std::lock_guard lock(mu_);
  return pauses_;
}

std::shared_ptr<shell_services::UrlOpener> shell_url_opener() {
  if (auto kit = shell_services::stand_in_kit_from_environment()) return kit->opener;
  return std::make_shared<shell_services::XdgUrlOpener>();
}

AssistantEnv assistant_env(CommandContext& ctx) {
  // Static because the returned environment keeps references to both, which would dangle if they
  // were locals.
  static const SystemClock clock;
  static SteadyPacer pacer;
  const std::filesystem::path data_dir = ctx.state ? ctx.state->data_dir : ctx.app.data_dir;
  // The state keeps the document indexes open for the process; before there is a state each use opens its own.
  std::shared_ptr<DocsIndexPools> index_pools;
  // An aliasing shared_ptr: it points at the pools but shares ownership of the subsystems that
  // contain them, so they stay alive while an environment holds it.
  if (ctx.state) index_pools = {ctx.state->subsystems, &ctx.state->subsystems->get<DocsIndexPools>()};
  return AssistantEnv{.data_dir = data_dir,
                      .backend = rag_backend(ctx.app.settings),
                      .events = ctx.app.events,
                      .runtime = ctx.app.runtime,
                      .clock = clock,
                      .pacer = pacer,
                      .embedder = local_embedder(ctx.app.settings, data_dir),
                      .opener = nullptr,
                      .ocr = {},
                      .index_pools = std::move(index_pools),
                      .save_choices = ctx.app.save_choices,
                      .open_choices = ctx.app.open_choices};
}

}  // namespace sokara::assistant
