#include "inventory/stock_card.h"

#include <chrono>
#include <cstdint>
#include <vector>

#include "books/item_stock.h"
#include "core/dates.h"
#include "db/tolerant_rows.h"
#include "inventory/records.h"
#include "inventory/stock_sums.h"

namespace sokara::inventory {

namespace {

struct ItemRow {
  int64_t id = 0;
  std::string ten;
  std::string dvt = kDefaultUnit;
  std::string tk_kho = "156";
  std::string pp_gia_von = "binh_quan_cuoi_ky";
  static auto fields() {
    return std::make_tuple(records::field("id", &ItemRow::id), records::field("ten", &ItemRow::ten),
                           records::field("dvt", &ItemRow::dvt), records::field("tk_kho", &ItemRow::tk_kho),
                           records::field("pp_gia_von", &ItemRow::pp_gia_von));
  }
};

struct MovementRow {
  std::string ngay_ct;
  std::string so_ct;
  std::string loai_ct;
  std::string dien_giai;
  double so_luong = 0;
  double don_gia = 0;
  double so_tien = 0;
  static auto fields() {
    using M = MovementRow;
    return std::make_tuple(records::field("ngay_ct", &M::ngay_ct), records::field("so_ct", &M::so_ct),
                           records::field("loai_ct", &M::loai_ct), records::field("dien_giai", &M::dien_giai),
                           records::field("so_luong", &M::so_luong), records::field("don_gia", &M::don_gia),
                           records::field("so_tien", &M::so_tien));
  }
};

}  // namespace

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
  auto items = db::query_all_tolerant<ItemRow>(
      **conn, "SELECT id, ten, dvt, tk_kho, pp_gia_von FROM vat_tu_hang_hoa WHERE mst_cty = ? AND ma_vt = ? LIMIT 1",
      mst, ma_vt);
  if (!items) return items.err();
  if (items->empty()) return records::ApiReply<TheKho>::failure("Không tìm thấy vật tư có mã: " + ma_vt);
  const ItemRow& item = items->front();
  card.ten_vt = item.ten;
  card.dvt = item.dvt;
  card.tk_kho = item.tk_kho;
  card.pp_gia_von = item.pp_gia_von;

  auto opening = opening_stock(**conn, mst, item.id, card.tu_ngay);
  if (!opening) return opening.err();
  card.ton_dau_sl = opening->so_luong;
  card.ton_dau_tien = opening->so_tien;

  auto movements = db::query_all_tolerant<MovementRow>(
      **conn,
      "SELECT ct.ngay_ct AS ngay_ct, ct.so_ct AS so_ct, ct.loai_ct AS loai_ct,"
      " COALESCE(bt.dien_giai, ct.dien_giai, '') AS dien_giai, bt.so_luong AS so_luong, bt.don_gia AS don_gia,"
      " bt.so_tien AS so_tien"
      " FROM but_toan bt JOIN chung_tu ct ON ct.id = bt.chung_tu_id"
      " WHERE bt.mst_cty = ?1 AND bt.vat_tu_id = ?2 AND ct.ngay_ct >= ?3 AND ct.ngay_ct <= ?4"
      " ORDER BY ct.ngay_ct ASC, ct.id ASC, bt.id ASC",
      mst, item.id, card.tu_ngay, card.den_ngay);
  if (!movements) return movements.err();

  // The running balance moves as the items list's stock on hand does (books/item_stock.h).
  books::StockBalance ton{card.ton_dau_sl, card.ton_dau_tien};
  card.dong_the_kho.reserve(movements->size());
  for (const MovementRow& m : *movements) {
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
