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
  std::string loai_ct;
  std::string nguon;
  int64_t hoa_don_id = 0;
  double tong_tien = 0;
  std::optional<std::string> dien_giai;
  static auto fields() {
    using records::field;
    using V = NamingVoucher;
    return std::make_tuple(field("id", &V::id), field("so_ct", &V::so_ct), field("loai_ct", &V::loai_ct),
                           field("nguon", &V::nguon), field("hoa_don_id", &V::hoa_don_id),
                           field("tong_tien", &V::tong_tien), field("dien_giai", &V::dien_giai));
  }
};

// The vouchers of the company that name one of `ids` and are either a writer's that no reversal meets yet or typed by
// hand, by invoice and id.
Result<std::vector<NamingVoucher>> naming_vouchers(db::Connection& conn, std::string_view mst,
                                                   const std::vector<int64_t>& ids) {
  return db::query_all_cached<NamingVoucher>(
      conn,
      "SELECT c.id, c.so_ct, c.loai_ct, c.nguon, c.hoa_don_id, c.tong_tien, c.dien_giai FROM chung_tu c"
      " WHERE c.mst_cty = ?1 AND c.hoa_don_id IN (SELECT value FROM json_each(?2))"
      " AND (c.nguon = 'tay' OR (c.nguon IN (?3, ?4, ?5, ?6)"
      " AND NOT EXISTS (SELECT 1 FROM chung_tu r WHERE r.chung_tu_goc_id = c.id)))"
      " ORDER BY c.hoa_don_id, c.id",
      mst, db::id_array(ids), kInvoiceWriterSources[0], kInvoiceWriterSources[1], kInvoiceWriterSources[2],
      kInvoiceWriterSources[3]);
}

Result<std::vector<ButToan>> voucher_lines(db::Connection& conn, int64_t id) {
  return db::query_all<ButToan>(conn,
                                "SELECT id, tk_no, tk_co, so_tien, dien_giai, doi_tuong_id, vat_tu_id, so_luong,"
                                " don_gia FROM but_toan WHERE chung_tu_id = ? ORDER BY id",
                                id);
}

// The reversal of `original` on `ngay`: its lines with amount and quantity negated.
NewVoucher reversal_of(std::string_view mst, const NamingVoucher& original, std::vector<ButToan> lines,
                       const std::string& ngay, const std::string& why) {
  NewVoucher voucher;
  voucher.mst_cty = std::string(mst);
  voucher.ngay_ct = ngay;
  voucher.loai_ct = original.loai_ct;
  voucher.dien_giai = fmt::format("Đảo {}: {}", original.so_ct, why);
  voucher.nguon = std::string(invoices::kReversalSource);
  voucher.hoa_don_id = original.hoa_don_id;
  voucher.tong_tien = -original.tong_tien;
  voucher.chung_tu_goc_id = original.id;
  for (ButToan& line : lines) {
    line.so_tien = -line.so_tien;
    if (line.so_luong) line.so_luong = -*line.so_luong;
    line.dien_giai = "Đảo: " + line.dien_giai.value_or(original.dien_giai.value_or(original.so_ct));
  }
  voucher.but_toan = std::move(lines);
  return voucher;
}

// Writes `voucher` under the first free number from its original's with "-DAO", all of it or nothing: its id, or the
// voucher writer's refusal.
Result<int64_t> write_reversal(db::Connection& conn, NewVoucher voucher, const std::string& original_number) {
  auto step = db::Savepoint::begin(conn);
  if (!step) return step.err();
  for (int n = 1; n <= kNumbersTried; ++n) {
    voucher.so_ct = original_number + "-DAO" + (n == 1 ? std::string() : "-" + std::to_string(n));
    auto id = insert_voucher_header(conn, voucher, voucher_total(voucher), DuplicateNumber::Skip);
    if (!id) return id.err();
    if (!*id) continue;
    if (auto st = insert_voucher_lines(conn, voucher.mst_cty, **id, voucher.but_toan); !st) return st.err();
    if (auto st = step->release(); !st) return st.err();
    return **id;
  }
  return Err::failed("không còn số chứng từ trống");
}

bool refusal(const Err& err) { return err.kind == ErrorKind::InvalidInput || err.kind == ErrorKind::Locked; }

}  // namespace

Result<InvoiceReversal> reverse_uncounted_bookings(db::Connection& conn, std::string_view mst,
                                                   const std::vector<int64_t>& hoa_don_ids, std::string_view today) {
  InvoiceReversal out;
  if (hoa_don_ids.empty()) return out;
  auto naming = naming_vouchers(conn, mst, hoa_don_ids);
  if (!naming) return naming.err();
  std::optional<invoices::InvoiceToPost> invoice;
  for (const NamingVoucher& voucher : *naming) {
    if (!invoice || invoice->id != voucher.hoa_don_id) {
      auto stored = invoices::stored_invoice(conn, std::string(mst), voucher.hoa_don_id);
      if (!stored) return stored.err();
      invoice = std::move(*stored);
      if (!invoice) continue;
    }
    const invoices::Standing standing = invoices::standing_of(invoice->trang_thai);
    if (standing == invoices::Standing::Counts) continue;
    const std::string why = fmt::format("HĐ {}/{} {} trên cổng thuế", invoice->ky_hieu_hd, invoice->so_hd,
                                        invoices::standing_text(standing));
    if (voucher.nguon == "tay") {
      out.notes.push_back(fmt::format("Chứng từ nhập tay {} ghi sổ {}: cần kiểm tra", voucher.so_ct, why));
      continue;
    }
    if (!out.ngay) {
      auto day = first_open_day(conn, mst, today);
      if (!day && day.kind() == ErrorKind::Locked) {
        out.notes.push_back(fmt::format("Không đảo được chứng từ của các hóa đơn không còn hiệu lực: {}", day.error()));
        return out;
      }
      if (!day) return day.err();
      out.ngay = std::move(*day);
    }
    auto lines = voucher_lines(conn, voucher.id);
    if (!lines) return lines.err();
    auto written = write_reversal(conn, reversal_of(mst, voucher, std::move(*lines), *out.ngay, why), voucher.so_ct);
    if (!written && (refusal(written.err()) || written.kind() == ErrorKind::Failed)) {
      out.notes.push_back(fmt::format("Không đảo được {}: {}", voucher.so_ct, written.error()));
      continue;
    }
    if (!written) return written.err();
    ++out.reversed;
  }
  return out;
}

}  // namespace sokara::books
