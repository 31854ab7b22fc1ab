// A started local store with the stock commands over it: calls go through the real argument reader; helpers seed
// invoices with goods lines in either stored form, vouchers (through the voucher writer), items and period locks, and
// read the stored rows back.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "books/items.h"
#include "books/stock_reads.h"
#include "inventory/commands.h"
#include "support/invoice_seed.h"
#include "support/result_assert.h"
#include "support/store_test.h"
#include "support/voucher_seed.h"

namespace sokara::testing {

// One goods line; an absent value leaves its key out.
struct Goods {
  std::optional<std::string> ten{};
  std::optional<double> sluong{};
  std::optional<double> dgia{};
  std::optional<double> thtien{};
  std::optional<std::string> dvtinh{};
};

// One goods line: its number `stt`, the name under `name_key`, then the values given.
inline Json goods_line(const Goods& goods, Json stt, const char* name_key) {
  Json line = {{"stt", std::move(stt)}};
  if (goods.ten) line[name_key] = *goods.ten;
  if (goods.dvtinh) line["dvtinh"] = *goods.dvtinh;
  if (goods.sluong) line["sluong"] = *goods.sluong;
  if (goods.dgia) line["dgia"] = *goods.dgia;
  if (goods.thtien) line["thtien"] = *goods.thtien;
  return line;
}

// The line rows form of a detail: an array of {stt (text), thhdvu, dvtinh, sluong, dgia, thtien}.
inline std::string line_rows(const std::vector<Goods>& goods) {
  Json lines = Json::array();
  for (std::size_t i = 0; i < goods.size(); ++i) lines.push_back(goods_line(goods[i], std::to_string(i + 1), "thhdvu"));
  return write_json(lines);
}

// The portal's invoice object: lines under "hdhhdvu", numbered by JSON numbers, the name under "ten".
inline std::string portal_object(const std::vector<Goods>& goods) {
  Json lines = Json::array();
  for (std::size_t i = 0; i < goods.size(); ++i) lines.push_back(goods_line(goods[i], i + 1, "ten"));
  return write_json(Json{{"nbmst", "0300000001"}, {"shdon", 1}, {"hdhhdvu", std::move(lines)}});
}

inline constexpr const char* kMst = "0101000000";

class InventoryTest : public StoreTest {
 protected:
  std::vector<CommandEntry> commands_under_test() override { return inventory::commands(); }

  Json sync(Json args = Json{{"mst", kMst}}) { return data("ke_toan_sync_kho_tu_hoa_don_mua", args); }

  // A purchase (or, with `chieu` "ban_ra", sales) invoice of the company with `detail` in `hoa_don`.`detail_json`.
  int64_t invoice(const std::string& so_hd, std::optional<std::string> ngay_hd, std::optional<std::string> detail,
                  const std::string& chieu = "mua_vao", const std::string& ky_hieu_hd = "C24TAA",
                  const std::string& ten_nguoi_ban = "Công ty TNHH Minh Phát") {
    InvoiceRow row;
    row.chieu = chieu;
    row.so_hd = so_hd;
    row.ky_hieu_hd = ky_hieu_hd;
    row.ngay_hd = std::move(ngay_hd);
    row.ten_nguoi_ban = ten_nguoi_ban;
    row.mst_cty = kMst;
    row.legacy_detail_json = std::move(detail);
    return seed_invoice(*state->db, row);
  }

  // A voucher of kind `loai_ct` with one line of item `ma_vt` (looked up in the company's catalogue; none when it
  // is not there), written by the voucher writer.
  void movement(const std::string& loai_ct, const std::string& so_ct, const std::string& ngay_ct,
                const std::string& ma_vt, double so_luong, double so_tien) {
    books::ButToan line = journal_line("632", "156", so_tien);
    {
      auto conn = state->db->acquire();
      ASSERT_OK(conn);
      auto item = books::item_id_of_code(**conn, kMst, ma_vt);
      ASSERT_OK(item);
      line.vat_tu_id = *item;
    }
    line.so_luong = so_luong;
    if (so_luong != 0) line.don_gia = so_tien / so_luong;
    books::NewVoucher v = voucher(kMst, so_ct, ngay_ct, loai_ct, {line});
    v.dien_giai = "Chứng từ";
    seed_voucher(*state->db, v);
  }

  void lock(const std::string& ky) {
    exec_values("INSERT INTO ky_khoa_so (mst_cty, ky, khoa) VALUES (?, ?, 1)", kMst, ky);
  }

  // "quantity/value" of a stock figure.
  static std::string figure(double so_luong, double so_tien) {
    return Json(so_luong).dump() + "/" + Json(so_tien).dump();
  }

  // The opening and the closing figures of the stock card of `ma_vt` over `tu`..`den`.
  std::pair<std::string, std::string> card_ends(const std::string& ma_vt, const std::string& tu,
                                                const std::string& den) {
    const Json card = data("ke_toan_the_kho", Json{{"mst", kMst}, {"maVt", ma_vt}, {"tuNgay", tu}, {"denNgay", den}});
    return {figure(card["ton_dau_sl"], card["ton_dau_tien"]), figure(card["ton_cuoi_sl"], card["ton_cuoi_tien"])};
  }

  // The figure the items list shows for `ma_vt` ("" when it does not list it).
  std::string listed(const std::string& ma_vt) {
    auto items = books::lay_danh_sach_vat_tu(*state, kMst);
    EXPECT_OK(items);
    if (!items) return "";
    for (const books::VatTuHangHoa& item : *items) {
      if (item.ma_vt == ma_vt) return figure(item.so_luong_ton, item.gia_von_ton);
    }
    return "";
  }

  // The stock of `ma_vt` after every line dated up to `through`, replayed here from the journal's rows: a line of a
  // PN voucher adds, any other takes away, neither quantity nor value ever below 0, in date, voucher and line order.
  std::string replayed(const std::string& ma_vt, const std::string& through = "9999-12-31") {
    double so_luong = 0;
    double so_tien = 0;
    for (const std::string& row :
         rows("SELECT ct.loai_ct, bt.so_luong, bt.so_tien FROM but_toan bt JOIN chung_tu ct ON ct.id = bt.chung_tu_id"
              " JOIN vat_tu_hang_hoa v ON v.id = bt.vat_tu_id WHERE v.mst_cty = '0101000000' AND v.ma_vt = '" +
              ma_vt + "' AND ct.ngay_ct <= '" + through + "' ORDER BY ct.ngay_ct, ct.id, bt.id")) {
      const size_t a = row.find('|');
      const size_t b = row.find('|', a + 1);
      const double q = std::stod(row.substr(a + 1, b - a - 1));
      const double v = std::stod(row.substr(b + 1));
      if (row.substr(0, a) == "PN") {
        so_luong += q;
        so_tien += v;
      } else {
        so_luong = std::max(so_luong - q, 0.0);
        so_tien = std::max(so_tien - v, 0.0);
      }
    }
    return figure(so_luong, so_tien);
  }

  // The balance of account 156 over the company's journal (debits less credits), straight from the tables.
  double account_156() {
    return std::stod(
        value("SELECT TOTAL(CASE WHEN tk_no = '156' THEN so_tien END) - TOTAL(CASE WHEN tk_co = '156' THEN so_tien END)"
              " FROM but_toan WHERE mst_cty = '0101000000'"));
  }
};

}  // namespace sokara::testing
