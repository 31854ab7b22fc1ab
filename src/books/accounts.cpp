/*
 * Keeps a company's chart of accounts in `danh_muc_tai_khoan` and fills an empty one from a
 * built-in chart fitted to the accounting regime. The `active` flag ties the operations together:
 * deleting only clears it, the list hides such rows, an upsert sets it again, while seeding still
 * counts them and the report read still returns them. Seeding also records the regime for the
 * company, which a later upsert falls back on when its input names none. Database failures come
 * back as the error, refusals as a failure reply.
 */
#include "books/accounts.h"

#include <fmt/format.h>

#include <algorithm>
#include <set>

#include "books/company_registry.h"
#include "core/utf8.h"
#include "db/rows.h"
#include "db/tolerant_rows.h"

namespace sokara::books {

namespace {

struct Count {
  int64_t c = 0;
  static auto fields() { return std::make_tuple(records::field("c", &Count::c)); }
};

}  // namespace

const std::vector<DefaultAccount>& he_thong_tai_khoan_mac_dinh() {
  // Built once, on the first call, and shared by all callers. The order matters: built_in_chart
  // keeps the first of several accounts that end on the same number.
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

std::vector<DefaultAccount> built_in_chart(Regime regime) {
  const auto& chart = he_thong_tai_khoan_mac_dinh();
  if (regime == Regime::Tt200) return chart;
  std::vector<DefaultAccount> out;
  std::set<std::string, std::less<>> taken;
  for (const DefaultAccount& account : chart) {
    std::string so_tk = fit_to_regime(regime, account.so_tk);
    const auto name = standard_account_name(regime, so_tk);
    // Skips an account whose fitted number has no name in the regime's chart, and one whose number
    // an earlier account already took, so numbers in the result are unique. The name test comes
    // first, so `taken` holds only numbers that were really added.
    if (!name || !taken.insert(so_tk).second) continue;
    // Number and name come from the regime's chart, the kind from the built-in entry: 641 moved to
    // 6421 stays "CP".
    out.push_back(DefaultAccount{std::move(so_tk), std::string(*name), account.loai_tk});
  }
  return out;
}

std::string unknown_regime_text(std::string_view che_do) {
  // The given text is clipped, so an overlong input cannot flood the message.
  return fmt::format("Chế độ kế toán \"{}\" không hợp lệ: chọn tt200 ({}) hoặc tt133 ({})", clip_utf8(che_do, 40),
                     regime_title(Regime::Tt200), regime_title(Regime::Tt133));
}

Result<records::ApiReply<AccountKey>> ke_toan_upsert_tai_khoan(const AppState& state, const TaiKhoanInput& input) {
  auto conn = state.db->acquire();
  if (!conn) return conn.err();
  std::string che_do;
  // The registry is asked only when the input names no regime.
  if (input.che_do) {
    che_do = *input.che_do;
  } else {
    auto regime = company_regime(**conn, input.mst);
    if (!regime) return regime.err();
    che_do = regime_value(*regime);
  }
  // One statement both adds and overwrites: a conflict on company and number turns the insert into
  // an update of the row already there, which keeps its `id`. `active = 1` in the update is what
  // brings a deleted account back.
  auto written = (*conn)->execute(
      "INSERT INTO danh_muc_tai_khoan (mst_cty, so_tk, ten_tk, cap, tk_cha, loai_tk, che_do, active)"
      " VALUES (?, ?, ?, ?, ?, ?, ?, 1)"
      " ON CONFLICT(mst_cty, so_tk) DO UPDATE SET ten_tk = excluded.ten_tk, cap = excluded.cap,"
      " tk_cha = excluded.tk_cha, loai_tk = excluded.loai_tk, che_do = excluded.che_do, active = 1",
      input.mst, input.so_tk, input.ten_tk, input.cap.value_or(1), input.tk_cha, input.loai_tk.value_or("KHAC"),
      che_do);
  if (!written) return written.err();
  return records::api_ok_record(AccountKey{.so_tk = input.so_tk});
}

Result<std::vector<TaiKhoan>> lay_danh_sach_tai_khoan(const AppState& state, const std::string& mst) {
  auto conn = state.db->acquire();
  if (!conn) return conn.err();
  // Text order puts a subaccount right behind its parent: 112, 1121, 131.
  return db::query_all<TaiKhoan>(
      **conn,
      "SELECT id, so_tk, ten_tk, cap, tk_cha, loai_tk, che_do, active FROM danh_muc_tai_khoan"
      " WHERE mst_cty = ? AND active = 1 ORDER BY so_tk",
      mst);
}

Result<records::ApiReply<AccountSeeding>> ke_toan_seed_tai_khoan(const AppState& state, const std::string& mst,
                                                                 const std::string& che_do) {
  // Checked before a connection is taken, so an unknown regime costs no database work.
  const std::optional<Regime> regime = known_regime(che_do);
  if (!regime) return records::ApiReply<AccountSeeding>::failure(Err::invalid_input(unknown_regime_text(che_do)));
  auto conn = state.db->acquire();
  if (!conn) return conn.err();
  // There is no filter on `active`, so a company that deleted all its accounts does not get the
  // built-in ones back. Shared rows, with an empty `mst_cty`, do not count for a company with a
  // tax code.
  auto count = db::query_one<Count>(**conn, "SELECT COUNT(*) as c FROM danh_muc_tai_khoan WHERE mst_cty = ?", mst);
  if (!count) return count.err();
  if (*count && (*count)->c > 0) return records::api_ok_record(AccountSeeding{.reason = "already_exists", .seeded = 0});

  const std::vector<DefaultAccount> chart = built_in_chart(*regime);
  // Accounts and regime belong together: any return before the commit below leaves neither in the
  // store. Immediate mode takes the write lock at the start instead of at the first insert.
  auto tx = db::Transaction::begin(**conn, db::Transaction::Mode::immediate);
  if (!tx) return tx.err();
  for (const auto& account : chart) {
    // Three digits give level 1, four give 2 (3331: 4 - 2 = 2). The size is made signed before
    // subtracting, since an unsigned 1 - 2 would wrap to a huge level instead of being raised to
    // 1.
    const int64_t cap = std::max<int64_t>(static_cast<int64_t>(account.so_tk.size()) - 2, 1);
    auto st = (*conn)->execute(
        "INSERT OR IGNORE INTO danh_muc_tai_khoan (mst_cty, so_tk, ten_tk, cap, loai_tk, che_do, active)"
        " VALUES (?, ?, ?, ?, ?, ?, 1)",
        mst, account.so_tk, account.ten_tk, cap, account.loai_tk, regime_value(*regime));
    if (!st) return st.err();
  }
  // The chart the company now keeps is that regime's: every check and writer of its books follows it from here.
  if (auto st = set_company_regime(**conn, mst, *regime); !st) return st.err();
  if (auto st = tx->commit(); !st) return st.err();
  return records::api_ok_record(AccountSeeding{.reason = std::nullopt, .seeded = static_cast<int64_t>(chart.size())});
}

Result<records::ApiReply<AccountKey>> ke_toan_delete_tai_khoan(const AppState& state, const std::string& mst,
                                                               const std::string& so_tk) {
  auto conn = state.db->acquire();
  if (!conn) return conn.err();
  // `active = 1` in the condition makes a second delete of the same account match no row, which
  // the change count below turns into the not-found reply.
  auto st = (*conn)->execute("UPDATE danh_muc_tai_khoan SET active = 0 WHERE mst_cty = ? AND so_tk = ? AND active = 1",
                             mst, so_tk);
  if (!st) return st.err();
  // changes() speaks of the latest write on this connection, so it must be read before another one
  // runs.
  if ((*conn)->changes() == 0)
    return records::ApiReply<AccountKey>::failure(Err::not_found(kAccountNotFoundText + so_tk));
  return records::api_ok_record(AccountKey{.so_tk = so_tk});
}

Result<std::vector<ChartAccountRow>> chart_rows(db::Connection& conn, const std::string& mst) {
  // `mst_cty = ''` is 0 for the company's own row and 1 for the shared one, so ascending order
  // puts the own row first and a reader that keeps the first row per number gets it. Deleted
  // accounts stay in, so that lines booked on them earlier still find a name.
  return db::query_all_tolerant<ChartAccountRow>(
      conn,
      "SELECT so_tk, ten_tk, cap FROM danh_muc_tai_khoan WHERE mst_cty = ? OR"
      " mst_cty = '' ORDER BY so_tk ASC, mst_cty = '' ASC",
      mst);
}

}  // namespace sokara::books
