// The shared invoice reads and the commands over them: lay_hoa_don, lay_hoa_don_moi_nhat, lay_chi_tiet_hoa_don and
// the detail text.
#include "invoices/reads.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <vector>

#include "db/rows.h"
#include "invoice_store.h"
#include "support/result_assert.h"

namespace sokara::invoices {
namespace {

using testing::InvoiceRow;

// Fields not set here keep InvoiceRow's own defaults. The default mst_cty is the company that
// list_args asks for.
InvoiceRow row(const std::string& so_hd, const std::string& chieu, std::optional<std::string> ngay_hd,
               const std::string& mst_cty = "0100109106") {
  InvoiceRow r;
  r.so_hd = so_hd;
  r.chieu = chieu;
  r.ngay_hd = std::move(ngay_hd);
  r.mst_cty = mst_cty;
  // The ngay_tao of the answers is taken from the ntao written here. so_hd is spliced in without
  // quotes, so digits give a JSON number: "123" becomes "shdon":123.
  r.raw_json = R"({"ntao":"2024-03-05T09:12:33","shdon":)" + so_hd + "}";
  r.created_at = "2024-03-06 10:00:00";
  return r;
}

std::vector<std::string> numbers(const Json& list) {
  std::vector<std::string> out;
  for (const Json& h : list) out.push_back(h["so_hd"].get<std::string>());
  return out;
}

// loai_hd is sent as "x", which the stored rows do not carry, and the lists still answer rows, so
// the parameter does not narrow them.
Json list_args(const std::string& loai, const std::string& tu, const std::string& den) {
  return {{"params", {{"mst", "0100109106"}, {"tu_ngay", tu}, {"den_ngay", den}, {"loai", loai}, {"loai_hd", "x"}}}};
}

TEST(LayHoaDon, ListsTheWindowAndTheUndatedNewestFirstWithoutRawJson) {
  testing::InvoiceStore store;
  store.insert(row("1", "ban_ra", "2024-03-01"));
  store.insert(row("2", "mua_vao", "2024-03-05"));
  store.insert(row("3", "mua_vao", std::nullopt));
  store.insert(row("4", "ban_ra", "2023-12-31"));
  store.insert(row("5", "ban_ra", "2024-03-05"));
  store.insert(row("6", "ban_ra", "2024-03-05", "0312345675"));

  // Invoices 5 and 2 share 2024-03-05 and the later stored comes first; the undated 3 goes last.
  // Invoice 4 is dated before the window and 6 belongs to another company, so both stay out.
  Json both = store.call_json("lay_hoa_don", list_args("ca_hai", "2024-03-01", "2024-03-31"));
  EXPECT_EQ(numbers(both["data"]), (std::vector<std::string>{"5", "2", "1", "3"}));
  for (const Json& h : both["data"]) {
    EXPECT_TRUE(h["raw_json"].is_null());
    EXPECT_EQ(h["ngay_tao"], "2024-03-05T09:12:33");
  }
  EXPECT_EQ(numbers(store.call_json("lay_hoa_don", list_args("ban_ra", "2024-03-01", "2024-03-31"))["data"]),
            (std::vector<std::string>{"5", "1"}));
  // An empty loai is not a synonym for ca_hai: it matches neither direction, even in a window that
  // covers the dated rows.
  EXPECT_EQ(numbers(store.call_json("lay_hoa_don", list_args("", "2000-01-01", "2099-12-31"))["data"]),
            (std::vector<std::string>{}));
}

TEST(LayChiTietHoaDon, AnswersTheWholeRowInDeclarationOrder) {
  testing::InvoiceStore store;
  InvoiceRow r = row("123", "mua_vao", "2024-03-05");
  r.ky_hieu_hd = "C24TAB";
  r.ten_nguoi_ban = "Công ty TNHH \"Á Đông\"";
  r.mst_nguoi_mua = "0100109106";
  r.tien_truoc_thue = 1500000;
  r.tien_thue = 150000;
  r.tong_tien = 1650000;
  r.ty_gia = 1;
  const int64_t id = store.insert(r);
  Reply reply = store.call("lay_chi_tiet_hoa_don", {{"id", id}});
  ASSERT_TRUE(reply.resolved) << reply.text;
  // Comparing the text instead of parsed JSON pins the key order, the explicit nulls and the
  // number form: 1500000 is written 1500000.0, and the stored created_at gains a "T" between date
  // and time. The id is 1 because this is the first row of a new store.
  EXPECT_EQ(reply.text,
            R"({"success":true,"data":{"id":1,"loai_hd":"Hóa đơn giá trị gia tăng","chieu":"mua_vao",)"
            R"("ky_hieu_mau":"1","ky_hieu_hd":"C24TAB","so_hd":"123","ngay_hd":"2024-03-05",)"
            R"("ngay_tao":"2024-03-05T09:12:33","ma_cqt":null,"mst_nguoi_ban":"0100109106",)"
            R"("ten_nguoi_ban":"Công ty TNHH \"Á Đông\"","dia_chi_nguoi_ban":null,"mst_nguoi_mua":"0100109106",)"
            R"("ten_nguoi_mua":null,"dia_chi_nguoi_mua":null,"tien_truoc_thue":1500000.0,"thue_suat":"10%",)"
            R"("tien_thue":150000.0,"tong_tien":1650000.0,"dong_tien":"VND","ty_gia":1.0,"hinh_thuc_tt":null,)"
            R"("trang_thai":"Hợp lệ","ket_qua_kiem_tra":null,"ma_hd_goc":null,)"
            R"("raw_json":"{\"ntao\":\"2024-03-05T09:12:33\",\"shdon\":123}","file_pdf":null,"file_xml":null,)"
            R"("mst_cty":"0100109106","created_at":"2024-03-06T10:00:00"},"error":null,"message":null})");

  Reply missing = store.call("lay_chi_tiet_hoa_don", {{"id", id + 1}});
  EXPECT_FALSE(missing.resolved);
  EXPECT_EQ(missing.text, "Không tìm thấy bản ghi phù hợp trong dữ liệu");
}

TEST(InvoiceRows, ADamagedRawJsonLeavesTheListsWorking) {
  testing::InvoiceStore store;
  store.insert(row("1", "ban_ra", "2024-03-01"));
  InvoiceRow damaged = row("2", "ban_ra", "2024-03-02");
  damaged.raw_json = "{\"ntao\": \"2024-03-02T08:00:00\"";  // cut short
  const int64_t id = store.insert(damaged);

  Json list = store.call_json("lay_hoa_don", list_args("ca_hai", "2024-01-01", "2024-12-31"));
  ASSERT_EQ(list["data"].size(), 2u);
  // The damaged invoice is the newer one, so it is item 0. Its ntao can be read by eye, but the
  // text as a whole does not parse, so ngay_tao becomes null while its neighbour keeps its own.
  EXPECT_TRUE(list["data"][0]["ngay_tao"].is_null());
  EXPECT_EQ(list["data"][1]["ngay_tao"], "2024-03-05T09:12:33");
  Json one = store.call_json("lay_chi_tiet_hoa_don", {{"id", id}});
  EXPECT_EQ(one["data"]["raw_json"], *damaged.raw_json);
  EXPECT_TRUE(one["data"]["ngay_tao"].is_null());
  EXPECT_EQ(store.call_json("lay_hoa_don_moi_nhat", {{"mst", "0100109106"}})["data"].size(), 2u);
}

TEST(InvoiceRows, AStoredValueThatDoesNotDecodeFailsTheRead) {
  testing::InvoiceStore store;
  store.insert(row("1", "ban_ra", "2024/03/01"));
  // The window has to select the row: the failure comes from decoding ngay_hd, and a row left out
  // by the filter would not be decoded.
  Reply list = store.call("lay_hoa_don", list_args("ca_hai", "2000-01-01", "2099-12-31"));
  EXPECT_FALSE(list.resolved);
  EXPECT_EQ(list.text,
            "Dữ liệu đã lưu ở cột ngay_hd không đọc được: cần một ngày dạng YYYY-MM-DD, gặp \"2024/03/01\"; có thể "
            "tệp cơ sở dữ liệu đã bị sửa bên ngoài Sokara hoặc bị hỏng (column ngay_hd: invalid DATE text "
            "\"2024/03/01\")");
  EXPECT_EQ(list.code, "database");

  testing::InvoiceStore other;
  InvoiceRow number_ntao = row("2", "ban_ra", "2024-03-01");
  // Valid JSON with a number where text is expected fails the read, unlike text that does not
  // parse, which gives a null ngay_tao. A second store keeps the bad date above from being the
  // cause.
  number_ntao.raw_json = R"({"ntao":20240301})";
  other.insert(number_ntao);
  EXPECT_FALSE(other.call("lay_hoa_don_moi_nhat", {{"mst", "0100109106"}}).resolved);
}

TEST(LayHoaDonMoiNhat, ClampsTheLimitAndMixesBothDirections) {
  testing::InvoiceStore store;
  for (int i = 1; i <= 60; ++i) {
    // Days run from 01 to 28 and then repeat, padded to two digits so that the dates sort as text:
    // i = 28 gives day 01 and i = 55 gives day 28. Odd numbers are ban_ra, even ones mua_vao.
    store.insert(row(std::to_string(i), i % 2 ? "ban_ra" : "mua_vao", "2024-01-" + fmt::format("{:02}", i % 28 + 1)));
  }
  // Newer than the other 60, so it would head the answers if the company filter let it through.
  store.insert(row("x", "ban_ra", "2024-02-01", "0312345675"));
  struct Case {
    Json limit;
    size_t rows;
  };
  // A null limit is sent as null and counts as 5; 0 and -7 are raised to 1; 100 is lowered to 50,
  // which the 60 stored rows are enough to show.
  for (const Case& c : {Case{nullptr, 5}, Case{0, 1}, Case{-7, 1}, Case{3, 3}, Case{100, 50}}) {
    Json args = {{"mst", "0100109106"}};
    if (!c.limit.is_null() || c.rows == 5) args["limit"] = c.limit;
    Json data = store.call_json("lay_hoa_don_moi_nhat", args)["data"];
    EXPECT_EQ(data.size(), c.rows) << c.limit;
  }
  Json first = store.call_json("lay_hoa_don_moi_nhat", {{"mst", "0100109106"}, {"limit", 3}})["data"];
  // 2024-01-28 holds invoices 27 and 55; the later stored comes first.
  EXPECT_EQ(numbers(first), (std::vector<std::string>{"55", "27", "54"}));
}

TEST(GetHoaDonDetailJson, PrefersAFilledDetailRowOverTheOlderColumn) {
  testing::InvoiceStore store;
  int number = 0;
  // detail goes to the invoice's hoa_don_detail row, legacy to the detail_json column of hoa_don
  // itself.
  auto with = [&](std::optional<std::string> detail, std::optional<std::string> legacy) {
    InvoiceRow r = row(std::to_string(++number), "ban_ra", "2024-01-01");
    r.detail_json = std::move(detail);
    r.legacy_detail_json = std::move(legacy);
    return store.insert(r);
  };
  const int64_t filled = with(R"({"hdhhdvu":[]})", "[]");
  // A detail made of whitespace, the no-break space included, counts as unfilled and gives way to
  // the older column. "[legacy]" is not valid JSON, so the text is passed through without being
  // parsed.
  const int64_t blank = with(" \n\u00A0", "[legacy]");
  // The blank check covers the detail row alone: whitespace in the older column comes back as it
  // is.
  const int64_t blank_legacy = with(std::nullopt, "  ");
  const int64_t nothing = with(std::nullopt, std::nullopt);

  auto read = [&](int64_t id) {
    auto text = get_hoa_don_detail_json(store.pool(), id);
    EXPECT_OK(text);
    return text.ok() ? text->value_or("<none>") : "<error>";
  };
  EXPECT_EQ(read(filled), R"({"hdhhdvu":[]})");
  EXPECT_EQ(read(blank), "[legacy]");
  EXPECT_EQ(read(blank_legacy), "  ");
  EXPECT_EQ(read(nothing), "<none>");
  EXPECT_EQ(read(9999), "<none>");
}

TEST(HoaDonKemChiTiet, ReadsFromTheInvoiceJoinedToItsDetail) {
  testing::InvoiceStore store;
  InvoiceRow with = row("1", "mua_vao", "2024-03-01");
  with.detail_json = R"({"hdhhdvu":[{"ten":"Giấy"}]})";
  with.legacy_detail_json = "[]";
  InvoiceRow legacy = row("2", "mua_vao", std::nullopt);
  legacy.legacy_detail_json = R"([{"stt":"1"}])";
  store.insert(with);
  store.insert(legacy);
  store.insert(row("3", "mua_vao", "2024-03-02"));
  auto conn = store.pool().acquire();
  // COALESCE falls back on NULL alone, so a blank detail row would win here, unlike in
  // get_hoa_don_detail_json. The LEFT JOIN keeps invoices that have no detail row.
  auto rows = db::query_all<HoaDonKemChiTiet>(
      **conn,
      "SELECT h.id, h.loai_hd, h.chieu, h.ky_hieu_mau, h.ky_hieu_hd, h.so_hd, h.ngay_hd, h.ma_cqt, h.mst_nguoi_ban, "
      "h.ten_nguoi_ban, h.dia_chi_nguoi_ban, h.mst_nguoi_mua, h.ten_nguoi_mua, h.dia_chi_nguoi_mua, "
      "h.tien_truoc_thue, h.thue_suat, h.tien_thue, h.tong_tien, h.dong_tien, h.ty_gia, h.hinh_thuc_tt, "
      "h.trang_thai, h.ket_qua_kiem_tra, h.ma_hd_goc, COALESCE(d.detail_json, h.detail_json) as detail_json, "
      "h.file_pdf, h.file_xml, h.mst_cty, h.created_at FROM hoa_don h LEFT JOIN hoa_don_detail d "
      "ON d.hoa_don_id = h.id ORDER BY h.ngay_hd ASC, h.so_hd ASC, h.id ASC");
  ASSERT_OK(rows);
  ASSERT_EQ(rows->size(), 3u);
  // SQLite sorts NULL first in ascending order, so the undated invoice 2 leads, then 1 and 3 by
  // date.
  EXPECT_EQ((*rows)[0].detail_json, R"([{"stt":"1"}])");
  EXPECT_FALSE((*rows)[0].ngay_hd.has_value());
  EXPECT_EQ((*rows)[1].detail_json, R"({"hdhhdvu":[{"ten":"Giấy"}]})");
  EXPECT_FALSE((*rows)[2].detail_json.has_value());
  EXPECT_EQ((*rows)[2].created_at, "2024-03-06T10:00:00");
}

}  // namespace
}  // namespace sokara::invoices
