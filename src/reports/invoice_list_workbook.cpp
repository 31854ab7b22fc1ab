#include "reports/invoice_list_workbook.h"

#include <fmt/format.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <iterator>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "core/dates.h"
#include "core/thread.h"
#include "reports/report_styles.h"

namespace sokara::reports {

namespace {

using workbook::Sheet;
using workbook::StyleId;

struct Column {
  const char* key_suffix;
  const char* title;
  double width;
};

constexpr Column kColumns[] = {
    {"_STT", "STT", 5},
    {"_LOAI_HD", "Loại hóa đơn", 12},
    {"_KY_HIEU", "Ký hiệu mẫu", 14},
    {"_KY_HIEU_HD", "Ký hiệu HĐ", 12},
    {"_SO_HD", "Số hóa đơn", 12},
    {"_NGAY_HD", "Ngày hóa đơn", 13},
    {"_MA_CQT", "Mã CQT", 16},
    {"_MST_NB", "MST người bán", 14},
    {"_TEN_NB", "Tên người bán", 30},
    {"_DIA_CHI_NB", "Địa chỉ NB", 30},
    {"_MST_NM", "MST người mua", 14},
    {"_TEN_NM", "Tên người mua", 30},
    {"_DIA_CHI_NM", "Địa chỉ NM", 30},
    {"_TIEN_TRUOC_THUE", "Tiền trước thuế", 18},
    {"_THUE_SUAT", "Thuế suất", 10},
    {"_TIEN_THUE", "Tiền thuế GTGT", 18},
    {"_TONG_TIEN", "Tổng tiền TT", 18},
    {"_DONG_TIEN", "Đồng tiền", 10},
    {"_TY_GIA", "Tỷ giá", 12},
    {"_HINH_THUC_TT", "Hình thức TT", 12},
    {"_TRANG_THAI", "Trạng thái", 14},
    {"_MA_HD_GOC", "Mã HĐ gốc", 16},
    {"_FILE_PDF", "File PDF", 40},
    {"_FILE_XML", "File XML", 40},
};
constexpr std::uint32_t kColumnCount = sizeof kColumns / sizeof kColumns[0];

// The data cells of one invoice, columns A to X.
Status write_invoice_row(Sheet& sheet, std::uint32_t row, std::uint64_t number, const invoices::HoaDon& h,
                         StyleId money, StyleId day) {
  auto text = [&](std::uint32_t col, const std::string& value) { return sheet.text(row, col, value); };
  auto optional_text = [&](std::uint32_t col, const std::optional<std::string>& value) {
    return value ? sheet.text(row, col, *value) : Status();
  };
  Status s = sheet.number(row, 0, static_cast<double>(number));
  if (s) s = text(1, h.loai_hd);
  if (s) s = text(2, h.ky_hieu_mau);
  if (s) s = text(3, h.ky_hieu_hd);
  if (s) s = text(4, h.so_hd);
  if (s && h.ngay_hd) {
    const auto date = parse_date(*h.ngay_hd, DateForm::YearMonthDay);
    s = date ? sheet.date(row, 5, *date, day)
             : Status(Err::invalid_input(fmt::format("Ô {} của sheet {}: ngày hóa đơn không hợp lệ: {}",
                                                     workbook::cell_ref(row, 5), sheet.name(), *h.ngay_hd)));
  }
  if (s) s = optional_text(6, h.ma_cqt);
  if (s) s = text(7, h.mst_nguoi_ban);
  if (s) s = text(8, h.ten_nguoi_ban);
  if (s) s = optional_text(9, h.dia_chi_nguoi_ban);
  if (s) s = optional_text(10, h.mst_nguoi_mua);
  if (s) s = optional_text(11, h.ten_nguoi_mua);
  if (s) s = optional_text(12, h.dia_chi_nguoi_mua);
  if (s) s = sheet.number(row, 13, h.tien_truoc_thue, money);
  if (s) s = text(14, h.thue_suat);
  if (s) s = sheet.number(row, 15, h.tien_thue, money);
  if (s) s = sheet.number(row, 16, h.tong_tien, money);
  if (s) s = text(17, h.dong_tien);
  if (s) s = sheet.number(row, 18, h.ty_gia.value_or(0));
  if (s) s = optional_text(19, h.hinh_thuc_tt);
  if (s) s = text(20, h.trang_thai);
  if (s) s = optional_text(21, h.ma_hd_goc);
  if (s) s = optional_text(22, h.file_pdf);
  if (s) s = optional_text(23, h.file_xml);
  return s;
}

// Invoices of one direction (an index into the list of directions), read and not yet written.
struct InvoiceBatch {
  std::size_t direction = 0;
  std::vector<invoices::HoaDon> rows;
};

// The batches between the thread that reads the invoices and the one that writes them. The reader waits while
// kMaxBatches are queued, so the memory held stays the same whatever the length of the list.
class BatchQueue {
 public:
  static constexpr std::size_t kBatchRows = 256;
  static constexpr std::size_t kMaxBatches = 8;

  // Queues a batch; false, with nothing queued, once the writer has stopped.
  bool push(InvoiceBatch batch) {
    std::unique_lock lock(mu_);
    room_.wait(lock, [&] { return queue_.size() < kMaxBatches || stopped_; });
    if (stopped_) return false;
    queue_.push_back(std::move(batch));
    ready_.notify_one();
    return true;
  }
  // The next batch, waiting for it; nothing once the reader has finished and every batch was taken.
  std::optional<InvoiceBatch> pop() {
    std::unique_lock lock(mu_);
    ready_.wait(lock, [&] { return !queue_.empty() || finished_; });
    if (queue_.empty()) return std::nullopt;
    InvoiceBatch batch = std::move(queue_.front());
    queue_.pop_front();
    room_.notify_one();
    return batch;
  }
  // The reader has queued its last batch.
  void finish() {
    std::lock_guard lock(mu_);
    finished_ = true;
    ready_.notify_all();
  }
  // The writer takes no more batches: a waiting or later push fails.
  void stop() {
    std::lock_guard lock(mu_);
    stopped_ = true;
    room_.notify_all();
  }

 private:
  std::mutex mu_;
  std::condition_variable ready_, room_;
  std::deque<InvoiceBatch> queue_;
  bool finished_ = false;
  bool stopped_ = false;
};

}  // namespace

InvoiceListSheet::InvoiceListSheet(workbook::Workbook& book, std::string sheet_name, std::string_view chieu)
    : book_(book), name_(std::move(sheet_name)), prefix_(chieu == "ban_ra" ? "HDR" : "HDM") {}

Status InvoiceListSheet::add(const invoices::HoaDon& hoa_don) {
  if (!sheet_) {
    auto added = book_.add_sheet(name_);
    if (!added) return added.err();
    sheet_ = *added;
    const StyleId header = book_.add_style(header_style());
    money_ = book_.add_style(workbook::Style().with_number_format("#,##0").with_align(workbook::HAlign::Right));
    day_ = book_.add_style(workbook::Style().with_number_format("dd/mm/yyyy"));
    for (std::uint32_t col = 0; col < kColumnCount; ++col) {
      if (Status s = sheet_->column_width(col, kColumns[col].width); !s) return s;
      if (Status s = sheet_->text(0, col, prefix_ + kColumns[col].key_suffix, header); !s) return s;
    }
    if (Status s = sheet_->row_height(0, 18); !s) return s;
    for (std::uint32_t col = 0; col < kColumnCount; ++col) {
      if (Status s = sheet_->text(1, col, kColumns[col].title, header); !s) return s;
    }
    if (Status s = sheet_->row_height(1, 18); !s) return s;
  }
  // Beyond the last row of a sheet the layer refuses the cell; the row number saturates so it can say which.
  const std::uint64_t row = count_ + 2;
  ++count_;
  return write_invoice_row(*sheet_, row < workbook::kMaxRows ? static_cast<std::uint32_t>(row) : workbook::kMaxRows,
                           count_, hoa_don, money_, day_);
}

Status InvoiceListSheet::finish() { return sheet_ ? sheet_->freeze_panes(2, 0) : Status(); }

namespace {

struct Direction {
  const char* chieu;
  const char* sheet;
};
constexpr Direction kDirections[] = {{"ban_ra", "HOA_DON_BAN_RA"}, {"mua_vao", "HOA_DON_MUA_VAO"}};

// Each sheet is filled at the same time as the other, so each deflates its rows on a few threads of its own.
constexpr unsigned kDeflateThreadsPerSheet = 4;

// The invoices of one direction on their way from the thread that reads them to the one that writes its sheet.
struct DirectionPipe {
  BatchQueue queue;
  Status read;
  std::exception_ptr read_threw;
  bool stopped_by_writing = false;  // the reading ended because the writing stopped, not by a failure of its own
  std::thread reader;
};

}  // namespace

Status build_invoice_list_workbook(const InvoiceSource& source, const std::filesystem::path& path) {
  auto book = workbook::Workbook::create(
      path, workbook::WorkbookOptions{
                .constant_memory = true, .stream_rows = true, .sheet_deflate_threads = kDeflateThreadsPerSheet});
  if (!book) return book.err();
  constexpr std::size_t kCount = std::size(kDirections);
  // Reading the invoices and writing their rows take about as long as each other, and the two directions are
  // independent: each direction is read on a thread of its own while its sheet is written, both at the same time.
  std::array<DirectionPipe, kCount> pipes;
  for (std::size_t d = 0; d < kCount; ++d) {
    DirectionPipe& pipe = pipes[d];
    pipe.reader = start_thread("sokara-list-read", [&source, &pipe, d] {
      try {
        const auto empty_batch = [d] {
          InvoiceBatch batch{d, {}};
          batch.rows.reserve(BatchQueue::kBatchRows);
          return batch;
        };
        InvoiceBatch batch = empty_batch();
        pipe.read = source(kDirections[d].chieu, [&](invoices::HoaDon&& h) -> Status {
          batch.rows.push_back(std::move(h));
          if (batch.rows.size() < BatchQueue::kBatchRows) return {};
          if (!pipe.queue.push(std::exchange(batch, empty_batch()))) {
            pipe.stopped_by_writing = true;
            return Err::cancelled("Đã dừng đọc hóa đơn");
          }
          return {};
        });
        if (pipe.read && !batch.rows.empty()) pipe.queue.push(std::move(batch));
      } catch (...) {
        pipe.read_threw = std::current_exception();
      }
      pipe.queue.finish();
    });
  }
  // Whatever happens here, the readers are told to stop and are waited for before this returns or throws.
  struct StopReaders {
    std::array<DirectionPipe, kCount>& pipes;
    ~StopReaders() {
      for (DirectionPipe& pipe : pipes) pipe.queue.stop();
      for (DirectionPipe& pipe : pipes) pipe.reader.join();
    }
  };
  std::array<Status, kCount> written;
  {
    StopReaders stop_readers{pipes};
    // The sheets come in the directions' order, each only when its direction has an invoice: the first batch of
    // each says so, and its first invoice adds the sheet.
    std::vector<InvoiceListSheet> sheets;
    for (const Direction& d : kDirections) sheets.emplace_back(*book, d.sheet, d.chieu);
    std::array<std::optional<InvoiceBatch>, kCount> first;
    std::atomic<bool> failed = false;
    // A failure on either side of either direction stops every reading and writing at its next batch. A reader
    // that has finished is seen through its queue, so its outcome can be read here once its queue runs dry.
    const auto stop_all = [&] {
      failed = true;
      for (DirectionPipe& pipe : pipes) pipe.queue.stop();
    };
    const auto reading_failed = [&](std::size_t d) { return !pipes[d].read || pipes[d].read_threw; };
    for (std::size_t d = 0; d < kCount && !failed; ++d) {
      first[d] = pipes[d].queue.pop();
      if (first[d]) written[d] = sheets[d].add(first[d]->rows.front());
      if (!written[d] || (!first[d] && reading_failed(d))) stop_all();
    }
    std::vector<std::function<Status()>> jobs;
    for (std::size_t d = 0; d < kCount && !failed; ++d) {
      if (!first[d]) continue;
      jobs.push_back([&, d]() -> Status {
        struct StopOnThrow {
          const std::function<void()> stop;
          ~StopOnThrow() {
            if (std::uncaught_exceptions() > 0) stop();
          }
        } stop_on_throw{stop_all};
        Status& s = written[d];
        for (std::size_t i = 1; i < first[d]->rows.size() && s; ++i) s = sheets[d].add(first[d]->rows[i]);
        while (s && !failed) {
          auto batch = pipes[d].queue.pop();
          if (!batch) {
            if (reading_failed(d)) stop_all();
            break;
          }
          for (const invoices::HoaDon& h : batch->rows) {
            if (s = sheets[d].add(h); !s) break;
          }
        }
        if (s) s = sheets[d].finish();
        if (!s) stop_all();
        return {};
      });
    }
    (void)workbook::fill_sheets_concurrently(jobs);
  }
  for (DirectionPipe& pipe : pipes) {
    if (pipe.read_threw) std::rethrow_exception(pipe.read_threw);
  }
  // The first failure in the directions' order, its writing's before its reading's; a reading stopped because a
  // writing failed is that writing's failure.
  for (std::size_t d = 0; d < kCount; ++d) {
    if (!written[d]) return written[d];
    if (!pipes[d].read && !pipes[d].stopped_by_writing) return pipes[d].read;
  }
  if (auto saved = book->save(); !saved) return saved.err();
  return {};
}

Status build_invoice_list_workbook(const std::vector<invoices::HoaDon>& hoa_don, const std::filesystem::path& path) {
  return build_invoice_list_workbook(
      [&](std::string_view chieu, const InvoiceVisitor& visit) -> Status {
        for (const invoices::HoaDon& h : hoa_don) {
          if (h.chieu != chieu) continue;
          if (Status s = visit(invoices::HoaDon(h)); !s) return s;
        }
        return {};
      },
      path);
}

}  // namespace sokara::reports
