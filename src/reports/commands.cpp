/*
 * Declares the report commands and binds each to the function that does its work. An argument
 * struct pairs its keys with its members in fields(), and command<> joins that struct to a command
 * name and a lambda. When called, the lambda takes the database and its other surroundings from
 * the CommandContext, passes them on with the arguments and returns the result unchanged.
 */
#include "reports/commands.h"

#include <string>
#include <tuple>

#include "core/app_handle.h"
#include "core/clock.h"
#include "db/app_state.h"
#include "dispatch/declare.h"
#include "invoices/records.h"
#include "reports/export_commands.h"
#include "reports/invoice_statistics.h"

namespace sokara::reports {

using records::field;

namespace {

// Arguments of the commands; the keys are the front end's top-level camelCase keys.

struct ExportExcelArgs {
  invoices::TimKiemHoaDon params;
  std::string duongDanLuu;
  static auto fields() {
    return std::make_tuple(field("params", &ExportExcelArgs::params),
                           field("duongDanLuu", &ExportExcelArgs::duongDanLuu));
  }
};

struct ExportExcelTemplateArgs {
  invoices::TimKiemHoaDon params;
  std::string duongDanThuMuc;
  static auto fields() {
    return std::make_tuple(field("params", &ExportExcelTemplateArgs::params),
                           field("duongDanThuMuc", &ExportExcelTemplateArgs::duongDanThuMuc));
  }
};

struct ThongKeArgs {
  std::string mst;
  int32_t nam = 0;
  static auto fields() {
    // The type is given explicitly for mst so that the tax code rules apply to it, which a plain
    // string member would not ask for.
    return std::make_tuple(field("mst", &ThongKeArgs::mst, records::tax_code()), field("nam", &ThongKeArgs::nam));
  }
};

}  // namespace

std::vector<CommandEntry> commands() {
  return {
      command<ExportExcelArgs>("export_excel",
                               [](CommandContext& ctx, const ExportExcelArgs& a) {
                                 // The save choices are lent as a plain pointer for this call;
                                 // they decide which existing workbook export_excel may replace.
                                 return export_excel(*ctx.state->db, a.params, a.duongDanLuu,
                                                     ctx.app.save_choices.get());
                               }),
      command<ExportExcelTemplateArgs>("export_excel_template",
                                       [](CommandContext& ctx, const ExportExcelTemplateArgs& a) {
                                         const SystemClock clock;
                                         // env holds the clock by reference, so the clock is
                                         // declared first and outlives it.
                                         const TemplateExportEnv env(clock, &ctx.app.runtime);
                                         return export_excel_template(*ctx.state->db, a.params, a.duongDanThuMuc, env);
                                       }),
      command<ThongKeArgs>(
          "thong_ke", [](CommandContext& ctx, const ThongKeArgs& a) { return thong_ke(*ctx.state->db, a.mst, a.nam); }),
  };
}

}  // namespace sokara::reports
