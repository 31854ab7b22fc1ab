/*
 * Saves, changes, lists, locks and deletes vouchers, and checks both the reply and what the tables
 * hold afterwards. The earlier tests send JSON commands through call or ok, and the last three
 * hand vouchers straight to the C++ writers. A refused write is checked twice, by its exact reply
 * and by rows or counts that must not have moved. Several tests expect literal ids such as 1 and
 * 2, so they rely on starting with empty tables and on the order of their saves.
 */
#include "books/vouchers.h"

#include <gtest/gtest.h>

#include "books/voucher_writer.h"
#include "books_fixture.h"
#include "support/result_assert.h"

namespace sokara::books {
namespace {

class Vouchers : public testing::BooksTest {
 protected:
  // Saves a voucher of company 0101000000 (or the one in `extra`) and returns its id.
  int64_t save(const std::string& so_ct, const std::string& ngay_ct, const Json& lines, const Json& extra = {}) {
    // These defaults make a new PKT voucher, since no id is among them.
    Json params{
        {"mst_cty", "0101000000"}, {"so_ct", so_ct}, {"ngay_ct", ngay_ct}, {"loai_ct", "PKT"}, {"but_toan", lines}};
    // The default extra is a JSON null, on which update would throw, hence the test for an object.
    // Keys in extra overwrite the defaults: mst_cty moves the voucher to another company, and id
    // turns the save into a change.
    if (extra.is_object()) params.update(extra);
    const Json reply = ok("ke_toan_save_chung_tu", Json{{"params", params}}.dump());
    // EXPECT rather than ASSERT, because the ASSERT macros return without a value and this helper
    // returns an id. The callers depend on this check: several of them call save only to prove
    // that it succeeds.
    EXPECT_EQ(reply["success"], true) << reply.dump();
    return reply["data"].value("id", int64_t{0});
  }
  // Returns the raw reply without judging it, for saves that should be refused. Nothing is filled
  // in, so the caller passes every field.
  std::string save_text(const Json& params) { return call("ke_toan_save_chung_tu", Json{{"params", params}}.dump()); }
  // The period is a month such as 2025-01 or a quarter such as 2025-Q1; false for khoa opens it
  // again.
  void lock(const std::string& ky, bool khoa) {
    ok("ke_toan_khoa_so", Json{{"mst", "0101000000"}, {"ky", ky}, {"khoa", khoa}}.dump());
  }
  // Gives a voucher's lines in id order as one string, such as "[1|642|100.0][2|133|250.0]". The
  // ids are included so that a test can tell kept lines from lines written anew.
  std::string lines_of(int64_t id) {
    std::string out;
    for (const auto& row :
         rows("SELECT id, tk_no, so_tien FROM but_toan WHERE chung_tu_id = " + std::to_string(id) + " ORDER BY id")) {
      out += "[" + row + "]";
    }
    return out;
  }
};

// The expected totals of 350 below are this pair's sum, 100 + 250, and the expected line counts
// rest on there being two lines.
const Json kTwoLines =
    Json::parse(R"([{"tk_no":"642","tk_co":"111","so_tien":100},{"tk_no":"133","tk_co":"111","so_tien":250}])");

// The reply is compared as text rather than as parsed JSON, so the order of keys, the explicit
// nulls and the form 100.0 are part of what is checked.
TEST_F(Vouchers, ANewVoucherIsStoredWithItsTotalAndReadBackInKeyOrder) {
  const int64_t id = save("PKT001", "2025-01-15", kTwoLines, {{"dien_giai", "Chi phí"}});
  EXPECT_EQ(
      call("ke_toan_get_chung_tu", Json{{"id", id}}.dump()),
      R"({"success":true,"data":{"but_toan":[)"
      R"({"dien_giai":null,"doi_tuong_id":null,"don_gia":null,"id":1,"so_luong":null,"so_tien":100.0,"tk_co":"111","tk_no":"642","vat_tu_id":null},)"
      R"({"dien_giai":null,"doi_tuong_id":null,"don_gia":null,"id":2,"so_luong":null,"so_tien":250.0,"tk_co":"111","tk_no":"133","vat_tu_id":null}],)"
      R"("header":{"dien_giai":"Chi phí","hoa_don_id":null,"id":1,"khoa":0,"loai_ct":"PKT","ngay_ct":"2025-01-15",)"
      R"("nguon":"tay","so_ct":"PKT001","tong_tien":350.0}},"error":null,"message":null})");
  // A voucher without lines is accepted, and its total is stored as 0.0, not NULL.
  const int64_t empty = save("PKT003", "2025-01-15", Json::array());
  EXPECT_EQ(value("SELECT tong_tien FROM chung_tu WHERE id = " + std::to_string(empty)), "0.0");
  EXPECT_EQ(call("ke_toan_get_chung_tu", R"({"id":999})"),
            R"({"success":false,"data":null,"error":"Không tìm thấy chứng từ","message":null})");
}

// A voucher's total is its lines' sum: a total sent beside the lines must be that sum, for a new voucher and for a
// change alike; any other is refused with both figures and writes nothing.
TEST_F(Vouchers, AStatedTotalMustBeTheLinesSum) {
  const Json thousand = Json::parse(R"([{"tk_no":"642","tk_co":"111","so_tien":1000}])");
  struct Case {
    const char* name;
    Json lines;
    Json stated;          // null: none sent
    const char* refusal;  // empty: saved
  };
  // The refusals write figures with a dot for thousands and a comma for decimals: 999999 becomes
  // 999.999 and 2.5 becomes 2,5. A stated 0 counts as a total, so over lines of 350 it is refused,
  // whereas a missing total is not.
  const Case cases[] = {
      {"NoneStated", kTwoLines, nullptr, ""},
      {"TheLinesSum", kTwoLines, 350, ""},
      {"MoreThanTheLines", thousand, 999999,
       "Tổng tiền chứng từ 999.999 khác tổng số tiền các dòng bút toán (1.000): tổng tiền của chứng từ là tổng các "
       "dòng, hãy bỏ trống hoặc sửa lại cho khớp"},
      {"ZeroOverLines", kTwoLines, 0,
       "Tổng tiền chứng từ 0 khác tổng số tiền các dòng bút toán (350): tổng tiền của chứng từ là tổng các dòng, hãy "
       "bỏ trống hoặc sửa lại cho khớp"},
      {"AFractionOverNoLines", Json::array(), 2.5,
       "Tổng tiền chứng từ 2,5 khác tổng số tiền các dòng bút toán (0): tổng tiền của chứng từ là tổng các dòng, hãy "
       "bỏ trống hoặc sửa lại cho khớp"},
  };
  // The voucher that every change below is aimed at. It exists before the loop so that the first
  // snapshot already includes it.
  const int64_t kept = save("PKT100", "2025-01-15", thousand);
  int number = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Count and sum of both tables, taken anew for each case because the accepted saves move them.
    // After the first two cases there are three vouchers of 350 and six lines, so the third case
    // starts from "3|1050.0/6|1050.0".
    const std::string before = value("SELECT COUNT(*) || '|' || TOTAL(tong_tien) FROM chung_tu") + "/" +
                               value("SELECT COUNT(*) || '|' || TOTAL(so_tien) FROM but_toan");
    Json params{{"mst_cty", "0101000000"}, {"ngay_ct", "2025-01-16"}, {"loai_ct", "PKT"}, {"but_toan", c.lines}};
    // Without a stated total the key is left out altogether, not sent as null.
    if (!c.stated.is_null()) params["tong_tien"] = c.stated;
    // The new voucher has to come first: the id added for the change stays in params, which is
    // built afresh only for the next case.
    for (const bool change : {false, true}) {
      // A number not used before, PKT21 up to PKT210, keeps a duplicate number from being the
      // cause of a refusal.
      params["so_ct"] = "PKT2" + std::to_string(++number);
      if (change) params["id"] = kept;
      const Json reply = Json::parse(save_text(params));
      if (*c.refusal == '\0') {
        EXPECT_EQ(reply["success"], true) << reply.dump();
      } else {
        EXPECT_EQ(reply["error"], c.refusal);
        EXPECT_EQ(value("SELECT COUNT(*) || '|' || TOTAL(tong_tien) FROM chung_tu") + "/" +
                      value("SELECT COUNT(*) || '|' || TOTAL(so_tien) FROM but_toan"),
                  before)
            << "a refused save writes nothing";
      }
    }
  }
  // Whatever was saved, each voucher's total is what its lines add up to.
  EXPECT_EQ(rows("SELECT c.so_ct FROM chung_tu c WHERE c.tong_tien <>"
                 " (SELECT TOTAL(b.so_tien) FROM but_toan b WHERE b.chung_tu_id = c.id)"),
            std::vector<std::string>{});
}

// The lines sent carry ids 2 and 1, which belong to stored lines, to show that a change neither
// updates those lines nor takes over their ids.
TEST_F(Vouchers, AChangeReplacesTheLinesAndKeepsTheSource) {
  const int64_t id =
      save("PKT001", "2025-01-15",
           Json::parse(R"([{"tk_no":"6421","tk_co":"111","so_tien":1},{"tk_no":"6422","tk_co":"111","so_tien":2},
                           {"tk_no":"6423","tk_co":"111","so_tien":3}])"),
           {{"dien_giai", "cũ"}});
  // Set by SQL because a voucher saved by the command has the source tay. There is no WHERE
  // clause, which is fine only while the table holds this one voucher.
  exec("UPDATE chung_tu SET nguon = 'hoa_don', hoa_don_id = 7");
  EXPECT_EQ(save("PKT001b", "2025-01-20", Json::parse(R"([{"id":2,"tk_no":"6428","tk_co":"111","so_tien":20},
                                 {"id":1,"tk_no":"6427","tk_co":"111","so_tien":10}])"),
                 {{"id", id}}),
            id);
  // The three old lines had ids 1 to 3, so the new ones are 4 and 5, in the order they were sent.
  EXPECT_EQ(lines_of(id), "[4|6428|20.0][5|6427|10.0]");
  // The description was not sent with the change and is now NULL: a change overwrites it instead
  // of keeping "cũ". Only the source and its invoice id survive from the old header, and the total
  // is 20 + 10.
  EXPECT_EQ(rows("SELECT so_ct, ngay_ct, dien_giai, nguon, hoa_don_id, tong_tien FROM chung_tu"),
            std::vector<std::string>{"PKT001b|2025-01-20|NULL|hoa_don|7|30.0"});
}

TEST_F(Vouchers, AChangeOfAnotherCompanysOrAMissingVoucherTouchesNothing) {
  const int64_t theirs = save("PKT001", "2025-01-15", kTwoLines, {{"mst_cty", "0202000000"}});
  for (const int64_t id : {theirs, int64_t{999}}) {
    // The line sent has no accounts, yet the answer is that the voucher was not found, so the
    // lookup comes before the check of the lines.
    EXPECT_EQ(save_text({{"mst_cty", "0101000000"},
                         {"id", id},
                         {"so_ct", "X"},
                         {"ngay_ct", "2025-01-16"},
                         {"loai_ct", "PKT"},
                         {"but_toan", Json::parse(R"([{"so_tien":5}])")}}),
              R"({"success":false,"data":null,"error":"Không tìm thấy chứng từ","message":null})");
  }
  EXPECT_EQ(lines_of(theirs), "[1|642|100.0][2|133|250.0]");
  EXPECT_EQ(rows("SELECT mst_cty, so_ct FROM chung_tu"), std::vector<std::string>{"0202000000|PKT001"});
  EXPECT_EQ(value("SELECT COUNT(*) FROM but_toan"), "2");
}

TEST_F(Vouchers, ANumberAlreadyGivenIsRefusedInWordsWithoutATrace) {
  const int64_t first = save("PKT001", "2025-01-15", kTwoLines);
  const int64_t second = save("PKT002", "2025-01-15", kTwoLines);
  const std::string taken =
      R"({"success":false,"data":null,"error":"Số chứng từ PKT001 đã có trong sổ (loại PKT) — hãy đặt số khác",)"
      R"("message":null})";
  // A new voucher under the number, and another voucher renamed to it: both refused, nothing written.
  EXPECT_EQ(save_text({{"mst_cty", "0101000000"},
                       {"so_ct", "PKT001"},
                       {"ngay_ct", "2025-01-16"},
                       {"loai_ct", "PKT"},
                       {"but_toan", kTwoLines}}),
            taken);
  EXPECT_EQ(save_text({{"mst_cty", "0101000000"},
                       {"id", second},
                       {"so_ct", "PKT001"},
                       {"ngay_ct", "2025-01-16"},
                       {"loai_ct", "PKT"},
                       {"but_toan", Json::parse(R"([{"tk_no":"642","tk_co":"111","so_tien":7}])")}}),
            taken);
  EXPECT_EQ(rows("SELECT id, so_ct, ngay_ct, tong_tien FROM chung_tu ORDER BY id"),
            (std::vector<std::string>{std::to_string(first) + "|PKT001|2025-01-15|350.0",
                                      std::to_string(second) + "|PKT002|2025-01-15|350.0"}));
  // Two lines for each voucher. Had the refused rename already swapped its two lines for the
  // single one of 7, three would be left.
  EXPECT_EQ(value("SELECT COUNT(*) FROM but_toan"), "4");
  // A voucher keeps its own number when it is changed; another kind or company may use the number.
  EXPECT_EQ(save("PKT001", "2025-01-20", kTwoLines, {{"id", first}}), first);
  save("PKT001", "2025-01-15", kTwoLines, {{"loai_ct", "PC"}});
  save("PKT001", "2025-01-15", kTwoLines, {{"mst_cty", "0202000000"}});
}

TEST_F(Vouchers, LockedPeriodsStopEveryWriteThatTouchesThem) {
  const int64_t january = save("PKT001", "2025-01-15", kTwoLines);
  const int64_t march = save("PKT002", "2025-03-10", kTwoLines);
  // Locked only after both saves, since the January one would otherwise be refused.
  lock("2025-01", true);
  const std::string save_locked =
      R"({"success":false,"data":null,"error":"Kỳ kế toán đã khóa — không thể ghi chứng từ","message":null})";
  // Into, within and out of the locked month: all refused, nothing changed.
  EXPECT_EQ(save_text({{"mst_cty", "0101000000"},
                       {"so_ct", "N"},
                       {"ngay_ct", "2025-01-31"},
                       {"loai_ct", "PKT"},
                       {"but_toan", kTwoLines}}),
            save_locked);
  EXPECT_EQ(save_text({{"mst_cty", "0101000000"},
                       {"id", march},
                       {"so_ct", "PKT002"},
                       {"ngay_ct", "2025-01-02"},
                       {"loai_ct", "PKT"},
                       {"but_toan", kTwoLines}}),
            save_locked);
  // The new date is in an open month, so only the date already stored can cause this refusal. The
  // empty list would also remove both lines if the change went through, which the count of 4 below
  // would show.
  EXPECT_EQ(save_text({{"mst_cty", "0101000000"},
                       {"id", january},
                       {"so_ct", "PKT001"},
                       {"ngay_ct", "2025-02-01"},
                       {"loai_ct", "PKT"},
                       {"but_toan", Json::array()}}),
            save_locked);
  EXPECT_EQ(call("ke_toan_delete_chung_tu", Json{{"mst", "0101000000"}, {"id", january}}.dump()),
            R"({"success":false,"data":null,"error":"Kỳ kế toán đã khóa — không thể xóa chứng từ","message":null})");
  EXPECT_EQ(rows("SELECT id, ngay_ct FROM chung_tu ORDER BY id"),
            (std::vector<std::string>{"1|2025-01-15", "2|2025-03-10"}));
  EXPECT_EQ(value("SELECT COUNT(*) FROM but_toan"), "4");
  // An open voucher moves freely within open periods; unlocking frees the month again.
  save("PKT002", "2025-04-01", kTwoLines, {{"id", march}});
  lock("2025-01", false);
  // The same move out of January that was refused above; save itself checks that it now succeeds.
  save("PKT001", "2025-02-01", kTwoLines, {{"id", january}});
}

TEST_F(Vouchers, DeleteRemovesTheLinesAndFindsNoOtherCompanysVoucher) {
  const int64_t mine = save("PKT001", "2025-01-15", kTwoLines);
  // It has the same number as the first voucher, so only company and id can tell the two apart.
  const int64_t theirs = save("PKT001", "2025-01-15", kTwoLines, {{"mst_cty", "0202000000"}});
  EXPECT_EQ(call("ke_toan_delete_chung_tu", Json{{"mst", "0101000000"}, {"id", theirs}}.dump()),
            R"({"success":false,"data":null,"error":"Không tìm thấy chứng từ","message":null})");
  EXPECT_EQ(call("ke_toan_delete_chung_tu", R"({"mst":"0101000000","id":999})"),
            R"({"success":false,"data":null,"error":"Không tìm thấy chứng từ","message":null})");
  EXPECT_EQ(value("SELECT COUNT(*) FROM chung_tu"), "2");
  ok("ke_toan_delete_chung_tu", Json{{"mst", "0101000000"}, {"id", mine}}.dump());
  // The lines left both belong to voucher 2, the other company's; those of voucher 1 went with
  // their header.
  EXPECT_EQ(rows("SELECT chung_tu_id FROM but_toan"), (std::vector<std::string>{"2", "2"}));
}

TEST_F(Vouchers, ListsADateRangeNewestFirstAndFiltersByKind) {
  // A and E lie one day outside January, B and D exactly on its first and last day, and F inside
  // it but in another company.
  save("A", "2024-12-31", Json::array());
  save("B", "2025-01-01", Json::array());
  save("C", "2025-01-31", Json::array(), {{"loai_ct", ""}});
  save("D", "2025-01-31", Json::array(), {{"loai_ct", "PC"}});
  save("E", "2025-02-01", Json::array());
  save("F", "2025-01-15", Json::array(), {{"mst_cty", "0202000000"}});
  // Joins the one-letter numbers in reply order, so a single string shows both which vouchers were
  // listed and how they were sorted.
  auto numbers = [&](const std::string& args) {
    std::string out;
    const Json reply = ok("ke_toan_list_chung_tu", args);
    for (const auto& row : reply["data"]) out += row["so_ct"].get<std::string>();
    return out;
  };
  // Both end dates are included. C and D share a date, and D, saved later, comes first.
  EXPECT_EQ(numbers(R"({"mst":"0101000000","tuNgay":"2025-01-01","denNgay":"2025-01-31"})"), "DCB");
  EXPECT_EQ(numbers(R"({"mst":"0101000000","tuNgay":"2025-01-01","denNgay":"2025-01-31","loaiCt":null})"), "DCB");
  // An empty kind is a filter of its own and finds only C, which was saved with an empty kind.
  // Leaving loaiCt out or sending null, as above, means no filter.
  EXPECT_EQ(numbers(R"({"mst":"0101000000","tuNgay":"2025-01-01","denNgay":"2025-01-31","loaiCt":""})"), "C");
  EXPECT_EQ(numbers(R"({"mst":"0101000000","tuNgay":"2025-01-01","denNgay":"2025-01-31","loaiCt":"PKT"})"), "B");
  EXPECT_EQ(call("ke_toan_list_chung_tu", R"({"mst":"0101000000","tuNgay":"2025-02-01","denNgay":"2025-02-01"})"),
            R"({"success":true,"data":[{"id":5,"so_ct":"E","ngay_ct":"2025-02-01","loai_ct":"PKT","dien_giai":null,)"
            R"("nguon":"tay","hoa_don_id":null,"tong_tien":0.0,"khoa":0}],"error":null,"message":null})");
}

TEST_F(Vouchers, GeneratedVouchersSkipAnExistingNumberAndRespectLocks) {
  NewVoucher voucher{"0101000000", "KC20250131", "2025-01-31", "PKT", "Kết chuyển",
                     "ket_chuyen", std::nullopt, std::nullopt, {}};
  voucher.but_toan.push_back(
      ButToan{0, "911", "642", 350, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt});
  auto first = write_voucher(*state->db, voucher, DuplicateNumber::Skip);
  ASSERT_OK(first);
  EXPECT_EQ(first->outcome, WriteOutcome::Written);
  // With Skip, a number already in the books is no error: the call succeeds and tells of it
  // through the outcome. The checks below show that the first voucher and its one line were left
  // alone.
  auto again = write_voucher(*state->db, voucher, DuplicateNumber::Skip);
  ASSERT_OK(again);
  EXPECT_EQ(again->outcome, WriteOutcome::Exists);
  EXPECT_EQ(rows("SELECT nguon, tong_tien, khoa FROM chung_tu"), std::vector<std::string>{"ket_chuyen|350.0|0"});
  EXPECT_EQ(value("SELECT COUNT(*) FROM but_toan"), "1");

  // The voucher is dated 2025-01-31, so locking the quarter must stop it although January itself
  // was not locked.
  lock("2025-Q1", true);
  // Under the old number the result could be Exists again; a fresh one leaves the lock as the only
  // obstacle.
  voucher.so_ct = "KC2";
  auto locked = write_voucher(*state->db, voucher, DuplicateNumber::Skip);
  ASSERT_OK(locked);
  EXPECT_EQ(locked->outcome, WriteOutcome::Locked);
  EXPECT_EQ(value("SELECT COUNT(*) FROM chung_tu"), "1");
}

TEST_F(Vouchers, TheLineWriterWritesOnTheCallersTransaction) {
  auto conn = state->db->acquire();
  ASSERT_OK(conn);
  {
    // Both writers below take the connection, so what they write belongs to this transaction. It
    // is never committed, and leaving the block rolls it back.
    auto tx = db::Transaction::begin(**conn);
    ASSERT_OK(tx);
    NewVoucher voucher{"0101000000", "KC1", "2025-01-31", "PKT", std::nullopt, "ket_chuyen", std::nullopt, 0.0, {}};
    auto id = insert_voucher_header(**conn, voucher, 0, DuplicateNumber::Skip);
    // Success alone is not enough here: the id is optional and is dereferenced on the next line.
    ASSERT_TRUE(id.ok() && id->has_value());
    ASSERT_OK(ghi_but_toan(**conn, "0101000000", **id, "511", "911", -5, "Kết chuyển doanh thu"));
    // Abandoned: nothing stays.
  }
  // The two counts are strings, so "00" means that both tables are empty.
  EXPECT_EQ(value("SELECT COUNT(*) FROM chung_tu") + value("SELECT COUNT(*) FROM but_toan"), "00");
}

TEST_F(Vouchers, ARewriteOnTheCallersTransactionKeepsNumberKindAndSource) {
  const int64_t id = save("PN7", "2025-01-15", kTwoLines, {{"dien_giai", "cũ"}});
  exec("UPDATE chung_tu SET nguon = 'hoa_don_mua', hoa_don_id = 7");
  // Number and kind deliberately differ from the stored PN7 and PKT, to show that a rewrite
  // ignores them while it takes the date, description and lines.
  NewVoucher voucher;
  voucher.mst_cty = "0101000000";
  voucher.so_ct = "khác";
  voucher.ngay_ct = "2025-01-20";
  voucher.loai_ct = "PX";
  voucher.dien_giai = "mới";
  ButToan line;
  line.tk_no = "156";
  line.tk_co = "331";
  line.so_tien = 40;
  voucher.but_toan = {line};
  {
    auto conn = state->db->acquire();
    ASSERT_OK(conn);
    auto done = rewrite_voucher(**conn, id, voucher);
    ASSERT_OK(done);
    EXPECT_TRUE(*done);
    // Another company's voucher of that id is never touched.
    voucher.mst_cty = "0202000000";
    // A voucher that does not match the company is reported as false in a successful result, not
    // as an error.
    done = rewrite_voucher(**conn, id, voucher);
    ASSERT_OK(done);
    EXPECT_FALSE(*done);
  }
  EXPECT_EQ(rows("SELECT so_ct, ngay_ct, loai_ct, dien_giai, nguon, hoa_don_id, tong_tien FROM chung_tu"),
            std::vector<std::string>{"PN7|2025-01-20|PKT|mới|hoa_don_mua|7|40.0"});
  // The two original lines are gone, and the total of 40 above is that of the one line replacing
  // them.
  EXPECT_EQ(rows("SELECT tk_no, so_tien FROM but_toan"), std::vector<std::string>{"156|40.0"});
}

}  // namespace
}  // namespace sokara::books
