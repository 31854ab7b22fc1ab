#include "auto_journal/posting.h"

#include <fmt/format.h>

#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "auto_journal/memory.h"
#include "books/period_lock.h"
#include "books/voucher_writer.h"
#include "core/log.h"
#include "db/tolerant_rows.h"
#include "invoices/posting_reads.h"

namespace sokara::auto_journal {

namespace {

// Amounts closer to zero than this are no amount at all.
constexpr double kNoAmount = 0.001;

// Whether the group may not be posted: its voucher's date, or the date the invoice is stored with (the lines come
// from the client and may say otherwise), lies in a locked period of the company.
Result<bool> group_locked(db::Pool& pool, const std::string& mst, int64_t hd_id, const std::string& ngay_ct) {
  auto locked = books::kiem_tra_ky_khoa_so(pool, mst, ngay_ct);
  if (!locked || *locked) return locked;
  auto stored = invoices::stored_invoice_date(pool, mst, hd_id);
  if (!stored) return stored.err();
  if (!*stored || **stored == ngay_ct) return false;
  return books::kiem_tra_ky_khoa_so(pool, mst, **stored);
}

using Group = std::vector<const PreviewJournalLine*>;

}  // namespace

Result<records::ApiReply<JournalPosting>> ke_toan_confirm_auto_journal(const AppState& state,
                                                                       const ConfirmJournalParams& params) {
  if (params.lines.empty())
    return records::ApiReply<JournalPosting>::failure("Không có dòng bút toán nào được chọn để ghi sổ");
  const bool ban_ra = params.chieu == "ban_ra";
  const bool learns = params.chieu == "mua_vao";

  std::map<int64_t, Group> groups;
  for (const auto& line : params.lines) groups[line.hd_id].push_back(&line);

  // A first reading of the locks sorts out the groups to post; the voucher writer reads them again under the
  // batch's write lock.
  std::vector<std::pair<int64_t, const Group*>> open;
  for (const auto& [hd_id, lines] : groups) {
    auto locked = group_locked(*state.db, params.mst, hd_id, lines.front()->ngay_hd);
    if (!locked) return locked.err();
    if (!*locked) open.emplace_back(hd_id, &lines);
  }

  auto conn = state.db->acquire();
  if (!conn) return conn.err();
  auto tx = db::Transaction::begin(**conn, db::Transaction::Mode::immediate);
  if (!tx) return tx.err();

  int64_t created_chung_tu = 0;
  int64_t created_but_toan = 0;
  for (const auto& [hd_id, group] : open) {
    const PreviewJournalLine& first = *group->front();
    books::NewVoucher voucher;
    voucher.mst_cty = params.mst;
    voucher.loai_ct = ban_ra ? "BH" : "MH";
    voucher.so_ct = voucher.loai_ct + first.so_hd;
    voucher.ngay_ct = first.ngay_hd;
    voucher.dien_giai = fmt::format("{} HĐ {}/{} - {}", ban_ra ? "Bán hàng" : "Mua hàng", first.ky_hieu_hd, first.so_hd,
                                    first.ten_doi_tac);
    voucher.nguon = "smart_auto_journal";
    voucher.hoa_don_id = hd_id;
    double tong_tien = 0;
    double tien_thue = 0;
    for (const PreviewJournalLine* line : *group) {
      tong_tien += line->tien_hang + line->tien_thue;
      tien_thue += line->tien_thue;
    }
    auto id = books::insert_voucher_header(**conn, voucher, tong_tien, books::DuplicateNumber::Skip);
    // Locked while the batch waited to write: passed over like a group found locked before.
    if (!id && id.kind() == ErrorKind::Locked) continue;
    if (!id) return id.err();
    if (!*id) continue;

    std::vector<books::ButToan> goods;
    for (const PreviewJournalLine* line : *group) {
      if (std::fabs(line->tien_hang) <= kNoAmount) continue;
      books::ButToan entry;
      entry.tk_no = line->tk_no;
      entry.tk_co = line->tk_co;
      entry.so_tien = line->tien_hang;
      entry.dien_giai = line->dien_giai;
      entry.so_luong = line->so_luong;
      entry.don_gia = line->don_gia;
      goods.push_back(std::move(entry));
    }
    if (auto st = books::insert_voucher_lines(**conn, params.mst, **id, goods); !st) return st.err();
    created_but_toan += static_cast<int64_t>(goods.size());

    if (learns) {
      for (const PreviewJournalLine* line : *group) {
        if (line->ten_hang.empty()) continue;
        auto learned =
            ghi_nho_but_toan(**conn, params.mst, line->mst_doi_tac, line->ten_hang, line->tk_no, line->tk_co);
        if (learned) continue;
        // A posting that could not be learned is still posted, unless the failure ended the whole transaction.
        if ((*conn)->autocommit()) return learned.err();
        log_line("auto_journal", "không ghi nhớ được bút toán đã học: " + learned.error());
      }
    }

    if (std::fabs(tien_thue) > kNoAmount) {
      auto vat =
          ban_ra ? books::ghi_but_toan(**conn, params.mst, **id, "131", "33311", tien_thue, "Thuế GTGT đầu ra phải nộp")
                 : books::ghi_but_toan(**conn, params.mst, **id, "1331", "331", tien_thue,
                                       "Thuế GTGT đầu vào được khấu trừ");
      if (!vat) return vat.err();
      ++created_but_toan;
    }
    ++created_chung_tu;
  }
  if (auto st = tx->commit(); !st) return st.err();
  return records::api_ok_record(
      JournalPosting{.created_but_toan = created_but_toan, .created_chung_tu = created_chung_tu});
}

}  // namespace sokara::auto_journal
