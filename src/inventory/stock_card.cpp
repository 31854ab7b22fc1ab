#include "inventory/stock_card.h"

#include <chrono>
#include <cstdint>
#include <vector>

#include "books/item_stock.h"
#include "books/stock_reads.h"
#include "core/dates.h"
#include "inventory/records.h"

namespace sokara::inventory {

Result<records::ApiReply<TheKho>> ke_toan_the_kho(db::Pool& pool, const std::string& mst, const std::string& ma_vt,
                                                  const std::optional<std::string>& tu_ngay,
                                                  const std::optional<std::string>& den_ngay, const Clock& clock) {
  const std::chrono::year_month_day today = local_today(clock);
  TheKho card;
  card.ma_vt = ma_vt;
  card.tu_ngay = tu_ngay ? *tu_ngay : iso_date(today.year() / today.month() / std::chrono::day{1});
  card.den_ngay = den_ngay ? *den_ngay : iso_date(today);

  auto conn = pool.acquire();
  if (!conn) return conn.err();
  auto found = books::stock_card_item(**conn, mst, ma_vt);
  if (!found) return found.err();
  if (!*found) return records::ApiReply<TheKho>::failure(Err::not_found("Không tìm thấy vật tư có mã: " + ma_vt));
  const books::StockCardItem& item = **found;
  card.ten_vt = item.ten;
  card.dvt = item.dvt;
  card.tk_kho = item.tk_kho;
  card.pp_gia_von = item.pp_gia_von;

  // The opening is the stock every other figure reads at that date: all lines before the range, of every kind.
  auto stock = books::ItemStock::read(**conn, mst, item.id);
  if (!stock) return stock.err();
  const books::StockBalance opening = stock->before(card.tu_ngay);
  card.ton_dau_sl = opening.so_luong;
  card.ton_dau_tien = opening.so_tien;

  auto movements = books::item_movements(**conn, mst, item.id, card.tu_ngay, card.den_ngay);
  if (!movements) return movements.err();

  // The running balance moves as every stock figure does (books/item_stock.h), so the closing is the stock at the
  // range's last day.
  books::StockBalance ton{card.ton_dau_sl, card.ton_dau_tien};
  card.dong_the_kho.reserve(movements->size());
  for (const books::StockMovement& m : *movements) {
    DongTheKho line;
    line.ngay_ct = m.ngay_ct;
    line.so_ct = m.so_ct;
    line.loai_ct = m.loai_ct;
    line.dien_giai = m.dien_giai;
    line.don_gia = m.don_gia;
    if (m.loai_ct == "PN") {
      line.nhap_sl = m.so_luong;
      line.nhap_tien = m.so_tien;
      card.tong_nhap_sl += m.so_luong;
      card.tong_nhap_tien += m.so_tien;
    } else {
      // An issue beyond the stock empties it; the totals still count all of it.
      line.xuat_sl = m.so_luong;
      line.xuat_tien = m.so_tien;
      card.tong_xuat_sl += m.so_luong;
      card.tong_xuat_tien += m.so_tien;
    }
    ton = books::after_stock_movement(ton, m.loai_ct, m.so_luong, m.so_tien);
    line.ton_sl = ton.so_luong;
    line.ton_tien = ton.so_tien;
    card.dong_the_kho.push_back(std::move(line));
  }
  card.ton_cuoi_sl = ton.so_luong;
  card.ton_cuoi_tien = ton.so_tien;
  return records::api_ok_record(card);
}

}  // namespace sokara::inventory
