#include "auto_journal/posting.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "auto_journal/memory.h"
#include "books/closed_periods.h"
#include "books/company_registry.h"
#include "books/invoice_booking.h"
#include "books/period_lock.h"
#include "books/voucher_writer.h"
#include "core/log.h"
#include "db/tolerant_rows.h"
#include "invoices/counting.h"
#include "invoices/posting_reads.h"

namespace sokara::auto_journal {

namespace {

// Amounts closer to zero than this are no amount at all.
constexpr double kNoAmount = 0.001;

using Group = std::vector<const PreviewJournalLine*>;

// A group of lines to post, with the invoice it names as stored (none when the company has no such invoice).
struct OpenGroup {
  int64_t hd_id = 0;
  const Group* lines = nullptr;
  std::optional<invoices::InvoiceToPost> invoice;
};

books::ButToan goods_line(const PreviewJournalLine& line) {
  books::ButToan entry;
  entry.tk_no = line.tk_no;
  entry.tk_co = line.tk_co;
  entry.so_tien = line.tien_hang;
  entry.dien_giai = line.dien_giai;
  entry.so_luong = line.so_luong;
  entry.don_gia = line.don_gia;
  return entry;
}

// The VAT line of an invoice of the direction, on the accounts of the company's `regime`.
books::BookingLine vat_line(bool ban_ra, double tien_thue, books::Regime regime) {
  using books::Posting;
  const auto account = [&](Posting posting) { return std::string(books::posting_account(regime, posting)); };
  return ban_ra ? books::booking_line(books::BookingPart::Vat, account(Posting::Receivable),
                                      account(Posting::OutputVat), tien_thue, "Thuế GTGT đầu ra phải nộp")
                : books::booking_line(books::BookingPart::Vat, account(Posting::InputVat), account(Posting::Payable),
                                      tien_thue, "Thuế GTGT đầu vào được khấu trừ");
}

}  // namespace

Result<records::ApiReply<JournalPosting>> ke_toan_confirm_auto_journal(const AppState& state,
                                                                       const ConfirmJournalParams& params) {
  if (params.lines.empty())
    return records::ApiReply<JournalPosting>::failure(
        Err::invalid_input("Không có dòng bút toán nào được chọn để ghi sổ"));
  const bool ban_ra = params.chieu == "ban_ra";
  const bool learns = params.chieu == "mua_vao";

  std::map<int64_t, Group> groups;
  for (const auto& line : params.lines) groups[line.hd_id].push_back(&line);

  // The invoices as stored and a first reading of the locks, before the batch's transaction (the voucher writer reads
  // the locks again under the batch's write lock). The lines come from the client: an invoice that does not count, or
  // whose voucher date or stored date lies in a locked period, is not posted.
  std::vector<OpenGroup> open;
  invoices::LeftOut left_out;
  // The invoices passed over, named as the user knows them ("HĐ C24TAA/7"): in a locked period, or whose number
  // another invoice's voucher holds.
  std::vector<std::string> in_locked_period;
  std::vector<std::string> number_taken;
  auto named = [](const PreviewJournalLine& line) { return fmt::format("HĐ {}/{}", line.ky_hieu_hd, line.so_hd); };
  {
    auto conn = state.db->acquire();
    if (!conn) return conn.err();
    for (const auto& [hd_id, lines] : groups) {
      auto stored = invoices::stored_invoice(**conn, params.mst, hd_id);
      if (!stored) return stored.err();
      if (*stored) {
        const invoices::Standing standing = invoices::standing_of((*stored)->trang_thai);
        if (standing == invoices::Standing::Cancelled) ++left_out.cancelled;
        if (standing == invoices::Standing::Replaced) ++left_out.replaced;
        if (standing != invoices::Standing::Counts) continue;
      }
      auto locked = books::kiem_tra_ky_khoa_so(**conn, params.mst, lines.front()->ngay_hd);
      if (!locked) return locked.err();
      if (!*locked && *stored && (*stored)->ngay_hd && *(*stored)->ngay_hd != lines.front()->ngay_hd) {
        locked = books::kiem_tra_ky_khoa_so(**conn, params.mst, *(*stored)->ngay_hd);
        if (!locked) return locked.err();
      }
      if (*locked) {
        in_locked_period.push_back(named(*lines.front()));
        continue;
      }
      open.push_back(OpenGroup{hd_id, &lines, std::move(*stored)});
    }
  }

  auto conn = state.db->acquire();
  if (!conn) return conn.err();
  auto tx = db::Transaction::begin(**conn, db::Transaction::Mode::immediate);
  if (!tx) return tx.err();
  auto regime = books::company_regime(**conn, params.mst);
  if (!regime) return regime.err();

  int64_t created_chung_tu = 0;
  int64_t created_but_toan = 0;
  std::vector<std::string> mismatches;
  books::ClosedPeriodWrites closed;
  for (const OpenGroup& group : open) {
    const PreviewJournalLine& first = *group.lines->front();
    books::InvoiceBooking booking;
    booking.sale = ban_ra;
    if (group.invoice) {
      const invoices::InvoiceToPost& h = *group.invoice;
      booking.party = ban_ra ? books::InvoiceParty{h.mst_nguoi_mua, h.ten_nguoi_mua, h.dia_chi_nguoi_mua}
                             : books::InvoiceParty{h.mst_nguoi_ban, h.ten_nguoi_ban, h.dia_chi_nguoi_ban};
    } else {
      booking.party = books::InvoiceParty{first.mst_doi_tac, first.ten_doi_tac, std::nullopt};
    }
    books::NewVoucher& voucher = booking.voucher;
    voucher.mst_cty = params.mst;
    voucher.loai_ct = ban_ra ? "BH" : "MH";
    voucher.so_ct = voucher.loai_ct + first.so_hd;
    voucher.ngay_ct = first.ngay_hd;
    voucher.dien_giai = fmt::format("{} HĐ {}/{} - {}", ban_ra ? "Bán hàng" : "Mua hàng", first.ky_hieu_hd, first.so_hd,
                                    first.ten_doi_tac);
    voucher.nguon = "smart_auto_journal";
    voucher.hoa_don_id = group.hd_id;
    double tong_tien = 0;
    double tien_thue = 0;
    for (const PreviewJournalLine* line : *group.lines) {
      tong_tien += line->tien_hang + line->tien_thue;
      tien_thue += line->tien_thue;
      if (std::fabs(line->tien_hang) > kNoAmount)
        booking.lines.push_back({books::BookingPart::Value, goods_line(*line)});
    }
    if (std::fabs(tien_thue) > kNoAmount) booking.lines.push_back(vat_line(ban_ra, tien_thue, *regime));
    voucher.tong_tien = tong_tien;

    auto written = books::book_invoice(**conn, booking);
    // Locked while the batch waited to write: passed over like a group found locked before.
    if (!written && written.kind() == ErrorKind::Locked) {
      in_locked_period.push_back(named(first));
      continue;
    }
    if (!written) return written.err();
    if (written->number_taken) number_taken.push_back(fmt::format("{} (số {} đã có)", named(first), voucher.so_ct));
    if (!written->voucher_id) continue;  // nothing missing, or the number is taken
    created_but_toan += written->lines_written;
    ++created_chung_tu;
    closed.add(voucher.ngay_ct, written->moves_result);

    if (learns) {
      for (const PreviewJournalLine* line : *group.lines) {
        if (line->ten_hang.empty()) continue;
        auto learned =
            ghi_nho_but_toan(**conn, params.mst, line->mst_doi_tac, line->ten_hang, line->tk_no, line->tk_co);
        if (learned) continue;
        // A posting that could not be learned is still posted, unless the failure ended the whole transaction.
        if ((*conn)->autocommit()) return learned.err();
        log_line("auto_journal", "không ghi nhớ được bút toán đã học: " + learned.error());
      }
    }
    if (group.invoice) {
      if (auto differs = books::booking_mismatch(written->after, group.invoice->ky_hieu_hd + "/" + group.invoice->so_hd,
                                                 group.invoice->tien_thue, group.invoice->tong_tien)) {
        mismatches.push_back(std::move(*differs));
      }
    }
  }
  // A batch that wrote nothing because its periods are locked is refused, never answered as a success of 0 vouchers.
  if (created_chung_tu == 0 && !in_locked_period.empty() && number_taken.empty()) {
    tx->rollback();
    return records::ApiReply<JournalPosting>::failure(
        Err::locked(fmt::format("Không ghi sổ được: kỳ kế toán của {} đã khóa sổ", fmt::join(in_locked_period, ", "))));
  }
  auto closing = closed.note(**conn, params.mst);
  if (!closing) return closing.err();
  if (auto st = tx->commit(); !st) return st.err();
  if (*closing) mismatches.insert(mismatches.begin(), std::move(**closing));
  if (!number_taken.empty()) {
    mismatches.insert(mismatches.begin(), fmt::format("Chưa ghi sổ {} hóa đơn vì số chứng từ đã có: {}",
                                                      number_taken.size(), fmt::join(number_taken, ", ")));
  }
  if (!in_locked_period.empty()) {
    mismatches.insert(mismatches.begin(), fmt::format("Chưa ghi sổ {} hóa đơn trong kỳ đã khóa sổ: {}",
                                                      in_locked_period.size(), fmt::join(in_locked_period, ", ")));
  }
  return records::api_ok_record(
      JournalPosting{.created_but_toan = created_but_toan, .created_chung_tu = created_chung_tu},
      invoices::with_left_out(books::joined_notes(mismatches), left_out));
}

}  // namespace sokara::auto_journal
