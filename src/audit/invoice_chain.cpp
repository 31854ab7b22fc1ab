#include "audit/invoice_chain.h"

#include <fmt/format.h>

#include <optional>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/digest.h"
#include "invoices/chain_columns.h"

namespace sokara::audit {

namespace {

constexpr const char* kNoInvoices = "Chưa có hóa đơn nào để kiểm tra toàn vẹn.";
constexpr const char* kTampered = "CẢNH BÁO: Phát hiện dữ liệu bị sửa đổi hoặc xóa bất thường ngoài hệ thống!";
constexpr const char* kIntact = "Cơ sở dữ liệu hoàn toàn toàn vẹn, không có dấu hiệu bị can thiệp ngoài phần mềm.";
constexpr const char* kSealed = "Đã khởi tạo chuỗi bảo mật toàn vẹn (Hash Chain) thành công cho toàn bộ hóa đơn.";

using invoices::ChainRow;

// What the check found at one row; unsealed rows are neither checked nor counted as broken.
struct Verdict {
  bool sealed = false;
  bool link_ok = true;
  bool hash_ok = true;
};

struct Verification {
  std::vector<Verdict> rows;  // one per chain row, in chain order
  std::vector<std::string> findings;
  bool any_unsealed = false;
};

using LinkUpdate = invoices::ChainLink;

std::string row_hash_of(const ChainRow& row, std::string_view mst_cty, std::string_view prev_hash) {
  return invoice_row_hash(row.id, row.so_hd, row.ky_hieu_hd, row.tong_tien, mst_cty, prev_hash);
}

// Walks the sealed rows in chain order. `written` rows are Sokara's own and are not checked; a link that names the
// row_hash of one of them is followed back to the link that row had, so it still counts where the row stood before.
Verification verify_chain(const std::vector<ChainRow>& rows, std::string_view mst_cty,
                          const std::unordered_set<int64_t>& written) {
  std::unordered_map<std::string, std::string> link_before;
  for (const auto& row : rows) {
    if (row.sealed() && written.contains(row.id)) link_before.emplace(*row.row_hash, *row.prev_hash);
  }
  Verification out;
  out.rows.resize(rows.size());
  std::string expected(kInvoiceChainStart);
  for (size_t i = 0; i < rows.size(); ++i) {
    const ChainRow& row = rows[i];
    Verdict& verdict = out.rows[i];
    if (!row.sealed()) {
      out.any_unsealed = true;
      continue;
    }
    verdict.sealed = true;
    if (written.contains(row.id)) continue;
    std::string link = *row.prev_hash;
    for (size_t hops = 0; link != expected && hops < link_before.size(); ++hops) {
      auto earlier = link_before.find(link);
      if (earlier == link_before.end()) break;
      link = earlier->second;
    }
    verdict.link_ok = link == expected;
    verdict.hash_ok = row_hash_of(row, mst_cty, verdict.link_ok ? *row.prev_hash : expected) == *row.row_hash;
    if (!verdict.link_ok) {
      out.findings.push_back(
          fmt::format("Gãy chuỗi liên kết tại HĐ số {} ({}) [ID: {}]: prev_hash không khớp bản ghi trước.", row.so_hd,
                      row.ky_hieu_hd, row.id));
    }
    if (!verdict.hash_ok) {
      out.findings.push_back(
          fmt::format("Phát hiện sai lệch nội dung/số tiền tại HĐ số {} ({}) [ID: {}]: chữ ký dữ liệu không khớp.",
                      row.so_hd, row.ky_hieu_hd, row.id));
    }
    // The walk goes on from what is stored, so one discrepancy is reported once.
    expected = *row.row_hash;
  }
  return out;
}

// The new links of the rows that differ from a chain sealed from the start: unsealed rows only when `seal_unsealed`;
// a broken link or hash found by the check keeps its stored value, so the same check reports it again.
std::vector<LinkUpdate> plan_seal(const std::vector<ChainRow>& rows, const Verification& verification,
                                  std::string_view mst_cty, bool seal_unsealed) {
  std::vector<LinkUpdate> updates;
  std::string link(kInvoiceChainStart);
  for (size_t i = 0; i < rows.size(); ++i) {
    const ChainRow& row = rows[i];
    const Verdict& verdict = verification.rows[i];
    if (!verdict.sealed && !seal_unsealed) continue;
    std::string prev_hash = verdict.link_ok ? link : *row.prev_hash;
    std::string row_hash = verdict.hash_ok ? row_hash_of(row, mst_cty, link) : *row.row_hash;
    if (row.prev_hash != prev_hash || row.row_hash != row_hash) {
      updates.push_back(LinkUpdate{row.id, std::move(prev_hash), row_hash});
    }
    link = std::move(row_hash);
  }
  return updates;
}

KetQuaKiemTraToanVen outcome(int64_t rows, std::vector<std::string> findings, const char* sound_note) {
  KetQuaKiemTraToanVen out;
  out.tong_so_hoa_don = rows;
  out.hop_le = findings.empty();
  out.so_hoa_don_bi_can_thiep = static_cast<int64_t>(findings.size());
  out.ghi_chu = findings.empty() ? sound_note : kTampered;
  out.chi_tiet_loi = std::move(findings);
  return out;
}

// The writer's re-seal, inside a transaction or savepoint that the caller commits or releases.
Status reseal_within(db::Connection& conn, std::string_view mst_cty, const std::unordered_set<int64_t>& written) {
  // Only when one of them is sealed can a write have moved the chain.
  auto moved = invoices::any_chain_row_sealed(conn, mst_cty, written);
  if (!moved) return moved.err();
  if (!*moved) return {};
  auto rows = invoices::read_chain_rows(conn, mst_cty);
  if (!rows) return rows.err();
  Verification verification = verify_chain(*rows, mst_cty, written);
  return invoices::write_chain_links(conn, plan_seal(*rows, verification, mst_cty, false));
}

}  // namespace

std::string invoice_row_hash(int64_t id, std::string_view so_hd, std::string_view ky_hieu_hd, double tong_tien,
                             std::string_view mst_cty, std::string_view prev_hash) {
  std::string amount = fmt::format("{:.2f}", tong_tien);
  if (amount == "-0.00") amount = "0.00";
  return sha256_hex(
      fmt::format("{}|{}|{}|{}|{}|{}|{}", kInvoiceChainLabel, id, so_hd, ky_hieu_hd, amount, mst_cty, prev_hash));
}

Result<KetQuaKiemTraToanVen> check_invoice_chain(db::Pool& pool, std::string_view mst_cty) {
  auto conn = pool.acquire();
  if (!conn) return conn.err();
  auto rows = invoices::read_chain_rows(**conn, mst_cty);
  if (!rows) return rows.err();
  const auto count = static_cast<int64_t>(rows->size());
  if (count == 0) return outcome(0, {}, kNoInvoices);

  Verification first = verify_chain(*rows, mst_cty, {});
  if (!first.findings.empty()) return outcome(count, std::move(first.findings), kTampered);
  if (!first.any_unsealed) return outcome(count, {}, kIntact);

  // Sealing: read and check again under the write lock, so nothing changed since the first read is sealed over.
  auto tx = db::Transaction::begin(**conn, db::Transaction::Mode::immediate);
  if (!tx) return tx.err();
  auto again = invoices::read_chain_rows(**conn, mst_cty);
  if (!again) return again.err();
  Verification second = verify_chain(*again, mst_cty, {});
  if (!second.findings.empty()) return outcome(count, std::move(second.findings), kTampered);
  if (auto st = invoices::write_chain_links(**conn, plan_seal(*again, second, mst_cty, true)); !st) return st.err();
  if (auto st = tx->commit(); !st) return st.err();
  return outcome(count, {}, kSealed);
}

Status reseal_invoice_chain(db::Connection& conn, std::string_view mst_cty, std::span<const int64_t> written_ids) {
  const std::unordered_set<int64_t> written(written_ids.begin(), written_ids.end());
  if (written.empty()) return {};
  if (conn.autocommit()) {
    auto tx = db::Transaction::begin(conn, db::Transaction::Mode::immediate);
    if (!tx) return tx.err();
    if (auto st = reseal_within(conn, mst_cty, written); !st) return st;
    return tx->commit();
  }
  // Inside the writer's transaction: a failure takes back only what this call wrote.
  if (auto st = conn.exec_script("SAVEPOINT invoice_chain_reseal"); !st) return st;
  Status st = reseal_within(conn, mst_cty, written);
  if (!st) (void)conn.exec_script("ROLLBACK TO invoice_chain_reseal");
  (void)conn.exec_script("RELEASE invoice_chain_reseal");
  return st;
}

}  // namespace sokara::audit
