// A started local store with the books' and the book reports' commands over it, and short ways to put invoices,
// vouchers and locks into it.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "book_reports/commands.h"
#include "books/books_fixture.h"
#include "support/voucher_seed.h"

namespace sokara::testing {

class BookReportsTest : public BooksTest {
 protected:
  std::vector<CommandEntry> commands_under_test() override {
    auto all = books::commands();
    for (auto& c : book_reports::commands()) all.push_back(std::move(c));
    return all;
  }

  // Saves a voucher of company 0101000000 (unless `extra` says otherwise) with `lines`; returns its id.
  int64_t voucher(const std::string& so_ct, const std::string& ngay_ct, const Json& lines, const Json& extra = {}) {
    Json params{
        {"mst_cty", "0101000000"}, {"so_ct", so_ct}, {"ngay_ct", ngay_ct}, {"loai_ct", "PKT"}, {"but_toan", lines}};
    if (extra.is_object()) params.update(extra);
    const Json reply = ok("ke_toan_save_chung_tu", Json{{"params", params}}.dump());
    EXPECT_EQ(reply["success"], true) << reply.dump();
    return reply["data"].value("id", int64_t{0});
  }

  // A voucher of one line debiting `tk_no` and crediting `tk_co`.
  int64_t post(const std::string& so_ct, const std::string& ngay_ct, const std::string& tk_no, const std::string& tk_co,
               double so_tien) {
    return voucher(so_ct, ngay_ct, Json::array({{{"tk_no", tk_no}, {"tk_co", tk_co}, {"so_tien", so_tien}}}));
  }

  // A voucher of company 0101000000 as books kept before the voucher writer checked its lines may hold it (a line
  // without an account, one account on both sides, an account in no chart): stored by hand, its total the lines' sum.
  int64_t stored(const std::string& so_ct, const std::string& ngay_ct, const Json& lines,
                 const std::string& mst_cty = "0101000000", std::optional<std::string> dien_giai = std::nullopt) {
    books::NewVoucher v = testing::voucher(mst_cty, so_ct, ngay_ct);
    v.dien_giai = std::move(dien_giai);
    for (const auto& l : lines) {
      books::ButToan line;
      if (l.contains("tk_no")) line.tk_no = l["tk_no"].get<std::string>();
      if (l.contains("tk_co")) line.tk_co = l["tk_co"].get<std::string>();
      line.so_tien = l.value("so_tien", 0.0);
      if (l.contains("dien_giai")) line.dien_giai = l["dien_giai"].get<std::string>();
      v.but_toan.push_back(std::move(line));
    }
    return seed_stored_voucher(*state->db, v);
  }

  void lock(const std::string& ky, bool khoa = true) {
    ok("ke_toan_khoa_so", Json{{"mst", "0101000000"}, {"ky", ky}, {"khoa", khoa}}.dump());
  }
};

// The exact failure envelope with `text` as its error.
inline std::string failure(const std::string& text) {
  return R"({"success":false,"data":null,"error":")" + text + R"(","message":null})";
}

// The exact success envelope around the JSON text `data`.
inline std::string success(const std::string& data) {
  return R"({"success":true,"data":)" + data + R"(,"error":null,"message":null})";
}

}  // namespace sokara::testing
