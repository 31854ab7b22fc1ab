// The two export commands: `export_excel` writes the invoice-list workbook to a file the user chose;
// `export_excel_template` writes the template workbook of one direction into a folder the user chose, under a name
// made of the kind, the range and the time, and writes it again under a new name while the target is held open by
// another program.
#pragma once

#include <functional>
#include <string>

#include "core/clock.h"
#include "core/result.h"
#include "core/save_target.h"
#include "core/task_pool.h"
#include "db/pool.h"
#include "invoices/records.h"
#include "records/api_response.h"
#include "workbook/workbook.h"

namespace sokara::reports {

inline constexpr const char* kNoInvoicesToExport = "Không có dữ liệu hóa đơn để xuất";

// After the date range (check_export_date_range) and the target (check_save_target of core/save_target.h: an
// existing workbook is replaced only when it is one of `choices`, the paths of this run's save dialog): the list
// of invoices of `params` ("ca_hai": both directions) written by build_invoice_list_workbook there (its folder is
// never created). Answers the path written with "Đã xuất {n} hóa đơn ra Excel"; a bad range or target is the
// failure envelope, with nothing written; a database or workbook failure rejects the call with its text, and the
// file that stood at the path is kept.
Result<records::ApiReply<std::string>> export_excel(db::Pool& pool, const invoices::TimKiemHoaDon& params,
                                                    const std::string& duong_dan_luu, const ChosenPaths* choices);

// What export_excel_template needs of its surroundings.
struct TemplateExportEnv {
  explicit TemplateExportEnv(const Clock& clock, Runtime* runtime = nullptr) : clock(clock), runtime(runtime) {}

  const Clock& clock;  // the time in the file name
  Runtime* runtime;    // its blocking pool creates the target folder; none: the calling thread
  // Saves a finished workbook; `replace` is always false: no attempt takes the name of an existing file.
  std::function<Status(workbook::Workbook&, bool replace)> save = [](workbook::Workbook& book, bool replace) {
    return book.save(replace);
  };
};

// After the date range and the kind ("ban_ra": hoa_don_ban_ra_template, "mua_vao": hoa_don_mua_vao_template, any
// other value the failure envelope "Loại export không hỗ trợ: {loai}"), the invoices of the range (none: the failure
// envelope kNoInvoicesToExport) go into "{kind}_{tu_ngay}_{den_ngay}_{YYYYMMDD_HHMMSS}.xlsx" in `duong_dan_thu_muc`,
// a folder made with every missing parent when it is not there (make_save_folder; a path given in part, or with
// something in the way that is not a folder, is the failure envelope). While the name is taken or the target is held
// open by another program the workbook is built again under the suffixes _1 to _4 (names of existing files are passed
// over, never replaced); after the fifth attempt the call is rejected with "Không ghi được file Excel vì file đang bị
// khóa. ...". Answers the KetQuaXuatExcelMau with "Đã xuất Excel theo mẫu"; any other failure rejects the call with its
// text.
Result<records::ApiReply<invoices::KetQuaXuatExcelMau>> export_excel_template(db::Pool& pool,
                                                                              const invoices::TimKiemHoaDon& params,
                                                                              const std::string& duong_dan_thu_muc,
                                                                              const TemplateExportEnv& env);

}  // namespace sokara::reports
