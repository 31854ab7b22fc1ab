// Cost of the auto-journal on a busy company: the proposal for a quarter of 5,000 purchase invoices with five goods
// lines each against 2,000 learned postings and the built-in rules, and the posting of the proposal of 500 of them
// (one voucher per invoice, learning every line). Prints medians in milliseconds.
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "auto_journal/posting.h"
#include "auto_journal/proposal.h"
#include "bench_timing.h"
#include "db/app_state.h"
#include "db/migrations.h"
#include "db/pool.h"
#include "records/fields.h"

namespace {

using sokara::bench::median;
using sokara::bench::timed;

// Each round fills a new database, times the proposal for the whole quarter, then turns part of
// that proposal into the input of the posting and times that as well. The proposal therefore has
// to succeed before anything can be posted. A new database per round keeps what one posting stores
// or learns out of the next round's proposal. Selecting and converting the lines happens between
// the two timings and counts in neither.
bool fill(sokara::db::Pool& pool) {
  auto conn = pool.acquire();
  if (!conn) return false;
  // The dates run from 2024-01-01 to at most 89 days later, 2024-03-30, so the whole set lies
  // inside the quarter asked for. The five lines add up to their invoice: 5 x 2000 = 10000 before
  // tax and 5 x 160 = 800 tax. They differ in form on purpose of variety: a quantity as text or as
  // a number, or none, and one name under another key. No learned name equals a goods name here.
  return (*conn)
      ->exec_script(
          "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 5000) "
          "INSERT INTO hoa_don (id, loai_hd, chieu, ky_hieu_hd, so_hd, ngay_hd, mst_nguoi_ban, ten_nguoi_ban,"
          " tien_truoc_thue, tien_thue, mst_cty) SELECT i, '01GTKT', 'mua_vao', '1C24TAA', printf('%07d', i),"
          " date('2024-01-01', '+' || (i % 90) || ' days'), '03' || (i % 50), 'Người bán ' || (i % 50), 10000,"
          " 800, '0101' FROM n;"
          "INSERT INTO hoa_don_detail (hoa_don_id, detail_json) SELECT id, json_object('hdhhdvu', json_array("
          " json_object('ten', 'Mặt hàng số ' || (id % 700), 'dvtinh', 'cái', 'sluong', '1,000', 'dgia', 2,"
          "  'thtien', 2000, 'tthue', 160, 'ltsuat', '8%'),"
          " json_object('ten', 'Giấy in A4 loại ' || (id % 7), 'sluong', 1, 'thtien', 2000, 'tthue', 160),"
          " json_object('thhdvu', 'Xăng RON95', 'sluong', 1, 'thtien', 2000, 'tthue', 160),"
          " json_object('ten', 'Dịch vụ vận chuyển', 'thtien', 2000, 'tthue', 160),"
          " json_object('ten', 'Bàn ghế văn phòng ' || (id % 13), 'thtien', 2000, 'tthue', 160))) FROM hoa_don;"
          "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
          "INSERT INTO auto_journal_memory (mst_cty, mst_doi_tac, ten_hang_hoa, tk_no, tk_co)"
          " SELECT '0101', '03' || (i % 50), 'mặt hàng đã học ' || i, '1561', '331' FROM n;")
      .ok();
}

}  // namespace

int main(int argc, char** argv) {
  using namespace sokara;
  // A missing argument means 7 runs; zero, a negative number or text that is not a number becomes
  // 1.
  int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  std::string pattern = (std::filesystem::temp_directory_path() / "sokara-auto-journal-bench-XXXXXX").string();
  std::filesystem::path root = ::mkdtemp(pattern.data());

  std::vector<double> preview, posting;
  size_t lines = 0;
  for (int r = 0; r < runs; ++r) {
    auto pool = db::Pool::open((root / (std::to_string(r) + ".db")).string());
    if (!pool || !db::apply_migrations(**pool) || !fill(**pool)) {
      std::fprintf(stdout, "set-up failed\n");
      return 1;
    }
    AppState state;
    state.data_dir = root;
    state.db = *pool;
    // Declared outside the timed lambda because the checks and the posting below read it; the
    // error is a placeholder until the call assigns the real result.
    Result<records::ApiReply<std::vector<auto_journal::PreviewJournalLine>>> proposal = Err::failed("");
    preview.push_back(timed([&] {
      proposal = auto_journal::ke_toan_preview_auto_journal(state, "0101", "mua_vao", "2024-01-01", "2024-03-31", {});
    }));
    if (!proposal || !proposal->success) {
      std::fprintf(stdout, "preview failed\n");
      return 1;
    }
    lines = proposal->data.size();

    auto_journal::ConfirmJournalParams params{"0101", "mua_vao", {}};
    for (const auto& line : proposal->data) {
      // The ids were inserted as 1 to 5000, so this keeps 500 invoices, or 2500 lines at five
      // each. The printed summary has these figures as literals and must follow a change here.
      if (line["hd_id"].get<int64_t>() > 500) continue;
      auto_journal::PreviewJournalLine kept;
      records::from_checked(line, kept);
      params.lines.push_back(std::move(kept));
    }
    // The lambda takes the parameters by reference, so copying them into it adds nothing to the
    // sample.
    posting.push_back(timed([&] {
      auto done = auto_journal::ke_toan_confirm_auto_journal(state, params);
      if (!done || !done->success) std::fprintf(stdout, "posting failed\n");
    }));
  }
  std::filesystem::remove_all(root);
  std::printf("proposal of 5000 invoices (%zu lines, 2000 learned postings): median %.1f ms\n", lines, median(preview));
  std::printf("posting of 500 invoices (2500 lines): median %.1f ms\n", median(posting));
  return 0;
}
