/*
 * Joins a front end error and its optional stack into one text for the crash report writer, and
 * passes on nothing but the writer's error.
 */
#include "app_meta/report_frontend_crash.h"

#include <string>

#include "crash_report/crash_report.h"

namespace sokara {

Status report_frontend_crash(const AppState& state, std::string_view source, std::string_view message,
                             std::optional<std::string_view> stack) {
  std::string text(message);
  if (stack) {
    text += "\n\n";
    text += *stack;
  }
  auto written = crash_report::write_crash_report(state.data_dir, source, text);
  if (!written) return written.err();
  return {};
}

}  // namespace sokara
