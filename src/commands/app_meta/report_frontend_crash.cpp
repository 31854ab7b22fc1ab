/*
 * Joins a front-end error message and its optional stack into one text, has it written as a crash
 * report under the data directory, and replies null or the write error.
 */
#include "commands/app_meta/report_frontend_crash.h"

#include <string>

#include "crash_report/crash_report.h"

namespace sokara {

Status report_frontend_crash(const AppState& state, std::string_view source, std::string_view message,
                             std::optional<std::string_view> stack) {
  // Message "a" with stack "b" becomes "a", an empty line, then "b"; without a stack nothing is
  // appended.
  std::string text(message);
  if (stack) {
    text += "\n\n";
    text += *stack;
  }
  auto written = crash_report::write_crash_report(state.data_dir, source, text);
  if (!written) return Err{written.error()};
  return {};
}

Reply report_frontend_crash_glue(CommandContext& ctx, const CallArgs& args) {
  // get_ref converts nothing: the value must already be a JSON string.
  const auto& source = args.at("source").get_ref<const std::string&>();
  const auto& message = args.at("message").get_ref<const std::string&>();
  std::optional<std::string_view> stack;
  if (args.has("stack")) stack = args.at("stack").get_ref<const std::string&>();
  auto st = report_frontend_crash(*ctx.state, source, message, stack);
  if (!st) return Reply::reject(st.error());
  return Reply::resolve_json("null");
}

}  // namespace sokara
