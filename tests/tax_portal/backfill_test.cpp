/*
 * Checks the background fetch of missing invoice details without letting a fetch run: invoices are
 * seeded, the shared run record is set by hand, and the functions are then called on that state.
 * The count of invoices without detail feeds both the status reply and the target of a run, so the
 * counting tests come first and the later ones build on their rules. Replies and progress events
 * are compared as whole JSON texts, which pins their keys and order. Two tables at the end cover
 * the file name made for an invoice's XML and the parameters for looking an invoice up on the
 * portal.
 */
#include "tax_portal/backfill.h"

#include <gtest/gtest.h>

#include "portal_fixture.h"
#include "support/command_runner.h"
#include "support/fixed_clock.h"
#include "support/invoice_seed.h"
#include "support/result_assert.h"
#include "tax_portal/commands.h"
#include "tax_portal/invoice_portal.h"
#include "tax_portal/session_call.h"

namespace sokara::tax_portal {
namespace {

constexpr const char* kMst = "0100000000";

class Backfill : public testing::PortalTest {
 protected:
  // An invoice of company kMst dated `days_ago` days back (none: no date) with the given detail texts.
  int64_t invoice(std::optional<int> days_ago, std::optional<std::string> detail = {},
                  std::optional<std::string> legacy = {}) {
    testing::InvoiceRow row;
    row.mst_cty = kMst;
    // Each seeded invoice gets the next number, so the invoices of one test stay distinct.
    row.so_hd = std::to_string(++numbers_);
    row.ngay_hd = days_ago ? std::optional(clock_.day(*days_ago)) : std::nullopt;
    row.detail_json = std::move(detail);
    row.legacy_detail_json = std::move(legacy);
    return testing::seed_invoice(*state->db, row);
  }

  std::string status(const std::optional<std::string>& mst = {}) {
    return records::write_api_response_json(lay_trang_thai_backfill_chi_tiet(*state, mst));
  }

  int numbers_ = 0;
  // Holds the date still, so that days counted back from today give the same window throughout a
  // test.
  testing::FixedProcessClock clock_;

  // Replaces the whole run record under its mutex, putting the state in the middle or at the end
  // of a run without starting one.
  void set(const BackfillStatus& s) {
    std::lock_guard lock(backfill_record(*state).mu);
    backfill_record(*state).value = s;
  }
};

TEST_F(Backfill, CountsOnlyRecentInvoicesWithoutAnyDetail) {
  invoice(1);                      // counts
  invoice(2, "   ");               // a blank detail counts
  invoice(3, std::nullopt, " ");   // a blank older copy counts
  invoice(4, "{\"a\":1}");         // has detail
  invoice(5, std::nullopt, "[]");  // has its older copy
  invoice(93);                     // the window's first day counts
  invoice(94);                     // before the window
  invoice(std::nullopt);           // no date
  // The four are the invoices dated 1, 2, 3 and 93 days back. Day 93 is inside the window and day
  // 94 is not.
  EXPECT_EQ(dem_hoa_don_thieu_chi_tiet(*state->db, kMst).value(), 4);
  EXPECT_EQ(dem_hoa_don_thieu_chi_tiet(*state->db, "0100000001").value(), 0);
  // Idle: the counted invoices are the target and all pending.
  EXPECT_EQ(status(std::string(kMst)),
            R"({"success":true,"data":{"failed":0,"fetched":0,"last_error":null,"missing_in_db":4,"mst":null,)"
            R"("pending":4,"priority_len":0,"running":false,"total":4},"error":null,"message":null})");
}

TEST_F(Backfill, TheCountStopsAtFiveHundred) {
  const std::string today = clock_.day();
  // One row more than the limit, all of today and without detail, so nothing but the limit can
  // bring the count down to 500.
  std::vector<testing::InvoiceRow> rows(501);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    rows[i].chieu = "ban_ra";
    rows[i].so_hd = std::to_string(i + 1);
    rows[i].ngay_hd = today;
    rows[i].mst_cty = kMst;
  }
  // Confirms that all 501 rows were stored; with fewer, a result of 500 would say nothing about
  // the limit.
  EXPECT_EQ(testing::seed_invoices(*state->db, rows).size(), 501u);
  EXPECT_EQ(dem_hoa_don_thieu_chi_tiet(*state->db, kMst).value(), 500);
}

TEST_F(Backfill, StatusWhileRunningKeepsTheRunsNumbersAndPendingNeverGoesBelowZero) {
  invoice(1);
  BackfillStatus s;
  s.running = true;
  s.mst = "0100000001";
  // Fetched and failed together exceed the total: 8 - 7 - 2 = -1, which the reply shows as pending
  // 0.
  s.fetched = 7;
  s.failed = 2;
  s.total = 8;
  s.last_error = "Lỗi";
  s.priority_queue = {5, 6};
  set(s);
  // Two companies meet in this reply: missing_in_db counts the invoices of the company asked
  // about, while mst and the other numbers belong to the run of 0100000001.
  EXPECT_EQ(
      status(std::string(kMst)),
      R"({"success":true,"data":{"failed":2,"fetched":7,"last_error":"Lỗi","missing_in_db":1,)"
      R"("mst":"0100000001","pending":0,"priority_len":2,"running":true,"total":8},"error":null,"message":null})");
}

TEST_F(Backfill, StartingRefusesABlankTaxCodeAndStartsNothingWithoutMissingDetail) {
  testing::CommandRunner runner(commands(), state);
  const Reply blank = runner.call("bat_dau_backfill_chi_tiet", Json{{"mst", "  "}});
  // A refused start is still a resolved call, and the refusal stands in the reply's error field.
  EXPECT_TRUE(blank.resolved);
  EXPECT_EQ(blank.text, R"({"success":false,"data":null,"error":"Thiếu MST","message":null})");
  const PortalEnv e = env();
  EXPECT_EQ(records::write_api_response_json(bat_dau_backfill_chi_tiet(e, state, " \t ")),
            R"({"success":false,"data":null,"error":"Thiếu MST","message":null})");
  // A finished run of another company. No invoice is seeded for kMst, so the start finds nothing
  // to fetch and must leave these numbers as they are.
  BackfillStatus last;
  last.mst = "0100000001";
  last.fetched = 3;
  last.total = 3;
  set(last);
  EXPECT_EQ(records::write_api_response_json(bat_dau_backfill_chi_tiet(e, state, kMst)),
            R"({"success":true,"data":{"failed":0,"fetched":3,"last_error":null,"mst":"0100000001","pending":0,)"
            R"("priority_len":0,"running":false,"total":3},"error":null,"message":null})");
  // Neither the refused starts nor the one without work may announce progress.
  EXPECT_TRUE(emitted().empty());
}

TEST_F(Backfill, StartingWhileRunningRefreshesOnlyTheSameCompanysTarget) {
  invoice(1);
  invoice(2);
  BackfillStatus s;
  s.running = true;
  s.mst = kMst;
  s.fetched = 4;
  s.failed = 1;
  s.total = 9;
  set(s);
  // The new target is what the run has done plus what is still missing: 4 fetched + 1 failed + 2
  // missing = 7, in place of 9. Pending is then 7 - 4 - 1 = 2.
  bat_dau_backfill(env(), state, kMst);
  EXPECT_EQ(emitted(kBackfillProgressEvent),
            std::vector<std::string>{R"({"failed":1,"fetched":4,"last_error":null,"mst":"0100000000","pending":2,)"
                                     R"("priority_len":0,"running":true,"total":7})"});
  s.mst = "0100000001";
  set(s);
  bat_dau_backfill(env(), state, kMst);
  // Still the one event from the first call: a start for a company other than the running one
  // sends nothing and leaves the total at 9.
  EXPECT_EQ(emitted(kBackfillProgressEvent).size(), 1u);
  EXPECT_EQ(backfill_record(*state).value.total, 9);
}

TEST_F(Backfill, AnOpenedInvoiceGoesFirstOnceWhileItsCompanyRuns) {
  BackfillStatus s;
  s.running = true;
  s.mst = kMst;
  // Invoice 4 is already waiting, which makes the second call below a duplicate.
  s.priority_queue = {4};
  set(s);
  EXPECT_TRUE(prioritize_invoice(events, *state, kMst, 9));
  // A duplicate is accepted but neither added again nor moved: the queue stays 9, 4 and does not
  // become 4, 9.
  EXPECT_TRUE(prioritize_invoice(events, *state, kMst, 4));
  EXPECT_FALSE(prioritize_invoice(events, *state, "0100000001", 7));
  EXPECT_EQ(backfill_record(*state).value.priority_queue, (std::deque<int64_t>{9, 4}));
  // Three calls leave two events, as the request for the company that is not running was turned
  // down.
  EXPECT_EQ(emitted(kBackfillProgressEvent).size(), 2u);
  // A stop only raises the flag.
  dung_backfill(*state);
  EXPECT_TRUE(backfill_record(*state).value.stop_requested);
  EXPECT_TRUE(backfill_record(*state).value.running);
}

struct NameCase {
  std::string name;
  std::string seller, symbol, number, expected;
};

class XmlFileName : public ::testing::TestWithParam<NameCase> {};

TEST_P(XmlFileName, KeepsOnlySafeCharacters) {
  invoices::HoaDon h;
  h.mst_nguoi_ban = GetParam().seller;
  h.ky_hieu_hd = GetParam().symbol;
  h.so_hd = GetParam().number;
  EXPECT_EQ(invoice_xml_file_name(h), GetParam().expected);
}

// The three parts are joined by underscores, and each character that is not kept becomes one
// underscore, whatever its length in bytes. So "C24TĐ" and "5" give "C24T__5": one for the letter
// and one for the join. In the last row "../.." gives five, the join one and "../" three, which
// makes the nine before the "x".
INSTANTIATE_TEST_SUITE_P(
    Names, XmlFileName,
    ::testing::Values(NameCase{"BranchCodeSlashAndBlank", "0101234567-001", "C24T/AA", "12 3",
                               "0101234567-001_C24T_AA_12_3.xml"},
                      NameCase{"DiacriticIsOneUnderscore", "0101", "C24TĐ", "5", "0101_C24T__5.xml"},
                      NameCase{"NoFolderCanBeNamed", "../..", "../x", "a/b", "_________x_a_b.xml"}),
    [](const auto& info) { return info.param.name; });

struct LookupCase {
  std::string name;
  std::string form, symbol, number, seller, expected;
};

class LookupPayload : public ::testing::TestWithParam<LookupCase> {};

TEST_P(LookupPayload, IsBuiltFromTheStoredTexts) {
  invoices::HoaDon h;
  h.ky_hieu_mau = GetParam().form;
  h.ky_hieu_hd = GetParam().symbol;
  h.so_hd = GetParam().number;
  h.mst_nguoi_ban = GetParam().seller;
  // Differs from every seller in the table, so a lookup built from the company's own tax code in
  // place of the seller's would fail.
  h.mst_cty = "9999999999";
  auto payload = tham_so_tra_cuu_hoa_don(h);
  // A refusal is compared through the same text as a payload, which lets one column of the table
  // hold both.
  EXPECT_EQ(payload ? write_json(*payload) : payload.error(), GetParam().expected);
}

// The form is reduced to its digits, "01GTKT0/001" to "010001", and a form without a digit is
// refused. The number is sent exactly as stored, so " 7" keeps its blank, but a number of blanks
// alone counts as missing, and so does an empty seller.
INSTANTIATE_TEST_SUITE_P(
    Cases, LookupPayload,
    ::testing::Values(LookupCase{"Plain", "1", "C24TAA", "123", "0101234567",
                                 R"({"khhdon":"C24TAA","khmshdon":"1","nbmst":"0101234567","shdon":"123"})"},
                      LookupCase{"FormDigitsOnlyNumberKeepsItsBlank", "01GTKT0/001", "C24TAA", " 7", "0101",
                                 R"({"khhdon":"C24TAA","khmshdon":"010001","nbmst":"0101","shdon":" 7"})"},
                      LookupCase{"FormWithoutDigit", "A", "C24TAA", "1", "0101", kThieuThamSoTraCuu},
                      LookupCase{"BlankNumber", "1", "C24TAA", "  ", "0101", kThieuThamSoTraCuu},
                      LookupCase{"NoSeller", "1", "C24TAA", "1", "", kThieuThamSoTraCuu}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace sokara::tax_portal
