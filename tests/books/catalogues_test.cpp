/*
 * Checks the partner and item catalogues through their upsert, delete and list commands. Both
 * follow one pattern: an upsert finds the row by company and code, resets the fields it isn't
 * given and makes the row active again, while a delete only hides it from the list. Items differ
 * in their stock columns, which an upsert leaves alone and which the list doesn't read from the
 * table.
 */
#include <gtest/gtest.h>

#include "books/items.h"
#include "books/partners.h"
#include "books_fixture.h"

namespace sokara::books {
namespace {

using Catalogues = testing::BooksTest;

TEST_F(Catalogues, PartnerUpsertResetsAbsentFieldsAndReactivatesTheSameRow) {
  EXPECT_EQ(
      call(
          "ke_toan_upsert_doi_tuong",
          R"({"params":{"mst_cty":"0101000000","ma_dt":"NCC1","ten":"Bên B","mst":"0300000000","loai":"NCC","dien_thoai":"09"}})"),
      R"({"success":true,"data":{"ma_dt":"NCC1"},"error":null,"message":null})");
  EXPECT_EQ(call("ke_toan_delete_doi_tuong", R"({"mst":"0101000000","maDt":"NCC1"})"),
            R"({"success":true,"data":{"ma_dt":"NCC1"},"error":null,"message":null})");
  EXPECT_EQ(ok("ke_toan_list_doi_tuong", R"({"mst":"0101000000"})")["data"], Json::array());
  // Here params is an array read by position instead of by name. A null counts as absent, so loai
  // falls from NCC back to KH and the tax code and phone are cleared.
  ok("ke_toan_upsert_doi_tuong", R"({"params":["0101000000","NCC1","Bên B mới",null,null,null,null]})");
  EXPECT_EQ(call("ke_toan_list_doi_tuong", R"({"mst":"0101000000"})"),
            R"({"success":true,"data":[{"id":1,"ma_dt":"NCC1","ten":"Bên B mới","mst":null,"dia_chi":null,)"
            R"("loai":"KH","dien_thoai":null,"active":1}],"error":null,"message":null})");
  EXPECT_EQ(call("ke_toan_delete_doi_tuong", R"({"mst":"0101000000","maDt":"KHONG_CO"})"),
            R"({"success":false,"data":null,"error":"Không tìm thấy đối tượng để xóa: KHONG_CO","message":null})");
}

TEST_F(Catalogues, PartnersFilterByKindAndSortByNameInByteOrder) {
  // loai is held as Json so that one case can pass null: partner 3 is stored with the default KH,
  // while partner 4 keeps its empty text.
  for (const auto& [ma_dt, ten, loai] : std::vector<std::tuple<std::string, std::string, Json>>{
           {"1", "bình", "KH"}, {"2", "An", "NCC"}, {"3", "Ánh", nullptr}, {"4", "Bảo", ""}, {"5", "Anh", "KH"}}) {
    ok("ke_toan_upsert_doi_tuong",
       Json{{"params", {{"mst_cty", "0101000000"}, {"ma_dt", ma_dt}, {"ten", ten}, {"loai", loai}}}}.dump());
  }
  ok("ke_toan_upsert_doi_tuong", R"({"params":{"mst_cty":"0202000000","ma_dt":"1","ten":"Khác"}})");
  // Joins the codes into one string to show both membership and order, which stays readable
  // because each code is a single digit.
  auto codes = [&](const std::string& args) {
    std::string out;
    // Kept in a variable because the loop walks a reference into the reply, which would be gone if
    // the call stood in the loop header.
    const Json reply = ok("ke_toan_list_doi_tuong", args);
    for (const auto& row : reply["data"]) out += row["ma_dt"].get<std::string>();
    return out;
  };
  // Capitals come before small letters and the first byte of "Á" is above all ASCII, so Ánh comes
  // after bình.
  EXPECT_EQ(codes(R"({"mst":"0101000000"})"), "25413") << "An, Anh, Bảo, bình, Ánh";
  EXPECT_EQ(codes(R"({"mst":"0101000000","loai":null})"), "25413");
  EXPECT_EQ(codes(R"({"mst":"0101000000","loai":"KH"})"), "513");
  // An empty loai is a filter of its own that matches only the stored empty text, unlike null,
  // which turns the filter off.
  EXPECT_EQ(codes(R"({"mst":"0101000000","loai":""})"), "4");
}

TEST_F(Catalogues, ItemUpsertKeepsStockAndResetsAccountAndMethod) {
  ok("ke_toan_upsert_vat_tu",
     R"({"params":{"mst_cty":"0101000000","ma_vt":"GIAY","ten":"Giấy","dvt":"ram","tk_kho":"152","pp_gia_von":"FIFO"}})");
  // Written directly to give the row stock figures that no journal line supports, so the stored
  // and the listed stock can be told apart.
  exec("UPDATE vat_tu_hang_hoa SET so_luong_ton = 12, gia_von_ton = 600000.5");
  ok("ke_toan_delete_vat_tu", R"({"mst":"0101000000","maVt":"GIAY"})");
  EXPECT_EQ(call("ke_toan_upsert_vat_tu", R"({"params":{"mst_cty":"0101000000","ma_vt":"GIAY","ten":"Giấy A4"}})"),
            R"({"success":true,"data":{"ma_vt":"GIAY"},"error":null,"message":null})");
  // The upsert of GIAY used up an id of the table's sequence: BUT gets 3.
  ok("ke_toan_upsert_vat_tu", R"({"params":{"mst_cty":"0101000000","ma_vt":"BUT","ten":"Bút"}})");
  // AAA would sort first, so it would be plain to see if the list let another company's items
  // through.
  ok("ke_toan_upsert_vat_tu", R"({"params":{"mst_cty":"0202000000","ma_vt":"AAA","ten":"Khác"}})");
  EXPECT_EQ(call("ke_toan_list_vat_tu", R"({"mst":"0101000000"})"),
            R"({"success":true,"data":[)"
            R"({"id":3,"ma_vt":"BUT","ten":"Bút","dvt":null,"tk_kho":"156","pp_gia_von":"BQ","so_luong_ton":0.0,)"
            R"("gia_von_ton":0.0,"active":1},)"
            R"({"id":1,"ma_vt":"GIAY","ten":"Giấy A4","dvt":null,"tk_kho":"156","pp_gia_von":"BQ","so_luong_ton":0.0,)"
            R"("gia_von_ton":0.0,"active":1}],"error":null,"message":null})");
  // The upsert kept the stored stock columns; the list shows the stock the journal makes (none here).
  EXPECT_EQ(value("SELECT so_luong_ton || '|' || gia_von_ton FROM vat_tu_hang_hoa WHERE ma_vt = 'GIAY'"),
            "12.0|600000.5");
  EXPECT_EQ(call("ke_toan_delete_vat_tu", R"({"mst":"0101000000","maVt":"KHONG"})"),
            R"({"success":false,"data":null,"error":"Không tìm thấy vật tư để xóa: KHONG","message":null})");
}

}  // namespace
}  // namespace sokara::books
