// The report workbooks at the sizes the targets name, over a database of generated invoices (gen_invoices):
//
//   reports_bench list --db PATH --out FILE.xlsx [--mst MST] [--runs N] [--vs-db PATH]
//                                                               export_excel of every invoice of the first company
//                                                               dated 2024-01-01..2024-04-03 (both directions), N
//                                                               times (default 1); with --vs-db the same export of
//                                                               the other database in turn with each run, and the
//                                                               ratio of the medians (the target: a database ten
//                                                               times the other's size in at most ten times its time)
//   reports_bench list --db PATH --out FILE.xlsx --vs-libreoffice FOLDER [--runs N]
//                                                               the same export as a whole process (this program
//                                                               started again), in turn with LibreOffice converting
//                                                               the same rows and 24 columns written as a CSV file in
//                                                               FOLDER (its profile there too), after one untimed
//                                                               run of each; the median of the pairs' ratios (the
//                                                               target: LibreOffice's time at least 20 times ours)
//   reports_bench csv  --db PATH --out FILE.csv  [--mst MST]   the same rows and 24 columns as a CSV file, for
//                                                               LibreOffice to convert beside it
//
//   reports_bench vat  --db PATH --out FILE.xlsx [--mst MST] [--runs N]
//                                                               the four VAT sheets (PL142, Vatra, Vat, Vatvao) of
//                                                               every invoice of the company in the range, written
//                                                               N times (default 5) from lines built once
//   reports_bench template --db PATH --out FOLDER [--mst MST] [--runs N] [--only ban_ra|mua_vao] [--vs-db PATH]
//                          [--keep 1]
//                                                               export_excel_template of the sales invoices, then of
//                                                               the purchase invoices, of the company in the range
//                                                               (read, sheets, save), N times each (default 5), in
//                                                               one process; with --vs-db the same export of the
//                                                               other database in turn with each, and the ratios of
//                                                               the medians, by invoice too; then the parts of one
//                                                               export; with --keep 1 the workbooks stay in FOLDER,
//                                                               to compare two builds'
//
// Each run prints what it wrote, its first call and median, and the peak memory (VmHWM, reset before each export, so
// each figure is that export's own); the list also the bytes it wrote, its temporary files included. For the figures of
// the targets:
//   gen_invoices --db /tmp/r.db --invoices 100000 --from 2024-01-01 --to 2024-04-03
//   gen_invoices --db /tmp/r1m.db --invoices 1000000 --from 2024-01-01 --to 2024-04-03
//   reports_bench list --db /tmp/r1m.db --vs-db /tmp/r.db --out /tmp/list.xlsx --runs 3
//   reports_bench list --db /tmp/r.db --out /tmp/list.xlsx --vs-libreoffice /tmp/lo --runs 5
//   gen_invoices --db /tmp/v.db --invoices 10000 --lines 5 --from 2024-01-01 --to 2024-03-31
//   reports_bench vat --db /tmp/v.db --out /tmp/vat.xlsx
//   reports_bench template --db /tmp/v.db --out /tmp/template --runs 1
#include <fcntl.h>
#include <fmt/format.h>
#include <malloc.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bench_timing.h"
#include "core/clock.h"
#include "db/pool.h"
#include "db/rows.h"
#include "invoices/reads.h"
#include "invoices/with_detail.h"
#include "reports/export_commands.h"
#include "reports/sheet_pl142.h"
#include "reports/sheet_vat.h"
#include "reports/sheet_vat_sections.h"
#include "reports/template_lines.h"
#include "reports/template_workbook.h"

namespace {

using sokara::bench::process_cpu_ms;
using sokara::bench::timed;

constexpr const char* kFrom = "2024-01-01";
constexpr const char* kTo = "2024-04-03";

int usage() {
  std::fprintf(stderr,
               "cách dùng: reports_bench list|csv|vat|template --db ĐƯỜNG_DẪN --out TỆP [--mst MST] [--runs N] "
               "[--vs-db ĐƯỜNG_DẪN] [--only ban_ra|mua_vao] [--keep 1]\n");
  return 2;
}

// The process's peak resident memory since the last reset_peak() (VmHWM), in MiB.
double peak_mib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with("VmHWM:")) return std::atof(line.c_str() + 6) / 1024;
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024;
}

// Bytes this process has handed to write() so far (/proc/self/io): the export's file and every temporary file.
double written_mb() {
  std::ifstream io("/proc/self/io");
  std::string line;
  while (std::getline(io, line)) {
    if (line.starts_with("wchar:")) return std::atof(line.c_str() + 6) / 1e6;
  }
  return 0;
}

// Starts the peak over from the memory resident now, once the allocator has given back what the exports before freed.
void reset_peak() {
  malloc_trim(0);
  std::ofstream("/proc/self/clear_refs") << "5";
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

// The four VAT sheets of every invoice of `params`, `runs` times from lines built once.
int vat_sheets(sokara::db::Pool& pool, const sokara::invoices::TimKiemHoaDon& params, const std::string& out,
               int runs) {
  namespace reports = sokara::reports;
  namespace workbook = sokara::workbook;
  std::vector<reports::TemplateInvoice> invoices;
  const sokara::Status read = sokara::invoices::for_each_detail_page(
      pool, params, sokara::invoices::kDetailPageRows, [&](auto& page) -> sokara::Status {
        for (auto& row : page) invoices.push_back(reports::template_invoice(std::move(row)));
        return {};
      });
  if (!read) return std::fprintf(stderr, "%s\n", read.error().c_str()), 1;
  std::vector<reports::TemplateItemLine> lines;
  const double lines_ms = timed([&] { lines = reports::invoice_lines_from_detail(invoices); });
  const reports::TemplateHeader header{params.mst, "Công ty", params.tu_ngay, params.den_ngay};
  std::vector<double> wall, cpu;
  for (int run = 0; run < runs; ++run) {
    std::string failure;
    const double cpu_started = process_cpu_ms();
    wall.push_back(timed([&] {
      auto book = workbook::Workbook::create(out, workbook::WorkbookOptions{.constant_memory = true});
      if (!book) return void(failure = book.error());
      // As the template workbook does: the sheets added in order, then filled at the same time.
      std::vector<std::string> notes[4];
      using Writer = std::function<sokara::Status(workbook::Workbook&, workbook::Sheet&, std::vector<std::string>&)>;
      const std::pair<const char*, Writer> sheets[] = {
          {"PL142",
           [&](auto& b, auto& s, auto& n) {
             return reports::write_sheet_pl142(b, s, reports::TemplateDirection::Sales, lines, n);
           }},
          {"Vatra", [&](auto& b, auto& s, auto& n) { return reports::write_sheet_vatra(b, s, lines, header, n); }},
          {"Vat", [&](auto& b, auto& s, auto& n) { return reports::write_sheet_vat(b, s, lines, header, n); }},
          {"Vatvao", [&](auto& b, auto& s, auto& n) { return reports::write_sheet_vatvao(b, s, lines, header, n); }}};
      std::vector<std::function<sokara::Status()>> jobs;
      for (std::size_t i = 0; i < std::size(sheets); ++i) {
        auto sheet = book->add_sheet(sheets[i].first);
        if (!sheet) return void(failure = sheet.error());
        jobs.push_back([&, i, sheet = *sheet] { return sheets[i].second(*book, *sheet, notes[i]); });
      }
      if (auto s = workbook::fill_sheets_concurrently(jobs); !s) return void(failure = s.error());
      if (auto saved = book->save(); !saved) failure = saved.error();
    }));
    cpu.push_back(process_cpu_ms() - cpu_started);
    if (!failure.empty()) return std::fprintf(stderr, "%s\n", failure.c_str()), 1;
  }
  std::printf(
      "vat: %zu hóa đơn, %zu dòng hàng (dựng dòng %.0f ms); 4 sheet VAT: trung vị %.0f ms, CPU (mọi luồng) %.0f ms "
      "(%d lần); bộ nhớ đỉnh %.1f MiB\n",
      invoices.size(), lines.size(), lines_ms, sokara::bench::median(wall), sokara::bench::median(cpu), runs,
      peak_mib());
  return 0;
}

// The goals of a template export at 50,000 invoices of one direction.
constexpr double kTemplateGoalMs = 2500;
constexpr double kTemplateGoalMb = 150;

// The figures of one database's template exports of one direction.
struct TemplateRuns {
  std::vector<double> wall, cpu, peak, start;
  std::uint64_t invoices = 0;
  std::string summary;
};

// One export_excel_template of the invoices of `params` in `loai` into `folder`; false, the reason printed, when it
// fails. The peak is this export's own: reset before it, from the memory resident then (also noted).
bool template_once(sokara::db::Pool& pool, sokara::invoices::TimKiemHoaDon params, const std::string& loai,
                   const std::string& folder, bool keep, TemplateRuns& runs) {
  params.loai = loai;
  const sokara::SystemClock clock;
  const sokara::reports::TemplateExportEnv env(clock);
  reset_peak();
  runs.start.push_back(peak_mib());
  const double cpu_started = process_cpu_ms();
  std::string failure;
  runs.wall.push_back(timed([&] {
    auto reply = sokara::reports::export_excel_template(pool, params, folder, env);
    if (!reply) return void(failure = reply.error());
    if (!reply->success) return void(failure = reply->error.value_or(""));
    const auto& data = reply->data;
    runs.invoices = data["invoice_count"].get<std::uint64_t>();
    runs.summary = fmt::format("{} hóa đơn, {} dòng hàng, {} sheet", runs.invoices,
                               data["line_count"].get<std::uint64_t>(), data["sheet_count"].get<std::uint64_t>());
    if (!keep) std::filesystem::remove(data["file_path"].get<std::string>());
  }));
  runs.cpu.push_back(process_cpu_ms() - cpu_started);
  runs.peak.push_back(peak_mib());
  if (!failure.empty()) std::fprintf(stderr, "%s\n", failure.c_str());
  return failure.empty();
}

void print_template(const std::string& db, const std::string& loai, const TemplateRuns& runs) {
  using sokara::bench::median;
  const double peak = median(runs.peak);
  std::printf(
      "template %s %s: %s; đọc + ghi: lần đầu %.0f ms, trung vị %.0f ms (mục tiêu < %.0f ms), CPU (mọi luồng) %.0f "
      "ms (%zu lần); bộ nhớ đỉnh: lần đầu %.1f MiB, trung vị %.1f MiB = %.1f MB (mục tiêu < %.0f MB), lúc bắt đầu "
      "%.1f MiB\n",
      loai.c_str(), db.c_str(), runs.summary.c_str(), runs.wall.front(), median(runs.wall), kTemplateGoalMs,
      median(runs.cpu), runs.wall.size(), runs.peak.front(), peak, peak * 1.048576, kTemplateGoalMb,
      median(runs.start));
}

// The parts of one export, measured once: the read (the invoices and their goods lines, as the export reads them)
// and the workbook (its sheets and the save).
int template_parts(sokara::db::Pool& pool, sokara::invoices::TimKiemHoaDon params, const std::string& loai,
                   const std::string& folder, bool keep) {
  params.loai = loai;
  sokara::Result<sokara::reports::TemplateInvoices> read = sokara::reports::TemplateInvoices{};
  double cpu_started = process_cpu_ms();
  const double read_ms = timed([&] { read = sokara::reports::read_template_invoices(pool, params); });
  const double read_cpu = process_cpu_ms() - cpu_started;
  if (!read) return std::fprintf(stderr, "%s\n", read.error().c_str()), 1;
  const std::string path = (std::filesystem::path(folder) / ("parts_" + loai + ".xlsx")).string();
  const sokara::reports::TemplateHeader header{params.mst, "Công ty", params.tu_ngay, params.den_ngay};
  const auto direction =
      loai == "ban_ra" ? sokara::reports::TemplateDirection::Sales : sokara::reports::TemplateDirection::Purchases;
  cpu_started = process_cpu_ms();
  std::string failure;
  const double build_ms = timed([&] {
    auto built = sokara::reports::build_template_workbook(direction, *read, path, header,
                                                          [](sokara::workbook::Workbook& book) { return book.save(); });
    if (!built) failure = built.error();
  });
  const double build_cpu = process_cpu_ms() - cpu_started;
  if (!keep) std::filesystem::remove(path);
  if (!failure.empty()) return std::fprintf(stderr, "%s\n", failure.c_str()), 1;
  std::printf(
      "template %s, từng phần: đọc hóa đơn và dòng hàng %.0f ms (CPU %.0f), các sheet + lưu %.0f ms (CPU %.0f)\n",
      loai.c_str(), read_ms, read_cpu, build_ms, build_cpu);
  return 0;
}

// The template exports of each direction `runs` times; with a second database, its export in turn with each one (A B
// A B ...) and the ratios of the medians: of the times, and of the times per invoice (1.00 when the export grows in
// proportion to its invoices).
int template_exports(sokara::db::Pool& pool, const sokara::invoices::TimKiemHoaDon& params, sokara::db::Pool* vs_pool,
                     const sokara::invoices::TimKiemHoaDon& vs_params, const std::string& db, const std::string& vs_db,
                     const std::string& only, const std::string& folder, int runs, bool keep) {
  using sokara::bench::median;
  std::vector<std::string> directions;
  for (const char* loai : {"ban_ra", "mua_vao"}) {
    if (only.empty() || only == loai) directions.emplace_back(loai);
  }
  std::map<std::string, TemplateRuns> main_runs, vs_runs;
  for (int run = 0; run < runs; ++run) {
    for (const std::string& loai : directions) {
      if (!template_once(pool, params, loai, folder, keep, main_runs[loai])) return 1;
      if (vs_pool && !template_once(*vs_pool, vs_params, loai, folder, keep, vs_runs[loai])) return 1;
    }
  }
  for (const std::string& loai : directions) {
    print_template(db, loai, main_runs[loai]);
    if (!vs_pool) continue;
    const TemplateRuns& a = main_runs[loai];
    const TemplateRuns& b = vs_runs[loai];
    print_template(vs_db, loai, b);
    const double ratio = median(a.wall) / median(b.wall);
    const double invoices =
        static_cast<double>(a.invoices) / static_cast<double>(std::max<std::uint64_t>(b.invoices, 1));
    std::printf(
        "template %s: tỉ lệ trung vị %.2f× (CPU %.2f×) cho %.2f× số hóa đơn: %.2f× mỗi hóa đơn; bộ nhớ đỉnh "
        "%.2f×\n",
        loai.c_str(), ratio, median(a.cpu) / median(b.cpu), invoices, ratio / invoices,
        median(a.peak) / median(b.peak));
  }
  for (const std::string& loai : directions) {
    if (int failed = template_parts(pool, params, loai, folder, keep); failed != 0) return failed;
  }
  return 0;
}

// The figures of `runs` invoice-list exports of one database.
struct ListRuns {
  std::vector<double> wall, cpu, peak, written;
  std::string message;
};

// One export_excel of `pool` to `out`, which is removed first.
bool list_once(sokara::db::Pool& pool, const std::string& mst, const std::string& out, ListRuns& runs) {
  std::filesystem::remove(out);
  const sokara::invoices::TimKiemHoaDon params{mst, kFrom, kTo, "ca_hai", std::nullopt};
  reset_peak();
  bool ok = false;
  const double cpu_started = process_cpu_ms();
  const double written_before = written_mb();
  runs.wall.push_back(timed([&] {
    auto reply = sokara::reports::export_excel(pool, params, out, nullptr);
    ok = reply && reply->success;
    runs.message = !reply ? reply.error() : reply->message.value_or(reply->error.value_or(""));
  }));
  runs.cpu.push_back(process_cpu_ms() - cpu_started);
  runs.peak.push_back(peak_mib());
  runs.written.push_back(written_mb() - written_before);
  if (!ok) std::fprintf(stderr, "%s\n", runs.message.c_str());
  return ok;
}

void print_list(const char* label, const ListRuns& runs) {
  std::printf(
      "list %s: export_excel (đọc + ghi) lần đầu %.0f ms, trung vị %.0f ms, CPU (mọi luồng) trung vị %.0f ms "
      "(%zu lần); bộ nhớ đỉnh: lần đầu %.1f MiB, trung vị %.1f MiB; ghi ra file (cả file tạm) %.0f MB; %s\n",
      label, runs.wall.front(), sokara::bench::median(runs.wall), sokara::bench::median(runs.cpu), runs.wall.size(),
      runs.peak.front(), sokara::bench::median(runs.peak), sokara::bench::median(runs.written), runs.message.c_str());
}

// Wall milliseconds of one child process run to its end, its output thrown away; negative when it could not start
// or did not exit with 0.
double run_process_ms(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  int status = 0;
  const double ms = timed([&] {
    if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) {
      pid = -1;
      return;
    }
    waitpid(pid, &status, 0);
  });
  posix_spawn_file_actions_destroy(&actions);
  return pid > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? ms : -1;
}

// The list export of `db` as a whole process beside LibreOffice converting the same rows from a CSV file, in turn.
int list_vs_libreoffice(sokara::db::Pool& pool, const sokara::invoices::TimKiemHoaDon& params, const std::string& db,
                        const std::string& out, const std::string& folder, int runs) {
  using sokara::bench::median;
  std::filesystem::create_directories(folder);
  const std::string csv = (std::filesystem::path(folder) / "list.csv").string();
  {
    auto rows = sokara::invoices::lay_danh_sach_hoa_don(pool, params);
    if (!rows) return std::fprintf(stderr, "%s\n", rows.error().c_str()), 1;
    std::ofstream file(csv, std::ios::binary);
    std::size_t n = 0;
    for (const auto& h : *rows) file << csv_row(++n, h);
    if (!file) return std::fprintf(stderr, "không ghi được %s\n", csv.c_str()), 1;
  }
  const std::vector<std::string> ours = {"/proc/self/exe", "list", "--db", db, "--out", out, "--mst", params.mst};
  const std::vector<std::string> theirs = {
      "soffice",
      "-env:UserInstallation=file://" + std::filesystem::absolute(folder).string() + "/lo-profile",
      "--headless",
      "--convert-to",
      "xlsx",
      "--outdir",
      (std::filesystem::path(folder) / "lo").string(),
      csv};
  // The first run of each (LibreOffice makes its profile) is not counted.
  if (run_process_ms(ours) < 0 || run_process_ms(theirs) < 0) {
    return std::fprintf(stderr, "reports_bench hoặc soffice không chạy được\n"), 1;
  }
  std::vector<double> a, b, ratios;
  for (int run = 0; run < runs; ++run) {
    double mine = 0, other = 0;
    if (run % 2 == 0) {
      mine = run_process_ms(ours);
      other = run_process_ms(theirs);
    } else {
      other = run_process_ms(theirs);
      mine = run_process_ms(ours);
    }
    if (mine < 0 || other < 0) return std::fprintf(stderr, "một lần chạy thất bại\n"), 1;
    a.push_back(mine);
    b.push_back(other);
    ratios.push_back(other / mine);
  }
  std::filesystem::remove(out);
  const double ratio = median(ratios);
  std::printf(
      "list %s, whole process: ours median %.0f ms (min %.0f, max %.0f) beside LibreOffice converting the same rows "
      "%.0f ms (min %.0f, max %.0f); LibreOffice / ours, median of %zu pairs: %.1f× (goal >= 20: %s)\n",
      db.c_str(), median(a), *std::min_element(a.begin(), a.end()), *std::max_element(a.begin(), a.end()), median(b),
      *std::min_element(b.begin(), b.end()), *std::max_element(b.begin(), b.end()), ratios.size(), ratio,
      ratio >= 20 ? "met" : "not met");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  const std::string mode = argv[1];
  std::string db_path, vs_db_path, out, mst, only, vs_libreoffice;
  int runs = 0;
  bool keep = false;
  for (int i = 2; i + 1 < argc; i += 2) {
    const std::string key = argv[i];
    if (key == "--runs") {
      runs = std::max(1, std::atoi(argv[i + 1]));
    } else if (key == "--db") {
      db_path = argv[i + 1];
    } else if (key == "--keep") {
      keep = std::string(argv[i + 1]) == "1";
    } else if (key == "--only") {
      only = argv[i + 1];
    } else if (key == "--vs-libreoffice") {
      vs_libreoffice = argv[i + 1];
    } else if (key == "--vs-db") {
      vs_db_path = argv[i + 1];
    } else if (key == "--out") {
      out = argv[i + 1];
    } else if (key == "--mst") {
      mst = argv[i + 1];
    } else {
      return usage();
    }
  }
  if (db_path.empty() || out.empty() || (mode != "list" && mode != "csv" && mode != "vat" && mode != "template"))
    return usage();
  auto pool = sokara::db::Pool::open(db_path);
  if (!pool) {
    std::fprintf(stderr, "%s\n", pool.error().c_str());
    return 1;
  }
  if (runs == 0) runs = mode == "list" ? 1 : 5;
  const auto first_company = [](sokara::db::Pool& db, const std::string& path) -> std::string {
    auto conn = db.acquire();
    if (!conn) return {};
    auto first = sokara::db::query_one<FirstCompany>(**conn, "SELECT mst_cty FROM hoa_don ORDER BY id LIMIT 1");
    if (!first || !*first) {
      std::fprintf(stderr, "không có hóa đơn trong %s\n", path.c_str());
      return {};
    }
    return (*first)->mst_cty;
  };
  const bool company_given = !mst.empty();
  if (!company_given) mst = first_company(**pool, db_path);
  if (mst.empty()) return 1;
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

  if (mode == "vat") return vat_sheets(**pool, params, out, runs);
  if (mode == "list" && !vs_libreoffice.empty()) {
    return list_vs_libreoffice(**pool, params, db_path, out, vs_libreoffice, runs);
  }

  // With a second database, its export in turn with each run.
  std::shared_ptr<sokara::db::Pool> vs_pool;
  std::string vs_mst;
  if (!vs_db_path.empty()) {
    auto opened = sokara::db::Pool::open(vs_db_path);
    if (!opened) return std::fprintf(stderr, "%s\n", opened.error().c_str()), 1;
    vs_pool = std::move(*opened);
    vs_mst = company_given ? mst : first_company(*vs_pool, vs_db_path);
    if (vs_mst.empty()) return 1;
  }
  if (mode == "template") {
    const sokara::invoices::TimKiemHoaDon vs_params{vs_mst, kFrom, kTo, "ca_hai", std::nullopt};
    return template_exports(**pool, params, vs_pool.get(), vs_params, db_path, vs_db_path, only, out, runs, keep);
  }

  // The invoice list.
  ListRuns main_runs, vs_runs;
  for (int run = 0; run < runs; ++run) {
    if (!list_once(**pool, mst, out, main_runs)) return 1;
    if (vs_pool && !list_once(*vs_pool, vs_mst, out, vs_runs)) return 1;
  }
  std::filesystem::remove(out);
  print_list(db_path.c_str(), main_runs);
  if (vs_pool) {
    print_list(vs_db_path.c_str(), vs_runs);
    const double ratio = sokara::bench::median(main_runs.wall) / sokara::bench::median(vs_runs.wall);
    std::printf(
        "list: tỉ lệ trung vị %.2f× (mục tiêu <= 10× khi gấp 10 lần số hóa đơn: %s; CPU %.2f×), lần đầu "
        "%.2f×; bộ nhớ đỉnh %.2f×\n",
        ratio, ratio <= 10 ? "đạt" : "chưa đạt",
        sokara::bench::median(main_runs.cpu) / sokara::bench::median(vs_runs.cpu),
        main_runs.wall.front() / vs_runs.wall.front(),
        sokara::bench::median(main_runs.peak) / sokara::bench::median(vs_runs.peak));
  }
  return 0;
}
