#include "support/booked_month.h"

#include <fmt/format.h>

#include <chrono>
#include <thread>

#include "auto_journal/commands.h"
#include "banking/commands.h"
#include "book_reports/commands.h"
#include "books/commands.h"
#include "core/utf8.h"
#include "inventory/commands.h"
#include "oversight/commands.h"
#include "reports/commands.h"
#include "support/generated_books.h"
#include "support/result_assert.h"
#include "support/temp_dir.h"
#include "tax_portal/sync_runs.h"

namespace sokara::testing {

namespace {

// What the independent figures take as a counted invoice: every status but the two that end an invoice's life.
constexpr const char* kCounted = "trang_thai NOT IN ('Hóa đơn đã bị hủy', 'Hóa đơn đã bị thay thế')";

// The portal's clock: a day of the month after, inside the detail backfill's window.
LocalTime portal_today() {
  using namespace std::chrono;
  return LocalTime(local_days{year{2025} / April / day{10}} + hours{9});
}

std::string quoted(const std::string& text) {
  std::string out = "'";
  for (const char c : text) out += c == '\'' ? std::string("''") : std::string(1, c);
  return out + "'";
}

}  // namespace

std::string_view writer_name(Writer writer) {
  switch (writer) {
    case Writer::InvoiceVouchers:
      return "InvoiceVouchers";
    case Writer::AutoJournal:
      return "AutoJournal";
    case Writer::BatchPosting:
      return "BatchPosting";
    case Writer::StockReceipts:
      return "StockReceipts";
    case Writer::BatchStockSync:
      return "BatchStockSync";
  }
  return "?";
}

std::vector<CommandEntry> BookedMonthTest::commands_under_test() {
  std::vector<CommandEntry> all;
  using List = std::vector<CommandEntry> (*)();
  for (List list : {&books::commands, &book_reports::commands, &auto_journal::commands, &inventory::commands,
                    &banking::commands, &oversight::commands, &reports::commands}) {
    for (CommandEntry& entry : list()) all.push_back(std::move(entry));
  }
  return all;
}

void BookedMonthTest::download(const std::string& from, const std::string& to,
                               const std::vector<std::string>& companies) {
  const std::vector<std::string> all(kMonthCompanies.begin(), kMonthCompanies.end());
  for (const std::string& mst : companies.empty() ? all : companies) {
    add_company(mst, "mật khẩu kế toán");
    tax_portal::PortalEnv portal = env();
    portal.clock = portal_today;
    auto run = tax_portal::dong_bo_gdt_day_du(portal, state, mst, from, to);
    ASSERT_OK(run);
    ASSERT_TRUE(run->success) << mst;
    ASSERT_TRUE(backfill_ended()) << mst;
  }
  ASSERT_EQ(value("SELECT COUNT(*) FROM hoa_don h LEFT JOIN hoa_don_detail d ON d.hoa_don_id = h.id"
                  " WHERE COALESCE(d.detail_json, h.detail_json, '') NOT LIKE '%hdhhdvu%'"),
            "0")
      << "every invoice has its detail";
}

void BookedMonthTest::download_month() {
  download(kMonthFrom, kMonthTo);
  if (HasFatalFailure()) return;
  // What the month is chosen for: the statuses and lines the books must get right.
  for (const char* where :
       {"trang_thai = 'Hóa đơn đã bị hủy'", "trang_thai = 'Hóa đơn đã bị thay thế'",
        "trang_thai = 'Hóa đơn điều chỉnh' AND tien_truoc_thue < 0", "trang_thai = 'Hóa đơn thay thế'",
        "detail_json LIKE '%\"tchat\":3%'", "detail_json LIKE '%\"tchat\":4%'"}) {
    ASSERT_NE(value(std::string("SELECT COUNT(*) FROM hoa_don WHERE ") + where), "0") << where;
  }
}

void BookedMonthTest::record(const std::string& command, const Json& args) {
  const std::string reply = call(command, args);
  EXPECT_TRUE(reply.starts_with(R"({"success":true,)")) << command << " " << args.dump() << ": " << reply;
  std::lock_guard lock(replies_mu_);
  replies_.push_back(command + ": " + reply);
}

void BookedMonthTest::book(Writer writer) {
  const Json companies = Json(std::vector<std::string>(kMonthCompanies.begin(), kMonthCompanies.end()));
  switch (writer) {
    case Writer::InvoiceVouchers:
      for (const char* mst : kMonthCompanies) {
        for (const char* chieu : {"ban_ra", "mua_vao"}) {
          record("ke_toan_sinh_but_toan_tu_hoa_don",
                 {{"mst", mst}, {"chieu", chieu}, {"tuNgay", kMonthFrom}, {"denNgay", kMonthTo}});
        }
      }
      return;
    case Writer::AutoJournal:
      for (const char* mst : kMonthCompanies) {
        for (const char* chieu : {"ban_ra", "mua_vao"}) {
          const Json proposal = data("ke_toan_preview_auto_journal",
                                     {{"mst", mst}, {"chieu", chieu}, {"tuNgay", kMonthFrom}, {"denNgay", kMonthTo}});
          if (!proposal.is_array() || proposal.empty()) continue;
          record("ke_toan_confirm_auto_journal", {{"params", {{"mst", mst}, {"chieu", chieu}, {"lines", proposal}}}});
        }
      }
      return;
    case Writer::BatchPosting:
      record("service_hub_chay_batch_hach_toan", {{"mstList", companies}});
      return;
    case Writer::StockReceipts:
      for (const char* mst : kMonthCompanies) {
        record("ke_toan_sync_kho_tu_hoa_don_mua", {{"mst", mst}, {"tuNgay", kMonthFrom}, {"denNgay", kMonthTo}});
      }
      return;
    case Writer::BatchStockSync:
      record("service_hub_chay_batch_dong_bo_kho", {{"mstList", companies}});
      return;
  }
}

void BookedMonthTest::book_in_order(const std::vector<Writer>& writers) {
  for (const Writer writer : writers) book(writer);
}

void BookedMonthTest::book_all_at_once(int callers) {
  std::vector<std::jthread> threads;
  for (int i = 0; i < callers; ++i) {
    const Writer writer = kAllWriters[static_cast<std::size_t>(i) % kAllWriters.size()];
    threads.emplace_back([this, writer] { book(writer); });
  }
}

InvoiceFigures BookedMonthTest::counted_invoices(const std::string& mst, const std::string& chieu) {
  const std::string row = value(fmt::format(
      "SELECT COUNT(*) || '|' || TOTAL(tien_truoc_thue) || '|' || TOTAL(tien_thue) || '|' || TOTAL(tong_tien)"
      " FROM hoa_don WHERE mst_cty = {} AND chieu = {} AND ngay_hd BETWEEN '{}' AND '{}' AND {}",
      quoted(mst), quoted(chieu), kMonthFrom, kMonthTo, kCounted));
  InvoiceFigures out;
  std::vector<std::string> parts;
  for (size_t start = 0;;) {
    const size_t bar = row.find('|', start);
    parts.push_back(row.substr(start, bar - start));
    if (bar == std::string::npos) break;
    start = bar + 1;
  }
  EXPECT_EQ(parts.size(), 4u) << row;
  if (parts.size() != 4) return out;
  out.count = std::stoi(parts[0]);
  out.net = std::stod(parts[1]);
  out.vat = std::stod(parts[2]);
  out.total = std::stod(parts[3]);
  return out;
}

std::vector<std::string> BookedMonthTest::uncounted_invoice_ids(const std::string& mst) {
  return rows(fmt::format("SELECT id FROM hoa_don WHERE mst_cty = {} AND NOT ({}) ORDER BY id", quoted(mst), kCounted));
}

Turnover BookedMonthTest::journal(const std::string& mst, const std::string& prefix) {
  const std::string like = quoted(prefix + "%");
  Turnover out;
  out.no = std::stod(value(
      fmt::format("SELECT TOTAL(so_tien) FROM but_toan WHERE mst_cty = {} AND tk_no LIKE {}", quoted(mst), like)));
  out.co = std::stod(value(
      fmt::format("SELECT TOTAL(so_tien) FROM but_toan WHERE mst_cty = {} AND tk_co LIKE {}", quoted(mst), like)));
  return out;
}

double BookedMonthTest::booked_value(const std::string& mst, const std::string& chieu) {
  return std::stod(value(fmt::format(
      "SELECT TOTAL(bt.so_tien) FROM but_toan bt JOIN chung_tu ct ON ct.id = bt.chung_tu_id"
      " JOIN hoa_don h ON h.id = ct.hoa_don_id WHERE bt.mst_cty = {} AND h.chieu = {} AND bt.tk_no IS NOT NULL"
      " AND bt.tk_co IS NOT NULL AND NOT {}",
      quoted(mst), quoted(chieu), chieu == "ban_ra" ? "bt.tk_co LIKE '333%'" : "bt.tk_no LIKE '133%'")));
}

std::map<std::string, double> BookedMonthTest::partner_balances(const std::string& mst, const std::string& prefix) {
  const std::string like = quoted(prefix + "%");
  std::map<std::string, double> out;
  for (const std::string& row :
       rows(fmt::format("SELECT dt.mst, TOTAL(CASE WHEN bt.tk_no LIKE {0} THEN bt.so_tien END)"
                        " - TOTAL(CASE WHEN bt.tk_co LIKE {0} THEN bt.so_tien END)"
                        " FROM but_toan bt JOIN doi_tuong dt ON dt.id = bt.doi_tuong_id"
                        " WHERE bt.mst_cty = {1} AND (bt.tk_no LIKE {0} OR bt.tk_co LIKE {0}) GROUP BY dt.mst",
                        like, quoted(mst)))) {
    const size_t bar = row.rfind('|');
    out[row.substr(0, bar)] = std::stod(row.substr(bar + 1));
  }
  return out;
}

std::map<std::string, double> BookedMonthTest::purchased_quantities(const std::string& mst) {
  std::map<std::string, double> out;
  for (const std::string& detail : rows(fmt::format(
           "SELECT COALESCE(d.detail_json, h.detail_json) FROM hoa_don h LEFT JOIN hoa_don_detail d"
           " ON d.hoa_don_id = h.id WHERE h.mst_cty = {} AND h.chieu = 'mua_vao' AND h.ngay_hd BETWEEN '{}' AND '{}'"
           " AND h.{}",
           quoted(mst), kMonthFrom, kMonthTo, kCounted))) {
    const Json invoice = Json::parse(detail);
    for (const Json& line : invoice.at("hdhhdvu")) {
      const int kind = line.value("tchat", 1);
      if (kind == 3 || kind == 4) continue;
      out[line.at("ten").get<std::string>()] += line.value("sluong", 0.0);
    }
  }
  return out;
}

std::map<std::string, double> BookedMonthTest::received_quantities(const std::string& mst) {
  std::map<std::string, double> out;
  for (const std::string& row :
       rows(fmt::format("SELECT vt.ten, TOTAL(bt.so_luong) FROM but_toan bt JOIN chung_tu ct ON ct.id = bt.chung_tu_id"
                        " JOIN vat_tu_hang_hoa vt ON vt.id = bt.vat_tu_id WHERE ct.mst_cty = {} AND ct.loai_ct = 'PN'"
                        " GROUP BY vt.ten",
                        quoted(mst)))) {
    const size_t bar = row.rfind('|');
    out[row.substr(0, bar)] = std::stod(row.substr(bar + 1));
  }
  return out;
}

Balances BookedMonthTest::hledger_balances(const std::string& mst) {
  TempDir tmp;
  const auto file = tmp.path() / "books.journal";
  {
    auto conn = state->db->acquire();
    EXPECT_OK(conn);
    if (!conn) return {};
    EXPECT_OK(write_hledger_journal(**conn, mst, file));
  }
  return hledger_bal(file, {});
}

Balances BookedMonthTest::journal_balances(const std::string& mst) {
  Balances out;
  for (const std::string& row :
       rows(fmt::format("SELECT tk, TOTAL(so_tien) FROM (SELECT tk_no AS tk, so_tien FROM but_toan WHERE mst_cty = {0}"
                        " AND tk_no IS NOT NULL AND tk_co IS NOT NULL UNION ALL SELECT tk_co, -so_tien FROM but_toan"
                        " WHERE mst_cty = {0} AND tk_no IS NOT NULL AND tk_co IS NOT NULL) GROUP BY tk",
                        quoted(mst)))) {
    const size_t bar = row.rfind('|');
    const double amount = std::stod(row.substr(bar + 1));
    if (amount != 0) out[row.substr(0, bar)] = amount;
  }
  return out;
}

}  // namespace sokara::testing
