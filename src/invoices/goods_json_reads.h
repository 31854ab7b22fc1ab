// Reads of a company's invoices together with the goods-line JSON stored in the invoice row's own column, as the
// stock features make receipts, issues and checks from them. Read-only; a stored value of the wrong kind reads as an
// empty text or 0 instead of failing the read (db/tolerant_rows.h). Invoices whose column is NULL are never read.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "core/result.h"
#include "db/pool.h"
#include "invoices/columns.h"

namespace sokara::invoices {

// An invoice with its seller (and the seller's address, none when NULL) and its stored goods-line JSON (the reads leave
// out invoices without one); an undated invoice reads with the date "".
struct InvoiceGoodsJson {
  int64_t id = 0;
  std::string so_hd;
  std::string ky_hieu_hd;
  std::string ngay_hd;
  std::string mst_nguoi_ban;
  std::string ten_nguoi_ban;
  std::optional<std::string> dia_chi_nguoi_ban;
  std::string detail_json;
  static constexpr const char* kRecordName = "InvoiceGoodsJson";
  static auto fields() {
    using I = InvoiceGoodsJson;
    return std::make_tuple(col::id(&I::id), col::so_hd(&I::so_hd), col::ky_hieu_hd(&I::ky_hieu_hd),
                           col::ngay_hd.or_default(&I::ngay_hd), col::mst_nguoi_ban(&I::mst_nguoi_ban),
                           col::ten_nguoi_ban(&I::ten_nguoi_ban), col::dia_chi_nguoi_ban(&I::dia_chi_nguoi_ban),
                           col::detail_json.or_default(&I::detail_json));
  }
};

enum class DateOrder { OldestFirst, NewestFirst };

// The counted invoices (counting.h) of `mst` in direction `chieu` ("ban_ra" or "mua_vao") with goods-line JSON, dated
// from `tu_ngay` to `den_ngay` (text comparison, both ends included; a given bound leaves out undated invoices, an
// absent one drops its condition), by date and then id, oldest or newest first. The error is the database's text.
Result<std::vector<InvoiceGoodsJson>> invoices_with_goods_json(db::Connection& conn, const std::string& mst,
                                                               const std::string& chieu,
                                                               const std::optional<std::string>& tu_ngay,
                                                               const std::optional<std::string>& den_ngay,
                                                               DateOrder order);

// The invoices `ids` of `mst` in direction `chieu` with goods-line JSON, whatever their status, by id (a feature that
// follows invoices whose status just changed). The error is the database's text.
Result<std::vector<InvoiceGoodsJson>> invoices_with_goods_json_of(db::Connection& conn, const std::string& mst,
                                                                  const std::string& chieu,
                                                                  const std::vector<int64_t>& ids);

// The counted purchase invoices of `mst` with goods-line JSON, every date, by id. The error is the database's text.
Result<std::vector<InvoiceGoodsJson>> purchases_with_detail_json(db::Pool& pool, const std::string& mst);

}  // namespace sokara::invoices
