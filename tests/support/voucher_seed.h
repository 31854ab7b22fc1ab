// The one way a fixture seeds a real voucher: a books::NewVoucher written by the voucher writer
// (books/voucher_writer.h), so the period-lock check, the all-or-nothing write of the header with its lines and the
// stored total hold as they do for every feature. A test about rows the writer would refuse or never writes (an
// explicit id, lines of no voucher, a voucher in a locked period, a store before its migrations) inserts them by hand
// and says so beside the insert.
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

}  // namespace sokara::testing
