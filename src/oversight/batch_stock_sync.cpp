#include "oversight/batch_stock_sync.h"

#include <fmt/format.h>

#include <cmath>

#include "books/items.h"
#include "books/left_out.h"
#include "books/stock_reads.h"
#include "db/memory_temp_store.h"
#include "db/sqlite.h"
#include "inventory/goods.h"
#include "inventory/receipts.h"
#include "invoices/counting.h"
#include "invoices/goods_json_reads.h"
#include "item_code/item_code.h"
#include "oversight/batch_posting.h"

namespace sokara::oversight {

namespace {

// Amounts and quantities closer than this are the same.
constexpr double kSame = 0.01;

// The note lines of an invoice's goods: each goods line that moves stock and that its receipt brought in (the next
// received line of the same item, quantity and value, in order), with the receipt's code and figures. Goods the
// booking sent to an expense or a prepaid account were not received and have no line.
std::vector<StockNoteLine> received_note_lines(const std::vector<goods_lines::DongHangHoa>& rows,
                                               const std::vector<books::ReceivedGoods>& received, const Clock& clock) {
  std::vector<StockNoteLine> out;
  size_t next = 0;
  for (const goods_lines::DongHangHoa& row : rows) {
    if (next == received.size()) break;
    if (!inventory::is_stock_line(row)) continue;
    StockNoteLine line = stock_note_line(row, clock);
    const books::ReceivedGoods& in = received[next];
    if (in.ma_vt != line.line.ma_vt || std::fabs(in.so_luong - line.line.so_luong) > kSame ||
        std::fabs(in.so_tien - line.line.thanh_tien) > kSame) {
      continue;
    }
    ++next;
    line.line.so_luong = in.so_luong;
    line.line.don_gia = in.don_gia;
    line.line.thanh_tien = in.so_tien;
    out.push_back(std::move(line));
  }
  return out;
}

// Writes the note of one invoice and its lines inside a savepoint: all of it, or nothing. True when written; false
// when the invoice already has its note or a write failed.
Result<bool> sync_one(db::Connection& conn, const std::string& mst, const invoices::InvoiceGoodsJson& invoice,
                      const std::vector<StockNoteLine>& lines) {
  auto step = db::Savepoint::begin(conn);
  if (!step) return step.err();
  const inventory::StockNote note{
      .mst_cty = mst,
      .so_phieu = "PNK-" + invoice.so_hd,
      .loai_phieu = "NHAP",
      .ngay_phieu = invoice.ngay_hd,
      .ma_doi_tuong = invoice.mst_nguoi_ban,
      .ten_doi_tuong = invoice.ten_nguoi_ban,
      .dien_giai = fmt::format("Nhập kho theo HĐ mua {}/{}", invoice.ky_hieu_hd, invoice.so_hd),
      .hoa_don_id = invoice.id};
  auto id = inventory::insert_phieu_kho(conn, note);
  if (!id || !*id) return false;  // the savepoint rolls back
  for (const StockNoteLine& line : lines) {
    if (auto st = inventory::insert_chi_tiet_phieu_kho(conn, **id, line.line); !st) return false;
  }
  if (auto st = step->release(); !st) return st.err();
  return true;
}

// Adds the catalogue item of every goods line that moves stock when the company has none of its code, with the
// notes' accounts; the receipts then write each line's name and unit into it.
Status add_missing_items(db::Pool& pool, const std::string& mst,
                         const std::vector<invoices::InvoiceGoodsJson>& invoices, const Clock& clock) {
  auto conn = pool.acquire();
  if (!conn) return conn.err();
  auto tx = db::Transaction::begin(**conn, db::Transaction::Mode::immediate);
  if (!tx) return tx.err();
  for (const invoices::InvoiceGoodsJson& invoice : invoices) {
    auto rows = inventory::read_stock_goods_lines(invoice.detail_json);
    if (!rows) continue;
    for (const goods_lines::DongHangHoa& row : *rows) {
      if (!inventory::is_stock_line(row)) continue;
      const StockNoteLine line = stock_note_line(row, clock);
      if (auto st = books::add_item_if_missing(**conn, mst, line.line.ma_vt, line.line.ghi_chu, line.dvt); !st) {
        return st;
      }
    }
  }
  return tx->commit();
}

}  // namespace

StockNoteLine stock_note_line(const goods_lines::DongHangHoa& goods, const Clock& clock) {
  StockNoteLine out;
  out.line.ghi_chu = goods.ten;
  out.dvt = inventory::goods_line_unit(goods);
  out.line.ma_vt = item_code::sinh_ma_vat_tu(goods.ten, clock);
  out.line.so_luong = inventory::stock_line_quantity(goods);
  out.line.don_gia = goods.don_gia;
  out.line.thanh_tien = inventory::stock_line_amount(goods);
  return out;
}

Result<KetQuaBatch> service_hub_chay_batch_dong_bo_kho(db::Pool& pool, const std::vector<std::string>& mst_list,
                                                       const Clock& clock) {
  std::vector<KetQuaBatchMst> companies;
  for (const std::string& mst : mst_list) {
    KetQuaBatchMst result{.mst = mst, .ten_cty = batch_company_name(pool, mst)};
    auto invoices = invoices::purchases_with_detail_json(pool, mst);  // unreadable: reported, no notes
    // The receipts first, as the stock receipts write them: the stock card and the items list count them, and the
    // notes list what they brought in.
    std::vector<std::string> undated;
    if (invoices) {
      if (auto st = add_missing_items(pool, mst, *invoices, clock); !st) return st.err();
      auto received = inventory::receive_purchases(pool, mst, std::nullopt, std::nullopt);
      if (!received) return received.err();
      undated = std::move(received->undated);
    }
    auto conn = pool.acquire();
    if (!conn) return conn.err();
    // A savepoint per invoice: their undo records stay in memory, not in a temporary file.
    auto undo_in_memory = db::MemoryTempStore::begin(**conn);
    if (!undo_in_memory) return undo_in_memory.err();
    auto tx = db::Transaction::begin(**conn, db::Transaction::Mode::immediate);
    if (!tx) return tx.err();
    if (invoices) {
      auto received = books::received_goods_by_invoice(**conn, mst);
      if (!received) return received.err();
      for (const invoices::InvoiceGoodsJson& invoice : *invoices) {
        auto rows = inventory::read_stock_goods_lines(invoice.detail_json);
        if (!rows) {
          result.hoa_don_khong_doc_duoc.push_back(UnreadableInvoice{
              .hoa_don_id = invoice.id, .ky_hieu_hd = invoice.ky_hieu_hd, .so_hd = invoice.so_hd, .loi = rows.error()});
          continue;
        }
        if (rows->empty()) continue;
        // Without a receipt nothing came into stock (its period is locked, it has no date, or it is all expense).
        const auto in_stock = received->find(invoice.id);
        if (in_stock == received->end()) continue;
        auto written = sync_one(**conn, mst, invoice, received_note_lines(*rows, in_stock->second, clock));
        if (!written) return written.err();
        if (*written) ++result.so_phieu_kho_tao;
      }
    }
    if (auto st = tx->commit(); !st) return st.err();
    result.thong_bao = fmt::format("Đã tạo {} phiếu nhập kho", result.so_phieu_kho_tao);
    if (!result.hoa_don_khong_doc_duoc.empty()) {
      std::vector<std::string> named;
      for (const UnreadableInvoice& h : result.hoa_don_khong_doc_duoc) {
        named.push_back(inventory::unreadable_goods_text(h.ky_hieu_hd, h.so_hd, h.loi));
      }
      result.trang_thai = "CO_LOI";
      result.thong_bao += inventory::unreadable_goods_note(named);
    }
    result.thong_bao += inventory::undated_note(undated);
    if (!invoices) {
      result.trang_thai = "CO_LOI";
      result.thong_bao += "; không đọc được hóa đơn mua vào: " + invoices.error();
    }
    if (auto left_out = books::count_left_out(pool, mst, invoices::InvoiceScope::window("mua_vao", {}, {}));
        left_out && left_out->total() > 0) {
      result.thong_bao += "; " + invoices::left_out_text(*left_out);
    }
    companies.push_back(std::move(result));
  }
  return batch_result(std::move(companies), clock);
}

}  // namespace sokara::oversight
