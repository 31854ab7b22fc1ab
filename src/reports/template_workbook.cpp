#include "reports/template_workbook.h"

#include <fmt/format.h>

#include <iterator>
#include <utility>

#include "books/left_out.h"
#include "core/thread.h"
#include "core/utf8.h"
#include "invoices/with_detail.h"
#include "reports/sheet_bangke.h"
#include "reports/sheet_br.h"
#include "reports/sheet_pl142.h"
#include "reports/sheet_smart.h"
#include "reports/sheet_vat.h"
#include "reports/sheet_vat_sections.h"
#include "reports/template_lines.h"

namespace sokara::reports {

namespace {

using Lines = std::vector<TemplateItemLine>;
using Notes = std::vector<std::string>;

// The sheets stream their rows, each deflated as it is written; every sheet is filled at the same time as the others,
// so each has two threads of its own to deflate with, and small pieces.
constexpr unsigned kDeflateThreadsPerSheet = 2;
constexpr std::size_t kDeflatePieceBytes = std::size_t{256} << 10;

// One sheet of the template workbook: its name, and its writer, which fills the new sheet and appends its notes.
struct SheetWriter {
  std::string name;
  std::function<Status(workbook::Workbook&, workbook::Sheet&, const Lines&, Notes&)> write;
};

// The sheets of a direction, in their order in the workbook.
std::vector<SheetWriter> sheet_writers(TemplateDirection direction, const TemplateHeader& header) {
  const auto pl142 = [direction](workbook::Workbook& book, workbook::Sheet& sheet, const Lines& lines, Notes& notes) {
    return write_sheet_pl142(book, sheet, direction, lines, notes);
  };
  const auto with_header = [&header](auto writer) {
    return [&header, writer](workbook::Workbook& book, workbook::Sheet& sheet, const Lines& lines, Notes& notes) {
      return writer(book, sheet, lines, header, notes);
    };
  };
  if (direction == TemplateDirection::Sales) {
    return {{"PL142", pl142},
            {"Vatra", with_header(write_sheet_vatra)},
            {"Vat", with_header(write_sheet_vat)},
            {"BR", write_sheet_br},
            {"Bangke", write_sheet_bangke},
            {"smartHD", write_sheet_smart_hd}};
  }
  return {{"PL142", pl142},
          {"Vatvao", with_header(write_sheet_vatvao)},
          {"Bangke", write_sheet_bangke_mua_vao},
          {"MV", write_sheet_mv},
          {"smartBN", write_sheet_smart_bn}};
}

}  // namespace

namespace {

// The lines of `rows_read`, whose invoices are moved, in order, to `place()` (a new place in the caller's rows each
// call) with their JSON dropped, as no sheet reads it again; the lines hold what it said. Counts in `missing` the
// invoices whose JSON is absent or blank.
template <class Place>
std::vector<TemplateItemLine> lines_of_page(std::vector<invoices::HoaDonKemChiTiet>& rows_read, std::uint64_t& missing,
                                            const Place& place) {
  std::vector<TemplateInvoice> batch;
  batch.reserve(rows_read.size());
  for (auto& row : rows_read) {
    if (!row.detail_json || trim_unicode_space(*row.detail_json).empty()) ++missing;
    batch.push_back(template_invoice(std::move(row)));
  }
  rows_read = {};
  std::vector<TemplateItemLine> batch_lines = invoice_lines_from_detail(batch);
  std::vector<TemplateInvoice*> placed;
  placed.reserve(batch.size());
  for (auto& row : batch) {
    row.detail_json.reset();
    TemplateInvoice& kept = place();
    kept = std::move(row);
    placed.push_back(&kept);
  }
  for (TemplateItemLine& line : batch_lines)
    line.invoice = placed[static_cast<std::size_t>(line.invoice - batch.data())];
  return batch_lines;
}

}  // namespace

void TemplateInvoices::add(std::vector<invoices::HoaDonKemChiTiet> rows_read) {
  std::vector<TemplateItemLine> batch_lines =
      lines_of_page(rows_read, missing_detail_count, [this]() -> TemplateInvoice& { return rows.emplace_back(); });
  lines.reserve(lines.size() + batch_lines.size());
  lines.insert(lines.end(), std::make_move_iterator(batch_lines.begin()), std::make_move_iterator(batch_lines.end()));
}

Result<TemplateInvoices> read_template_invoices(db::Pool& pool, const invoices::TimKiemHoaDon& filter) {
  // The invoices are read in a few ranges side by side, each range's lines read from its pages as they come, so the
  // reading of the store and of the goods-line JSON overlap; each page's JSON is dropped once its lines are read.
  constexpr std::size_t kReadParts = 4;
  TemplateInvoices read;
  std::vector<std::vector<TemplateItemLine>> part_lines;
  std::vector<std::uint64_t> part_missing;
  Status s;
  const auto read_invoices = [&] {
    s = invoices::for_each_detail_page_in_parts(
        pool, filter, invoices::kDetailPageRows, kReadParts,
        [&](std::size_t count) -> Status {
          // Every invoice has its place before any is read, so the places never move while the ranges fill them.
          read.rows.clear();
          read.rows.resize(count);
          part_lines.assign(kReadParts, {});
          part_missing.assign(kReadParts, 0);
          return {};
        },
        [&](std::size_t part, std::size_t first, std::vector<invoices::HoaDonKemChiTiet>& page) -> Status {
          std::size_t next = first;
          std::vector<TemplateItemLine> page_lines =
              lines_of_page(page, part_missing[part], [&]() -> TemplateInvoice& { return read.rows[next++]; });
          std::vector<TemplateItemLine>& lines = part_lines[part];
          lines.insert(lines.end(), std::make_move_iterator(page_lines.begin()),
                       std::make_move_iterator(page_lines.end()));
          return {};
        });
  };
  // The invoices of the window that do not count are counted beside the reading, through a connection of their own.
  const std::optional<std::string> chieu =
      filter.loai == "ca_hai" ? std::nullopt : std::optional<std::string>(filter.loai);
  Result<invoices::LeftOut> left_out = invoices::LeftOut{};
  run_in_pieces("sokara-left-out", 2, 2, [&](std::size_t piece, std::size_t, std::size_t) {
    if (piece == 0) {
      read_invoices();
    } else {
      left_out = books::count_left_out(pool, filter.mst,
                                       invoices::InvoiceScope::window(chieu, filter.tu_ngay, filter.den_ngay));
    }
  });
  if (!s) return s.err();
  std::size_t total = 0;
  for (const auto& lines : part_lines) total += lines.size();
  read.lines.reserve(total);
  for (std::size_t part = 0; part < part_lines.size(); ++part) {
    read.lines.insert(read.lines.end(), std::make_move_iterator(part_lines[part].begin()),
                      std::make_move_iterator(part_lines[part].end()));
    part_lines[part] = {};
    read.missing_detail_count += part_missing[part];
  }
  if (!left_out) return left_out.err();
  read.left_out = *left_out;
  return read;
}

Result<invoices::KetQuaXuatExcelMau> build_template_workbook(TemplateDirection direction,
                                                             const TemplateInvoices& invoices, const std::string& path,
                                                             const TemplateHeader& header, const SaveWorkbook& save) {
  invoices::KetQuaXuatExcelMau result;
  result.file_path = path;
  result.invoice_count = invoices.rows.size();
  result.missing_detail_count = invoices.missing_detail_count;
  if (invoices.left_out.total() > 0) result.warnings.push_back(invoices::left_out_text(invoices.left_out));
  if (result.missing_detail_count > 0) {
    result.warnings.push_back(fmt::format("Còn {} hóa đơn chưa có detail_json; dòng hàng lấy theo tổng HĐ (fallback).",
                                          result.missing_detail_count));
  }
  const Lines& lines = invoices.lines;
  result.line_count = lines.size();
  auto book =
      workbook::Workbook::create(path, workbook::WorkbookOptions{.constant_memory = true,
                                                                 .stream_rows = true,
                                                                 .sheet_deflate_threads = kDeflateThreadsPerSheet,
                                                                 .sheet_deflate_piece_bytes = kDeflatePieceBytes});
  if (!book) return book.err();
  // The sheets are added in their order, then filled at the same time; each keeps its notes apart until all are
  // done, so the notes come out in the order of the sheets.
  const std::vector<SheetWriter> writers = sheet_writers(direction, header);
  std::vector<Notes> notes(writers.size());
  std::vector<std::function<Status()>> jobs;
  for (std::size_t i = 0; i < writers.size(); ++i) {
    auto sheet = book->add_sheet(writers[i].name);
    if (!sheet) return sheet.err();
    jobs.push_back([&, i, sheet = *sheet] { return writers[i].write(*book, *sheet, lines, notes[i]); });
  }
  if (Status s = workbook::fill_sheets_concurrently(jobs); !s) return s.err();
  for (Notes& sheet_notes : notes) {
    result.warnings.insert(result.warnings.end(), sheet_notes.begin(), sheet_notes.end());
  }
  result.sheet_count = book->sheet_count();
  if (Status saved = save(*book); !saved) return std::move(saved).err();
  return result;
}

}  // namespace sokara::reports
