#include "oversight/batch_stock_sync.h"

#include <fmt/format.h>

#include "books/items.h"
#include "db/memory_temp_store.h"
#include "db/sqlite.h"
#include "inventory/goods.h"
#include "invoices/counting.h"
#include "invoices/goods_json_reads.h"
#include "item_code/item_code.h"
#include "oversight/batch_posting.h"

namespace sokara::oversight {

namespace {

// Writes the note of one invoice and its lines inside a savepoint: all of it, or nothing. True when written; false
// when the invoice already has its note or a write failed.
Result<bool> sync_one(db::Connection& conn, const std::string& mst, const invoices::InvoiceGoodsJson& invoice,
                      const std::vector<goods_lines::DongHangHoa>& rows, const Clock& clock) {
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
  for (const goods_lines::DongHangHoa& row : rows) {
    if (!inventory::is_stock_line(row)) continue;
    const StockNoteLine line = stock_note_line(row, clock);
    if (auto st = books::add_item_if_missing(conn, mst, line.line.ma_vt, line.line.ghi_chu, line.dvt); !st) {
      return false;
    }
    if (auto st = inventory::insert_chi_tiet_phieu_kho(conn, **id, line.line); !st) return false;
  }
  if (auto st = step->release(); !st) return st.err();
  return true;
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
    auto conn = pool.acquire();
    if (!conn) return conn.err();
    // A savepoint per invoice: their undo records stay in memory, not in a temporary file.
    auto undo_in_memory = db::MemoryTempStore::begin(**conn);
    if (!undo_in_memory) return undo_in_memory.err();
    auto tx = db::Transaction::begin(**conn, db::Transaction::Mode::immediate);
    if (!tx) return tx.err();
    if (invoices) {
      for (const invoices::InvoiceGoodsJson& invoice : *invoices) {
        auto rows = inventory::read_stock_goods_lines(invoice.detail_json);
        if (!rows) {
          result.hoa_don_khong_doc_duoc.push_back(UnreadableInvoice{
              .hoa_don_id = invoice.id, .ky_hieu_hd = invoice.ky_hieu_hd, .so_hd = invoice.so_hd, .loi = rows.error()});
          continue;
        }
        if (rows->empty()) continue;
        auto written = sync_one(**conn, mst, invoice, *rows, clock);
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
    if (!invoices) {
      result.trang_thai = "CO_LOI";
      result.thong_bao += "; không đọc được hóa đơn mua vào: " + invoices.error();
    }
    if (auto left_out = invoices::count_left_out(pool, mst, invoices::InvoiceScope::window("mua_vao", {}, {}));
        left_out && left_out->total() > 0) {
      result.thong_bao += "; " + invoices::left_out_text(*left_out);
    }
    companies.push_back(std::move(result));
  }
  return batch_result(std::move(companies), clock);
}

}  // namespace sokara::oversight
