#include "reports/export_commands.h"

#include <fmt/format.h>
#include <malloc.h>

#include <atomic>
#include <filesystem>
#include <system_error>

#include "books/company_name.h"
#include "core/fs.h"
#include "invoices/reads.h"
#include "reports/date_range.h"
#include "reports/invoice_list_workbook.h"
#include "reports/template_workbook.h"

namespace sokara::reports {

namespace {

// Retries after the first attempt while the target is held open: the suffixes _1 to _4.
constexpr int kRetries = 4;

std::string file_stamp(const Clock& clock) {
  const std::tm t = local_tm(clock.now());
  return fmt::format("{:04}{:02}{:02}_{:02}{:02}{:02}", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min,
                     t.tm_sec);
}

}  // namespace

Result<records::ApiReply<std::string>> export_excel(db::Pool& pool, const invoices::TimKiemHoaDon& params,
                                                    const std::string& duong_dan_luu, const ChosenPaths* choices) {
  if (auto problem = check_export_date_range(params.tu_ngay, params.den_ngay)) {
    return records::ApiReply<std::string>::failure(Err::invalid_input(*problem));
  }
  auto target = check_save_target(duong_dan_luu, SaveRule{choices, kWorkbookSignature});
  if (!target) return records::ApiReply<std::string>::failure(target.err());
  const std::string path = target->path.string();
  // The invoices of each direction are read while its sheet is written: the same rows in the same order as one
  // list of both directions, without holding it whole.
  std::atomic<std::uint64_t> count = 0;  // both directions are read at once
  const auto source = [&](std::string_view chieu, const InvoiceVisitor& visit) -> Status {
    if (params.loai != "ca_hai" && params.loai != chieu) return {};
    invoices::TimKiemHoaDon one = params;
    one.loai = std::string(chieu);
    return invoices::for_each_hoa_don(pool, one, [&](invoices::HoaDon&& h) {
      ++count;
      return visit(std::move(h));
    });
  };
  if (Status s = build_invoice_list_workbook(source, path); !s) return s.err();
  return records::api_ok_record(path, fmt::format("Đã xuất {} hóa đơn ra Excel", count.load()));
}

namespace {

Result<records::ApiReply<invoices::KetQuaXuatExcelMau>> export_template_workbook(db::Pool& pool,
                                                                                 const invoices::TimKiemHoaDon& params,
                                                                                 const std::string& duong_dan_thu_muc,
                                                                                 const TemplateExportEnv& env) {
  using Reply = records::ApiReply<invoices::KetQuaXuatExcelMau>;
  if (auto problem = check_export_date_range(params.tu_ngay, params.den_ngay))
    return Reply::failure(Err::invalid_input(*problem));
  TemplateDirection direction;
  std::string kind;
  if (params.loai == "ban_ra") {
    direction = TemplateDirection::Sales;
    kind = "hoa_don_ban_ra_template";
  } else if (params.loai == "mua_vao") {
    direction = TemplateDirection::Purchases;
    kind = "hoa_don_mua_vao_template";
  } else {
    return Reply::failure(Err::invalid_input("Loại export không hỗ trợ: " + params.loai));
  }

  auto read = read_template_invoices(pool, params);
  if (!read) return read.err();
  if (read->rows.empty()) return Reply::failure(Err::not_found(kNoInvoicesToExport));

  auto checked = env.runtime ? run_blocking(*env.runtime, [&] { return make_save_folder(duong_dan_thu_muc); })
                             : make_save_folder(duong_dan_thu_muc);
  if (!checked) return Reply::failure(checked.err());
  const std::filesystem::path& folder = *checked;
  const std::string stamp = file_stamp(env.clock);

  auto company = books::active_company_name(pool, params.mst);
  if (!company) return company.err();
  std::string ten_cty;
  if (*company) {
    ten_cty = **company;
  } else {
    const TemplateInvoice& first = read->rows.front();
    ten_cty =
        direction == TemplateDirection::Purchases && first.ten_nguoi_mua ? *first.ten_nguoi_mua : first.ten_nguoi_ban;
  }
  const TemplateHeader header{params.mst, ten_cty, params.tu_ngay, params.den_ngay};

  Err last = Err::failed("");
  for (int attempt = 0; attempt <= kRetries; ++attempt) {
    const std::string name =
        attempt == 0 ? fmt::format("{}_{}_{}_{}.xlsx", kind, params.tu_ngay, params.den_ngay, stamp)
                     : fmt::format("{}_{}_{}_{}_{}.xlsx", kind, params.tu_ngay, params.den_ngay, stamp, attempt);
    const std::string path = (folder / name).string();
    // The folder was chosen, not the file: a file already under the name is the user's and stays.
    auto built = build_template_workbook(direction, *read, path, header,
                                         [&](workbook::Workbook& book) { return env.save(book, false); });
    if (built) return records::api_ok_record(*built, "Đã xuất Excel theo mẫu");
    last = std::move(built).err();
    // A held file or a taken name moves on to the next name; any other failure ends the export.
    if (last.kind != ErrorKind::Locked && last.kind != ErrorKind::AlreadyExists) return last;
  }
  if (last.kind == ErrorKind::Locked) {
    return Err::locked(fmt::format(
        "Không ghi được file Excel vì file đang bị khóa. Hãy đóng file Excel đang mở rồi thử lại. Chi tiết: {}",
        last.text));
  }
  return Err::failed(last.text);
}

}  // namespace

Result<records::ApiReply<invoices::KetQuaXuatExcelMau>> export_excel_template(db::Pool& pool,
                                                                              const invoices::TimKiemHoaDon& params,
                                                                              const std::string& duong_dan_thu_muc,
                                                                              const TemplateExportEnv& env) {
  auto reply = export_template_workbook(pool, params, duong_dan_thu_muc, env);
  // The export's invoices and lines, read on threads of their own, are freed by now into those threads' arenas,
  // which would keep them resident for the process: given back, so that one export does not leave the program tens
  // of MiB larger for the next.
  ::malloc_trim(0);
  return reply;
}

}  // namespace sokara::reports
