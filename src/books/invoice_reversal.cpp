/*
 * Meets vouchers with their negation when their invoice stops counting, and meets those reversals
 * in turn when it counts again. Both directions select vouchers nothing has met yet, negate their
 * lines and write the result through one MeetingRun, which gathers the notes, the reversal days
 * and the closed periods touched until finish() is called. The `chung_tu_goc_id` link of each
 * written voucher keeps a later run from meeting the same one twice. A refused voucher becomes a
 * note and the run goes on; other errors end it, and since a savepoint covers one voucher, undoing
 * the earlier ones is left to the caller.
 */
#include "books/invoice_reversal.h"

#include <fmt/format.h>

#include <utility>

#include "books/closed_periods.h"
#include "books/records.h"
#include "books/voucher_writer.h"
#include "core/dates.h"
#include "db/rows.h"
#include "invoices/counting.h"
#include "invoices/posting_reads.h"

namespace sokara::books {

namespace {

// The most numbers tried for one reversal before it is given up as refused.
constexpr int kNumbersTried = 100;

// A voucher that names one of the invoices.
struct NamingVoucher {
  int64_t id = 0;
  std::string so_ct;
  std::string ngay_ct;
  std::string loai_ct;
  std::string nguon;
  int64_t hoa_don_id = 0;
  double tong_tien = 0;
  std::optional<std::string> dien_giai;
  static auto fields() {
    using records::field;
    using V = NamingVoucher;
    return std::make_tuple(field("id", &V::id), field("so_ct", &V::so_ct), field("ngay_ct", &V::ngay_ct),
                           field("loai_ct", &V::loai_ct), field("nguon", &V::nguon),
                           field("hoa_don_id", &V::hoa_don_id), field("tong_tien", &V::tong_tien),
                           field("dien_giai", &V::dien_giai));
  }
};

// The vouchers of the company that name one of `ids` and are either a writer's that no reversal meets yet or typed by
// hand, by invoice and id.
Result<std::vector<NamingVoucher>> naming_vouchers(db::Connection& conn, std::string_view mst,
                                                   const std::vector<int64_t>& ids) {
  // json_each takes the ids as one array, so the cached statement serves a list of any length.
  // Hand-typed vouchers are selected without the reversal test, as they are only reported, and so
  // come up again on each run while their invoice does not count. The order by invoice lets the
  // caller load an invoice once for its run of vouchers.
  return db::query_all_cached<NamingVoucher>(
      conn,
      "SELECT c.id, c.so_ct, c.ngay_ct, c.loai_ct, c.nguon, c.hoa_don_id, c.tong_tien, c.dien_giai FROM chung_tu c"
      " WHERE c.mst_cty = ?1 AND c.hoa_don_id IN (SELECT value FROM json_each(?2))"
      " AND (c.nguon = 'tay' OR (c.nguon IN (?3, ?4, ?5, ?6)"
      " AND NOT EXISTS (SELECT 1 FROM chung_tu r WHERE r.chung_tu_goc_id = c.id)))"
      " ORDER BY c.hoa_don_id, c.id",
      mst, db::id_array(ids), kInvoiceWriterSources[0], kInvoiceWriterSources[1], kInvoiceWriterSources[2],
      kInvoiceWriterSources[3]);
}

// A reversal of a writer's voucher of one of the invoices that nothing meets yet, with the number and source of the
// voucher it reversed.
struct MetReversal {
  int64_t id = 0;
  std::string so_ct;
  std::string ngay_ct;
  std::string loai_ct;
  int64_t hoa_don_id = 0;
  double tong_tien = 0;
  std::optional<std::string> dien_giai;
  // Filled from the column aliases of the query in restore_counted_bookings; the rebooking takes
  // its number and source from these two.
  std::string original_so_ct;
  std::string original_nguon;
  static auto fields() {
    using records::field;
    using R = MetReversal;
    return std::make_tuple(field("id", &R::id), field("so_ct", &R::so_ct), field("ngay_ct", &R::ngay_ct),
                           field("loai_ct", &R::loai_ct), field("hoa_don_id", &R::hoa_don_id),
                           field("tong_tien", &R::tong_tien), field("dien_giai", &R::dien_giai),
                           field("original_so_ct", &R::original_so_ct), field("original_nguon", &R::original_nguon));
  }
  // Gives the reversal the shape negation_of takes. The initialiser is positional, so it must
  // follow the field order of NamingVoucher; the source is fixed because the query selects
  // reversals only.
  NamingVoucher voucher() const {
    return NamingVoucher{id,         so_ct,     ngay_ct,  loai_ct, std::string(invoices::kReversalSource),
                         hoa_don_id, tong_tien, dien_giai};
  }
};

Result<std::vector<ButToan>> voucher_lines(db::Connection& conn, int64_t id) {
  return db::query_all<ButToan>(conn,
                                "SELECT id, tk_no, tk_co, so_tien, dien_giai, doi_tuong_id, vat_tu_id, so_luong,"
                                " don_gia FROM but_toan WHERE chung_tu_id = ? ORDER BY id",
                                id);
}

// The voucher that meets `original` on `ngay`: its lines with amount and quantity negated, each described `prefix` and
// the line's own description, or the voucher's.
NewVoucher negation_of(std::string_view mst, const NamingVoucher& original, std::vector<ButToan> lines,
                       const std::string& ngay, std::string nguon, std::string dien_giai, std::string_view prefix) {
  // The accounts stay on their sides and the signs turn: a line of 1000000 for 10 units becomes
  // -1000000 for -10, with the unit price unchanged. Negating a reversal therefore gives back the
  // amounts first booked, which is how a rebooking is made.
  NewVoucher voucher;
  voucher.mst_cty = std::string(mst);
  voucher.ngay_ct = ngay;
  voucher.loai_ct = original.loai_ct;
  voucher.dien_giai = std::move(dien_giai);
  voucher.nguon = std::move(nguon);
  voucher.hoa_don_id = original.hoa_don_id;
  voucher.tong_tien = -original.tong_tien;
  // The link that marks `original` as met; the NOT EXISTS tests of both selections look for it.
  voucher.chung_tu_goc_id = original.id;
  for (ButToan& line : lines) {
    line.so_tien = -line.so_tien;
    if (line.so_luong) line.so_luong = -*line.so_luong;
    std::string text = line.dien_giai.value_or(original.dien_giai.value_or(original.so_ct));
    // Keeps prefixes from piling up: "Đảo: Mua hàng" rebooked with "Ghi lại: " becomes "Ghi lại:
    // Mua hàng".
    if (text.starts_with("Đảo: ")) text.erase(0, std::string_view("Đảo: ").size());
    line.dien_giai = std::string(prefix) + text;
  }
  voucher.but_toan = std::move(lines);
  return voucher;
}

// Writes `voucher` under the first free number from `base` (then "{base}-2", ...), all of it or nothing: its id, or
// the voucher writer's refusal.
Result<int64_t> write_meeting(db::Connection& conn, NewVoucher voucher, const std::string& base) {
  // Released only after both header and lines are in, so that a failure between them cannot leave
  // a voucher without its lines.
  auto step = db::Savepoint::begin(conn);
  if (!step) return step.err();
  for (int n = 1; n <= kNumbersTried; ++n) {
    voucher.so_ct = base + (n == 1 ? std::string() : "-" + std::to_string(n));
    // With Skip a taken number comes back as no id instead of an error, and the loop tries the
    // next: "MH7-DAO", "MH7-DAO-2", up to "MH7-DAO-100".
    auto id = insert_voucher_header(conn, voucher, voucher_total(voucher), DuplicateNumber::Skip);
    if (!id) return id.err();
    if (!*id) continue;
    if (auto st = insert_voucher_lines(conn, voucher.mst_cty, **id, voucher.but_toan); !st) return st.err();
    if (auto st = step->release(); !st) return st.err();
    return **id;
  }
  // This kind counts as a refusal below, so running out of numbers costs one voucher and not the
  // run.
  return Err::failed("không còn số chứng từ trống");
}

// The error kinds that concern the one voucher and become a note; an error of another kind ends
// the run.
bool refusal(const Err& err) {
  return err.kind == ErrorKind::InvalidInput || err.kind == ErrorKind::Locked || err.kind == ErrorKind::Failed;
}

// The number a voucher booking `so_ct` again starts from: the first original's with "-GL" (a rebooking of a rebooking
// counts on from it: "MH7-GL", "MH7-GL-2", ...).
std::string rebooking_number(const std::string& so_ct) {
  // Cutting at the marker gives "MH7-GL" for both "MH7" and "MH7-GL-2"; write_meeting then counts
  // up to a free number, where appending alone would grow "MH7-GL-2-GL".
  const std::size_t again = so_ct.find("-GL");
  return (again == std::string::npos ? so_ct : so_ct.substr(0, again)) + "-GL";
}

std::string invoice_label(const invoices::InvoiceToPost& invoice) {
  return fmt::format("HĐ {}/{}", invoice.ky_hieu_hd, invoice.so_hd);
}

}  // namespace

MeetingRun::MeetingRun(db::Connection& conn, std::string_view mst, std::string_view today)
    : conn_(conn), mst_(mst), today_(today) {}

// Finds the day first, because `make` needs it for the voucher. Answers the day written on, or
// none when the voucher was refused and noted. `make` is called at most once, and the callers rely
// on that: their lambdas move the lines out.
Result<std::optional<std::string>> MeetingRun::write(const std::string& met, const std::string& met_ngay,
                                                     const std::string& base,
                                                     const std::function<NewVoucher(const std::string& ngay)>& make) {
  auto day = day_for(met_ngay);
  if (!day && (day.kind() == ErrorKind::Locked || day.kind() == ErrorKind::InvalidInput)) {
    out_.notes.push_back(fmt::format("Không đảo được {}: {}", met, day.error()));
    return std::optional<std::string>();
  }
  if (!day) return day.err();
  NewVoucher voucher = make(day->ngay);
  // A copy, since the voucher is moved into write_meeting and the closed-period record needs its
  // lines afterwards.
  const std::vector<ButToan> lines = voucher.but_toan;
  auto written = write_meeting(conn_, std::move(voucher), base);
  if (!written && refusal(written.err())) {
    out_.notes.push_back(fmt::format("Không đảo được {}: {}", met, written.error()));
    return std::optional<std::string>();
  }
  if (!written) return written.err();
  ++out_.reversed;
  // Recorded only after a successful write, so refused vouchers leave no trace in the closing
  // note.
  closed_.add(day->ngay, lines);
  // Held back so that finish() can put these notes after the refusals and the hand-typed vouchers.
  if (day->crosses_year) later_.push_back(later_year_note(base, *day, met_ngay));
  return std::optional<std::string>(day->ngay);
}

void MeetingRun::note(std::string text) { out_.notes.push_back(std::move(text)); }

// Call it once, after the last write: the closing note covers the periods recorded so far, and the
// result is moved out of the run.
Result<InvoiceReversal> MeetingRun::finish() {
  for (std::string& text : later_) out_.notes.push_back(std::move(text));
  later_.clear();
  auto closing = closed_.note(conn_, mst_);
  if (!closing) return closing.err();
  if (*closing) out_.notes.push_back(std::move(**closing));
  return std::move(out_);
}

// Vouchers of the same date share one lookup. Errors are not kept, so each voucher of a refused
// date asks again and gets its own note.
Result<ReversalDay> MeetingRun::day_for(const std::string& met_ngay) {
  if (auto known = days_.find(met_ngay); known != days_.end()) return known->second;
  auto day = reversal_day(conn_, mst_, met_ngay, today_);
  if (!day) return day.err();
  days_.emplace(met_ngay, *day);
  return *day;
}

Result<InvoiceReversal> reverse_uncounted_bookings(db::Connection& conn, std::string_view mst,
                                                   const std::vector<int64_t>& hoa_don_ids, std::string_view today) {
  if (hoa_don_ids.empty()) return InvoiceReversal{};
  auto naming = naming_vouchers(conn, mst, hoa_don_ids);
  if (!naming) return naming.err();
  MeetingRun run(conn, mst, today);
  std::optional<invoices::InvoiceToPost> invoice;
  for (const NamingVoucher& voucher : *naming) {
    // Reloads only when the invoice changes. When the invoice is not found its vouchers are passed
    // over, without a note.
    if (!invoice || invoice->id != voucher.hoa_don_id) {
      auto stored = invoices::stored_invoice(conn, std::string(mst), voucher.hoa_don_id);
      if (!stored) return stored.err();
      invoice = std::move(*stored);
      if (!invoice) continue;
    }
    const invoices::Standing standing = invoices::standing_of(invoice->trang_thai);
    // The caller may pass ids of invoices that still count; their vouchers are left alone.
    if (standing == invoices::Standing::Counts) continue;
    const std::string why =
        fmt::format("{} {} trên cổng thuế", invoice_label(*invoice), invoices::standing_text(standing));
    // A voucher typed by hand is never reversed here, only named in a note for the user to check.
    if (voucher.nguon == "tay") {
      run.note(fmt::format("Chứng từ nhập tay {} ghi sổ {}: cần kiểm tra", voucher.so_ct, why));
      continue;
    }
    auto lines = voucher_lines(conn, voucher.id);
    if (!lines) return lines.err();
    // Voucher "MH7" of 1100000 is met by "MH7-DAO" of -1100000. The lambda captures by reference
    // and empties `lines`, which is fine as write() runs it before returning.
    auto written = run.write(voucher.so_ct, voucher.ngay_ct, voucher.so_ct + "-DAO", [&](const std::string& ngay) {
      return negation_of(mst, voucher, std::move(*lines), ngay, std::string(invoices::kReversalSource),
                         fmt::format("Đảo {}: {}", voucher.so_ct, why), "Đảo: ");
    });
    if (!written) return written.err();
  }
  return run.finish();
}

Result<InvoiceReversal> restore_counted_bookings(db::Connection& conn, std::string_view mst,
                                                 const std::vector<int64_t>& hoa_don_ids, std::string_view today) {
  if (hoa_don_ids.empty()) return InvoiceReversal{};
  // `r` is the reversal, `o` the voucher it met, `x` a rebooking that already meets `r`. After
  // "MH7", "MH7-DAO" and "MH7-GL", a second run finds "MH7-DAO" met and writes nothing. The test
  // on `o.nguon` leaves out reversals of vouchers that no invoice writer made.
  auto met = db::query_all_cached<MetReversal>(
      conn,
      "SELECT r.id, r.so_ct, r.ngay_ct, r.loai_ct, r.hoa_don_id, r.tong_tien, r.dien_giai,"
      " o.so_ct AS original_so_ct, o.nguon AS original_nguon FROM chung_tu r JOIN chung_tu o ON o.id = "
      "r.chung_tu_goc_id"
      " WHERE r.mst_cty = ?1 AND r.nguon = ?2 AND r.hoa_don_id IN (SELECT value FROM json_each(?3))"
      " AND o.nguon IN (?4, ?5, ?6, ?7) AND NOT EXISTS (SELECT 1 FROM chung_tu x WHERE x.chung_tu_goc_id = r.id)"
      " ORDER BY r.hoa_don_id, r.id",
      mst, invoices::kReversalSource, db::id_array(hoa_don_ids), kInvoiceWriterSources[0], kInvoiceWriterSources[1],
      kInvoiceWriterSources[2], kInvoiceWriterSources[3]);
  if (!met) return met.err();
  MeetingRun run(conn, mst, today);
  std::optional<invoices::InvoiceToPost> invoice;
  for (const MetReversal& row : *met) {
    const NamingVoucher reversal = row.voucher();
    if (!invoice || invoice->id != reversal.hoa_don_id) {
      auto stored = invoices::stored_invoice(conn, std::string(mst), reversal.hoa_don_id);
      if (!stored) return stored.err();
      invoice = std::move(*stored);
      if (!invoice) continue;
    }
    // The invoice may still be cancelled or replaced; its reversal then has to stand.
    if (!invoices::invoice_counts(invoice->trang_thai)) continue;
    auto lines = voucher_lines(conn, reversal.id);
    if (!lines) return lines.err();
    // The rebooking takes the original's source, not the reversal's, so it counts as a writer's
    // voucher again: should the invoice be cancelled once more, reverse_uncounted_bookings finds
    // "MH7-GL" and meets it with "MH7-GL-DAO".
    auto written =
        run.write(reversal.so_ct, reversal.ngay_ct, rebooking_number(row.original_so_ct), [&](const std::string& ngay) {
          return negation_of(mst, reversal, std::move(*lines), ngay, row.original_nguon,
                             fmt::format("Ghi lại {}: {} có hiệu lực trở lại trên cổng thuế", row.original_so_ct,
                                         invoice_label(*invoice)),
                             "Ghi lại: ");
        });
    if (!written) return written.err();
  }
  return run.finish();
}

Result<std::vector<std::string>> vouchers_meeting(db::Connection& conn, std::string_view mst, int64_t id) {
  struct Number {
    std::string so_ct;
    static auto fields() { return std::make_tuple(records::field("so_ct", &Number::so_ct)); }
  };
  // A meeting voucher is found by its link or, for a cost-of-goods voucher whose reversal has no
  // link, by its number. For "GV01" the first 5 characters must be "GV01-", so "GV01-DAO" matches
  // and "GV012-DAO" does not; substr, unlike LIKE, treats "%" and "_" in a number as plain
  // characters. An id of another company gives an empty list.
  auto rows = db::query_all_cached<Number>(
      conn,
      "SELECT r.so_ct FROM chung_tu o JOIN chung_tu r ON r.mst_cty = o.mst_cty AND (r.chung_tu_goc_id = o.id"
      " OR (o.nguon = ?3 AND r.nguon = ?4 AND r.chung_tu_goc_id IS NULL"
      " AND substr(r.so_ct, 1, length(o.so_ct) + 1) = o.so_ct || '-'))"
      " WHERE o.id = ?1 AND o.mst_cty = ?2 ORDER BY r.so_ct",
      id, mst, kCostOfGoodsSource, invoices::kReversalSource);
  if (!rows) return rows.err();
  std::vector<std::string> out;
  for (Number& row : *rows) out.push_back(std::move(row.so_ct));
  return out;
}

}  // namespace sokara::books
