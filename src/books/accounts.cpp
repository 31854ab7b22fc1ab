#include "books/accounts.h"

#include <algorithm>
#include <cstring>

#include "db/rows.h"

namespace sokara::books {

namespace {

struct Count {
  int64_t c = 0;
  static auto fields() { return std::make_tuple(records::field("c", &Count::c)); }
};

}  // namespace

const std::vector<DefaultAccount>& he_thong_tai_khoan_mac_dinh() {
  static const std::vector<DefaultAccount> chart = {
      {"111", "Tiền mặt", "TS"},
      {"112", "Tiền gửi ngân hàng", "TS"},
      {"131", "Phải thu của khách hàng", "TS"},
      {"133", "Thuế GTGT được khấu trừ", "TS"},
      {"152", "Nguyên liệu, vật liệu", "TS"},
      {"153", "Công cụ, dụng cụ", "TS"},
      {"154", "Chi phí SXKD dở dang", "TS"},
      {"156", "Hàng hóa", "TS"},
      {"211", "Tài sản cố định hữu hình", "TS"},
      {"214", "Hao mòn tài sản cố định", "TS"},
      {"331", "Phải trả cho người bán", "NV"},
      {"333", "Thuế và các khoản phải nộp Nhà nước", "NV"},
      {"3331", "Thuế GTGT phải nộp", "NV"},
      {"334", "Phải trả người lao động", "NV"},
      {"411", "Vốn đầu tư của chủ sở hữu", "NV"},
      {"421", "Lợi nhuận sau thuế chưa phân phối", "NV"},
      {"511", "Doanh thu bán hàng và cung cấp dịch vụ", "DT"},
      {"515", "Doanh thu hoạt động tài chính", "DT"},
      {"621", "Chi phí nguyên liệu, vật liệu trực tiếp", "CP"},
      {"622", "Chi phí nhân công trực tiếp", "CP"},
      {"627", "Chi phí sản xuất chung", "CP"},
      {"632", "Giá vốn hàng bán", "CP"},
      {"635", "Chi phí tài chính", "CP"},
      {"641", "Chi phí bán hàng", "CP"},
      {"642", "Chi phí quản lý doanh nghiệp", "CP"},
      {"711", "Thu nhập khác", "DT"},
      {"811", "Chi phí khác", "CP"},
      {"821", "Chi phí thuế thu nhập doanh nghiệp", "CP"},
      {"911", "Xác định kết quả kinh doanh", "KHAC"},
  };
  return chart;
}

Result<records::ApiReply<AccountKey>> ke_toan_upsert_tai_khoan(const AppState& state, const TaiKhoanInput& input) {
  auto conn = state.db->acquire();
  if (!conn) return conn.err();
  auto written = (*conn)->execute(
      "INSERT INTO danh_muc_tai_khoan (mst_cty, so_tk, ten_tk, cap, tk_cha, loai_tk, che_do, active)"
      " VALUES (?, ?, ?, ?, ?, ?, ?, 1)"
      " ON CONFLICT(mst_cty, so_tk) DO UPDATE SET ten_tk = excluded.ten_tk, cap = excluded.cap,"
      " tk_cha = excluded.tk_cha, loai_tk = excluded.loai_tk, che_do = excluded.che_do, active = 1",
      input.mst, input.so_tk, input.ten_tk, input.cap.value_or(1), input.tk_cha, input.loai_tk.value_or("KHAC"),
      input.che_do.value_or("tt200"));
  if (!written) return written.err();
  return records::api_ok_record(AccountKey{.so_tk = input.so_tk});
}

Result<std::vector<TaiKhoan>> lay_danh_sach_tai_khoan(const AppState& state, const std::string& mst) {
  auto conn = state.db->acquire();
  if (!conn) return conn.err();
  return db::query_all<TaiKhoan>(
      **conn,
      "SELECT id, so_tk, ten_tk, cap, tk_cha, loai_tk, che_do, active FROM danh_muc_tai_khoan"
      " WHERE mst_cty = ? AND active = 1 ORDER BY so_tk",
      mst);
}

Result<records::ApiReply<AccountSeeding>> ke_toan_seed_tai_khoan(const AppState& state, const std::string& mst,
                                                                 const std::string& che_do) {
  auto conn = state.db->acquire();
  if (!conn) return conn.err();
  auto count = db::query_one<Count>(**conn, "SELECT COUNT(*) as c FROM danh_muc_tai_khoan WHERE mst_cty = ?", mst);
  if (!count) return count.err();
  if (*count && (*count)->c > 0) return records::api_ok_record(AccountSeeding{.reason = "already_exists", .seeded = 0});

  const auto& chart = he_thong_tai_khoan_mac_dinh();
  auto tx = db::Transaction::begin(**conn, db::Transaction::Mode::immediate);
  if (!tx) return tx.err();
  for (const auto& account : chart) {
    const int64_t cap = std::max<int64_t>(static_cast<int64_t>(std::strlen(account.so_tk)) - 2, 1);
    auto st = (*conn)->execute(
        "INSERT OR IGNORE INTO danh_muc_tai_khoan (mst_cty, so_tk, ten_tk, cap, loai_tk, che_do, active)"
        " VALUES (?, ?, ?, ?, ?, ?, 1)",
        mst, account.so_tk, account.ten_tk, cap, account.loai_tk, che_do);
    if (!st) return st.err();
  }
  if (auto st = tx->commit(); !st) return st.err();
  return records::api_ok_record(AccountSeeding{.reason = std::nullopt, .seeded = static_cast<int64_t>(chart.size())});
}

Result<records::ApiReply<AccountKey>> ke_toan_delete_tai_khoan(const AppState& state, const std::string& mst,
                                                               const std::string& so_tk) {
  auto conn = state.db->acquire();
  if (!conn) return conn.err();
  auto st = (*conn)->execute("UPDATE danh_muc_tai_khoan SET active = 0 WHERE mst_cty = ? AND so_tk = ? AND active = 1",
                             mst, so_tk);
  if (!st) return st.err();
  if ((*conn)->changes() == 0) return records::ApiReply<AccountKey>::failure(kAccountNotFoundText + so_tk);
  return records::api_ok_record(AccountKey{.so_tk = so_tk});
}

}  // namespace sokara::books
