// The one way a fixture seeds a real voucher: a books::NewVoucher written by the voucher writer
// (books/voucher_writer.h), so the period-lock check, the all-or-nothing write of the header with its lines and the
// stored total hold as they do for every feature. A test about rows the writer would refuse or never writes (an
// explicit id, lines of no voucher, a voucher in a locked period, a store before its migrations) inserts them by hand
// and says so beside the insert; books kept before the writer checked dates, accounts and amounts (a line without an
// account, one account on both sides, an account outside every chart, an amount of 0 or a fraction of a đồng) are
// seeded by seed_stored_voucher.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "books/voucher_writer.h"
#include "db/pool.h"
#include "support/result_assert.h"

namespace sokara::testing {

// A journal line debiting `tk_no` and crediting `tk_co` by `so_tien`.
inline books::ButToan journal_line(std::string tk_no, std::string tk_co, double so_tien,
                                   std::optional<std::string> dien_giai = std::nullopt) {
  books::ButToan line;
  line.tk_no = std::move(tk_no);
  line.tk_co = std::move(tk_co);
  line.so_tien = so_tien;
  line.dien_giai = std::move(dien_giai);
  return line;
}

// A voucher of `mst_cty` entered by hand (`nguon` "tay"), with `lines` in order; its total is the lines' sum unless
// the fixture sets `tong_tien`.
inline books::NewVoucher voucher(std::string mst_cty, std::string so_ct, std::string ngay_ct,
                                 std::string loai_ct = "PKT", std::vector<books::ButToan> lines = {}) {
  books::NewVoucher v;
  v.mst_cty = std::move(mst_cty);
  v.so_ct = std::move(so_ct);
  v.ngay_ct = std::move(ngay_ct);
  v.loai_ct = std::move(loai_ct);
  v.but_toan = std::move(lines);
  return v;
}

// Writes `v` through the voucher writer, as a fixture seeds it: the new id, or 0 after a failed expectation (a
// write that fails, meets a locked period or an existing number).
inline int64_t seed_voucher(db::Pool& pool, const books::NewVoucher& v) {
  auto written = books::write_voucher(pool, v, books::DuplicateNumber::Fail);
  EXPECT_OK(written);
  if (!written) return 0;
  EXPECT_EQ(written->outcome, books::WriteOutcome::Written) << v.loai_ct << " " << v.so_ct << " " << v.ngay_ct;
  return written->outcome == books::WriteOutcome::Written ? written->id : 0;
}

// Stores `v` by hand, as books kept before the voucher writer checked them may hold it (a line without an account,
// one account on both sides, an account in no chart, a date that is no day, a fraction of a đồng): the header with
// its total and every line, in one transaction, with no check. The new id, or 0 after a failed expectation.
inline int64_t seed_stored_voucher(db::Pool& pool, const books::NewVoucher& v) {
  auto conn = pool.acquire();
  EXPECT_OK(conn);
  if (!conn) return 0;
  auto tx = db::Transaction::begin(**conn, db::Transaction::Mode::immediate);
  EXPECT_OK(tx);
  if (!tx) return 0;
  auto header = (*conn)->execute(
      "INSERT INTO chung_tu (mst_cty, so_ct, ngay_ct, loai_ct, dien_giai, nguon, hoa_don_id, tong_tien, khoa)"
      " VALUES (?, ?, ?, ?, ?, ?, ?, ?, 0)",
      v.mst_cty, v.so_ct, v.ngay_ct, v.loai_ct, v.dien_giai, v.nguon, v.hoa_don_id, books::voucher_total(v));
  EXPECT_OK(header);
  const int64_t id = (*conn)->last_insert_rowid();
  for (const books::ButToan& line : v.but_toan) {
    EXPECT_OK((*conn)->execute(
        "INSERT INTO but_toan (mst_cty, chung_tu_id, tk_no, tk_co, so_tien, dien_giai, doi_tuong_id, vat_tu_id,"
        " so_luong, don_gia) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
        v.mst_cty, id, line.tk_no, line.tk_co, line.so_tien, line.dien_giai, line.doi_tuong_id, line.vat_tu_id,
        line.so_luong, line.don_gia));
  }
  EXPECT_OK(tx->commit());
  return id;
}

}  // namespace sokara::testing
