// The SELECT lists derived from the invoice records' field lists: each is the SQL the read ran before the lists were
// derived (so a changed record shows here as a changed query), columns under their keys, computed values as declared.
#include "invoices/columns.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "invoices/chain_columns.h"
#include "invoices/goods_json_reads.h"
#include "invoices/party_reads.h"
#include "invoices/period_reads.h"
#include "invoices/posting_reads.h"
#include "support/case_name.h"

namespace sokara::invoices {
namespace {

struct Case {
  std::string name;
  std::function<std::string()> select;
  std::string expected;
};

const std::vector<Case>& cases() {
  static const std::vector<Case> all = {
      // Plain columns without an alias read under their own names.
      {"GoodsJson", [] { return select_list<InvoiceGoodsJson>(); },
       "id, so_hd, ky_hieu_hd, ngay_hd, mst_nguoi_ban, ten_nguoi_ban, dia_chi_nguoi_ban, detail_json"},
      {"WithParties", [] { return select_list<InvoiceWithParties>(); },
       "id, chieu, so_hd, ky_hieu_hd, ngay_hd, tong_tien, mst_nguoi_ban, ten_nguoi_ban, mst_nguoi_mua, ten_nguoi_mua"},
      {"Parties", [] { return select_list<InvoiceParties>(); },
       "mst_nguoi_ban, ten_nguoi_ban, dia_chi_nguoi_ban, mst_nguoi_mua, ten_nguoi_mua, dia_chi_nguoi_mua"},
      {"PurchaseWithSeller", [] { return select_list<PurchaseWithSeller>(); },
       "id, so_hd, ky_hieu_hd, ngay_hd, mst_nguoi_ban, ten_nguoi_ban, tong_tien"},
      {"PurchaseStatus", [] { return select_list<PurchaseStatusRow>(); },
       "id, so_hd, ky_hieu_hd, ngay_hd, mst_nguoi_ban, ten_nguoi_ban, tong_tien, tien_thue, tien_truoc_thue, "
       "trang_thai,"
       " ket_qua_kiem_tra"},
      {"Listed", [] { return select_list<ListedInvoice>(); },
       "so_hd, ky_hieu_hd, ngay_hd, mst_nguoi_ban, ten_nguoi_ban, mst_nguoi_mua, ten_nguoi_mua, tien_truoc_thue,"
       " thue_suat, tien_thue, tong_tien"},
      {"ToPost", [] { return select_list<InvoiceToPost>(); },
       "id, chieu, ky_hieu_hd, so_hd, ngay_hd, trang_thai, mst_nguoi_ban, ten_nguoi_ban, dia_chi_nguoi_ban,"
       " mst_nguoi_mua, ten_nguoi_mua, dia_chi_nguoi_mua, tien_truoc_thue, tien_thue, tong_tien"},
      {"ChainRows", [] { return select_list<ChainRow>(); }, "id, so_hd, ky_hieu_hd, tong_tien, prev_hash, row_hash"},
      // Sums and counts under the keys of their fields.
      {"Totals", [] { return select_list<InvoiceTotals>(); },
       "COUNT(*) AS so_hd,"
       " TOTAL(CASE WHEN typeof(tien_truoc_thue) IN ('integer', 'real') THEN tien_truoc_thue END) AS tien_truoc_thue,"
       " TOTAL(CASE WHEN typeof(tong_tien) IN ('integer', 'real') THEN tong_tien END) AS tong_tien"},
      {"BuyerTotals", [] { return select_list<BuyerTotal>(); },
       "mst_nguoi_mua, ten_nguoi_mua,"
       " TOTAL(CASE WHEN typeof(tong_tien) IN ('integer', 'real') THEN tong_tien END) AS tong_tien"},
      // Under an alias every column is named again, and a computed column takes the alias where it names the table.
      {"PurchaseUnderAlias", [] { return select_list<PurchaseWithSeller>("h"); },
       "h.id AS id, h.so_hd AS so_hd, h.ky_hieu_hd AS ky_hieu_hd, h.ngay_hd AS ngay_hd,"
       " h.mst_nguoi_ban AS mst_nguoi_ban, h.ten_nguoi_ban AS ten_nguoi_ban, h.tong_tien AS tong_tien"},
      {"ToProposeUnderAlias", [] { return select_list<InvoiceToPropose>("h"); },
       "h.id AS id, h.so_hd AS so_hd, h.ky_hieu_hd AS ky_hieu_hd, h.ngay_hd AS ngay_hd,"
       " h.mst_nguoi_ban AS mst_nguoi_ban, h.ten_nguoi_ban AS ten_nguoi_ban, h.mst_nguoi_mua AS mst_nguoi_mua,"
       " h.ten_nguoi_mua AS ten_nguoi_mua, h.tien_truoc_thue AS tien_truoc_thue, h.tien_thue AS tien_thue,"
       " h.thue_suat AS thue_suat, COALESCE(d.detail_json, h.detail_json) AS detail_json"},
  };
  return all;
}

class SelectList : public ::testing::TestWithParam<Case> {};

TEST_P(SelectList, IsTheQueryTheReadRuns) { EXPECT_EQ(GetParam().select(), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(Records, SelectList, ::testing::ValuesIn(cases()),
                         [](const auto& info) { return testing::case_name(info.param.name); });

}  // namespace
}  // namespace sokara::invoices
