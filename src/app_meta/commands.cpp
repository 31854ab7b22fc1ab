/*
 * Builds the command table of this module. Each entry ties a command name to an argument type and
 * a lambda, which hands the needed part of the context and the parsed arguments to the function
 * doing the work. The argument structs describe themselves through fields(), which pairs each name
 * with its member.
 */
#include "app_meta/commands.h"

#include <cstdint>
#include <optional>
#include <string>

#include "app_meta/diagnostics.h"
#include "app_meta/health_check.h"
#include "app_meta/report_frontend_crash.h"
#include "core/app_handle.h"
#include "dispatch/declare.h"

namespace sokara::app_meta {

namespace {

using records::field;

// Both values stay optional all the way into lay_thong_bao_app, so no default page or size is
// chosen here.
struct LayThongBaoAppArgs {
  std::optional<uint32_t> page;
  std::optional<uint32_t> size;
  static auto fields() {
    return std::make_tuple(field("page", &LayThongBaoAppArgs::page), field("size", &LayThongBaoAppArgs::size));
  }
};

struct ReportFrontendCrashArgs {
  std::string source;
  std::string message;
  std::optional<std::string> stack;
  static auto fields() {
    return std::make_tuple(field("source", &ReportFrontendCrashArgs::source, records::number_text()),
                           field("message", &ReportFrontendCrashArgs::message, records::report_text()),
                           field("stack", &ReportFrontendCrashArgs::stack, records::report_text()));
  }
};

}  // namespace

// The entries marked State::None use only ctx.app.settings, whereas the health check and the crash
// report dereference ctx.state. Keep mark and lambda in step when changing either.
std::vector<CommandEntry> commands() {
  return {
      // Asked again and again by every page: answered on the caller's thread while a connection is idle.
      command_in_place<NoArgs>(
          "health_check", [](CommandContext& ctx, const NoArgs&) { return health_check(*ctx.state); },
          [](CommandContext& ctx, const NoArgs&) { return health_check_in_place(*ctx.state); }, State::Reads),
      command<NoArgs>(
          "kiem_tra_internet", [](CommandContext& ctx, const NoArgs&) { return kiem_tra_internet(ctx.app.settings); },
          State::None),
      command<LayThongBaoAppArgs>(
          "lay_thong_bao_app",
          [](CommandContext& ctx, const LayThongBaoAppArgs& a) {
            return lay_thong_bao_app(ctx.app.settings, a.page, a.size);
          },
          State::None),
      command<ReportFrontendCrashArgs>(
          "report_frontend_crash",
          [](CommandContext& ctx, const ReportFrontendCrashArgs& a) -> Result<std::nullptr_t> {
            // Only failure matters to the caller: an error is passed on, and a success value is
            // dropped in favour of null.
            auto written = report_frontend_crash(*ctx.state, a.source, a.message, a.stack);
            if (!written) return written.err();
            return nullptr;
          }),
  };
}

}  // namespace sokara::app_meta
