// The ageing of a company's receivables (131) or payables (any other account) at a cut-off date: every invoice up
// to that date with at least 1 VND left open, in one of four age groups, with the totals per group. Reads only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "banking/records.h"
#include "core/clock.h"
#include "core/result.h"
#include "db/pool.h"

namespace sokara::banking {

// The report of `tai_khoan` for the company `mst` at `ngay_chot` ("YYYY-MM-DD"; absent or unreadable: today by
// `clock`, in local time). Sales invoices for "131", purchase invoices otherwise (direction_of_account), a cancelled or
// replaced one too while the books still hold its booking at the cut-off, and every partner's other debts (a refund,
// a balance brought forward: `so_hd` the voucher's number, `ngay_hd` its date), by date then id; what is left of each
// is what debt_settlement.h leaves open on it: what went on the partner's account less what settled it. An adjustment
// lowering a debt that no open invoice of its partner took is listed with what it leaves as a negative amount; an
// invoice with less than 1 left either way is not listed. `da_thanh_toan` is the invoice's total less what is left (a
// part paid in cash when it was booked included). Age groups by whole days from the invoice date (an unreadable date
// or a later one counts 0): "0-30 ngày", "31-60 ngày", "61-90 ngày", ">90 ngày". What a partner paid ahead or beyond
// its debts follows them as one line of the partner, not aged and in no age group: no invoice, no date, `tong_tien`
// 0, `con_lai` below 0 (what its account holds on the other side), `nhom_tuoi_no` "Trả trước". So each partner's
// lines, and the total, add up to its balance on the account at the cut-off. Invoices without a date are not read.
// Only a database failure is an error.
Result<BaoCaoTuoiNo> ke_toan_bao_cao_tuoi_no(db::Pool& pool, const std::string& mst, const std::string& tai_khoan,
                                             const std::optional<std::string>& ngay_chot, const Clock& clock);

}  // namespace sokara::banking
