// The report workbooks at the sizes the targets name, over a database of generated invoices (gen_invoices):
//
//   reports_bench list --db PATH --out FILE.xlsx [--mst MST]   export_excel of every invoice of the first company
//                                                               dated 2024-01-01..2024-04-03 (both directions)
//   reports_bench csv  --db PATH --out FILE.csv  [--mst MST]   the same rows and 24 columns as a CSV file, for
//                                                               LibreOffice to convert beside it
//
// Each run prints the rows, the time of the read and of the workbook, and the process's peak memory. For the
// figures of the targets run it under farm-bench, e.g.
//   gen_invoices --db /tmp/r.db --invoices 100000 --from 2024-01-01 --to 2024-04-03
//   reports_bench csv --db /tmp/r.db --out /tmp/list.csv
//   farm-bench -n 5 --vs "soffice -env:UserInstallation=file:///tmp/lo-bench --headless --convert-to xlsx --outdir
//     /tmp/lo /tmp/list.csv" -- build/bench/reports_bench list --db /tmp/r.db --out /tmp/list.xlsx
//     (the --vs command on one line)
#include <fmt/format.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "bench_timing.h"
#include "db/pool.h"
#include "db/rows.h"
#include "invoices/reads.h"
#include "reports/export_commands.h"

namespace {

using sokara::bench::thread_cpu_ms;
using sokara::bench::timed;

constexpr const char* kFrom = "2024-01-01";
constexpr const char* kTo = "2024-04-03";

int usage() {
  std::fprintf(stderr, "cách dùng: reports_bench list|csv --db ĐƯỜNG_DẪN --out TỆP [--mst MST]\n");
  return 2;
}

double peak_mib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024;
}

struct FirstCompany {
  std::string mst_cty;
  static constexpr const char* kRecordName = "FirstCompany";
  static auto fields() { return std::make_tuple(sokara::records::field("mst_cty", &FirstCompany::mst_cty)); }
};

std::string csv_field(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

std::string number_text(double value) { return fmt::format("{}", value); }

// The 24 values of an invoice-list row, as the workbook shows them.
std::string csv_row(std::size_t n, const sokara::invoices::HoaDon& h) {
  const std::string fields[] = {std::to_string(n),
                                h.loai_hd,
                                h.ky_hieu_mau,
                                h.ky_hieu_hd,
                                h.so_hd,
                                h.ngay_hd.value_or(""),
                                h.ma_cqt.value_or(""),
                                h.mst_nguoi_ban,
                                h.ten_nguoi_ban,
                                h.dia_chi_nguoi_ban.value_or(""),
                                h.mst_nguoi_mua.value_or(""),
                                h.ten_nguoi_mua.value_or(""),
                                h.dia_chi_nguoi_mua.value_or(""),
                                number_text(h.tien_truoc_thue),
                                h.thue_suat,
                                number_text(h.tien_thue),
                                number_text(h.tong_tien),
                                h.dong_tien,
                                number_text(h.ty_gia.value_or(0)),
                                h.hinh_thuc_tt.value_or(""),
                                h.trang_thai,
                                h.ma_hd_goc.value_or(""),
                                h.file_pdf.value_or(""),
                                h.file_xml.value_or("")};
  std::string line;
  for (const std::string& f : fields) line += (line.empty() ? "" : ",") + csv_field(f);
  return line + "\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  const std::string mode = argv[1];
  std::string db_path, out, mst;
  for (int i = 2; i + 1 < argc; i += 2) {
    const std::string key = argv[i];
    if (key == "--db") {
      db_path = argv[i + 1];
    } else if (key == "--out") {
      out = argv[i + 1];
    } else if (key == "--mst") {
      mst = argv[i + 1];
    } else {
      return usage();
    }
  }
  if (db_path.empty() || out.empty() || (mode != "list" && mode != "csv")) return usage();
  auto pool = sokara::db::Pool::open(db_path);
  if (!pool) {
    std::fprintf(stderr, "%s\n", pool.error().c_str());
    return 1;
  }
  if (mst.empty()) {
    auto conn = (*pool)->acquire();
    auto first = sokara::db::query_one<FirstCompany>(**conn, "SELECT mst_cty FROM hoa_don ORDER BY id LIMIT 1");
    if (!first || !*first) {
      std::fprintf(stderr, "không có hóa đơn trong %s\n", db_path.c_str());
      return 1;
    }
    mst = (*first)->mst_cty;
  }
  const sokara::invoices::TimKiemHoaDon params{mst, kFrom, kTo, "ca_hai", std::nullopt};

  if (mode == "csv") {
    auto rows = sokara::invoices::lay_danh_sach_hoa_don(**pool, params);
    if (!rows) return std::fprintf(stderr, "%s\n", rows.error().c_str()), 1;
    std::ofstream file(out, std::ios::binary);
    std::size_t n = 0;
    for (const auto& h : *rows) file << csv_row(++n, h);
    std::printf("csv: %zu dòng -> %s\n", n, out.c_str());
    return file ? 0 : 1;
  }

  std::string message;
  const double cpu_started = thread_cpu_ms();
  const double export_ms = timed([&] {
    auto reply = sokara::reports::export_excel(**pool, params, out);
    message = !reply ? reply.error() : reply->message.value_or(reply->error.value_or(""));
  });
  std::printf("list: export_excel (đọc + ghi) %.0f ms, CPU %.0f ms; bộ nhớ đỉnh %.1f MiB; %s\n", export_ms,
              thread_cpu_ms() - cpu_started, peak_mib(), message.c_str());
  return 0;
}
