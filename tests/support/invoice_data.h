// Deterministic, realistic invoice data for tests and benchmarks: companies with Vietnamese names, valid tax codes and
// addresses, and their sales and purchase invoices (symbols, numbers, dates, amounts, statuses, the portal's raw JSON
// and the goods lines in both stored forms), written straight into a migrated database. The same seed always gives
// the same rows, on every machine.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/result.h"
#include "db/sqlite.h"
#include "local_at_rest/column_cipher.h"

namespace sokara::testing {

// One invoice as the store holds it: the `hoa_don` columns, plus the goods lines of its older `detail_json` column
// and of its `hoa_don_detail` row (none: no such row).
struct InvoiceRow {
  // None: the next id the table gives.
  std::optional<int64_t> id;
  std::string loai_hd = "Hóa đơn giá trị gia tăng";
  std::string chieu = "mua_vao";
  std::string ky_hieu_mau = "1";
  std::string ky_hieu_hd = "C24TAA";
  std::string so_hd = "1";
  std::optional<std::string> ngay_hd = "2024-03-05";
  std::optional<std::string> ma_cqt;
  std::string mst_nguoi_ban = "0100109106";
  std::string ten_nguoi_ban = "Công ty TNHH Minh Phát";
  std::optional<std::string> dia_chi_nguoi_ban;
  std::optional<std::string> mst_nguoi_mua;
  std::optional<std::string> ten_nguoi_mua;
  std::optional<std::string> dia_chi_nguoi_mua;
  double tien_truoc_thue = 0;
  std::string thue_suat = "10%";
  double tien_thue = 0;
  double tong_tien = 0;
  std::string dong_tien = "VND";
  std::optional<double> ty_gia;
  std::optional<std::string> hinh_thuc_tt;
  std::string trang_thai = "Hợp lệ";
  std::optional<std::string> ket_qua_kiem_tra;
  std::optional<std::string> ma_hd_goc;
  std::optional<std::string> raw_json;
  std::optional<std::string> file_pdf;
  std::optional<std::string> file_xml;
  std::string mst_cty = "0100109106";
  // None: the column's default (the time of insertion).
  std::optional<std::string> created_at;
  // `hoa_don`.`detail_json`: a JSON array of goods lines {stt (text), thhdvu, dvtinh, sluong, dgia, thtien}.
  std::optional<std::string> legacy_detail_json;
  // `hoa_don_detail`.`detail_json`: the portal's invoice object, goods lines under "hdhhdvu".
  std::optional<std::string> detail_json;
};

// Inserts `row` (and its detail row when it has one); gives the new invoice's id.
Result<int64_t> insert_invoice(db::Connection& conn, const InvoiceRow& row);

// Inserts every row in order in one transaction (all or none); gives their ids in the same order.
Result<std::vector<int64_t>> insert_invoices(db::Connection& conn, const std::vector<InvoiceRow>& rows);

// A company or trading partner.
struct Party {
  std::string mst;
  std::string ten;
  std::string dia_chi;
};

// The realistic values, drawn from one seeded sequence.
class InvoiceFaker {
 public:
  explicit InvoiceFaker(uint64_t seed);

  // A company: "Công ty TNHH Thương mại Minh Phát", a 10-digit tax code with a valid check digit (sometimes a
  // 13-digit branch code "…-001"), an address in the province of the code.
  Party party();

  // One invoice of `owner` with `partner`, direction "ban_ra" (owner sells) or "mua_vao" (owner buys), dated
  // `ngay_hd` (none: undated), numbered `so_hd` in series `ky_hieu_hd`; 1 to 6 goods lines whose amounts add up to
  // the invoice's, and the portal's raw JSON with `ntao`.
  InvoiceRow invoice(const Party& owner, const Party& partner, const std::string& chieu,
                     const std::optional<std::string>& ngay_hd, const std::string& ky_hieu_hd, int64_t so_hd,
                     bool with_detail);

  // Every invoice made from now on has `n` goods lines (0: 1 to 6, mostly 1 or 2).
  void set_goods_lines(int n) { goods_lines_ = n; }

  // A draw in [0, n).
  uint64_t below(uint64_t n);
  // A draw in [0, 1).
  double unit();

 private:
  uint64_t next();
  uint64_t state_;
  int goods_lines_ = 0;
};

struct InvoiceDataOptions {
  uint64_t seed = 1;
  int companies = 1;
  int64_t invoices_per_company = 1000;
  // Invoice dates are spread over [from, to].
  std::string from = "2023-01-01";
  std::string to = "2024-12-31";
  // Share of invoices stored without a date, and of invoices with goods-line detail.
  double undated_share = 0.0;
  double detail_share = 1.0;
  // Goods lines per invoice; 0: 1 to 6, mostly 1 or 2.
  int goods_lines = 0;
  // Suppliers and customers of each company.
  int partners = 400;
  // When set, each company is also registered in `cau_hinh_cong_ty` with a portal password encrypted under it.
  std::optional<CipherKey> company_key;
  // Called after every batch with the number of invoices written so far.
  std::function<void(int64_t)> progress;
  // For a large data set: everything in one transaction, the invoice table's secondary indexes and triggers dropped
  // for the load and made again after it (the same rows and schema, written several times faster).
  bool bulk = false;
};

// Fills a migrated database: `options.companies` companies, each with its invoices (about half sales, half
// purchases), committed in batches. Gives the companies in the order written.
Result<std::vector<Party>> generate_invoices(db::Connection& conn, const InvoiceDataOptions& options);

}  // namespace sokara::testing
