#include "records/fields.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "records/reader.h"
#include "support/result_assert.h"

namespace sokara::records {
namespace {

struct Line {
  int64_t id = 0;
  double so_tien = 0;
  std::optional<std::string> dien_giai;
  static constexpr const char* kRecordName = "Line";
  static auto fields() {
    return std::make_tuple(field("id", &Line::id).defaults(0), field("so_tien", &Line::so_tien),
                           field("dien_giai", &Line::dien_giai));
  }
};

struct Voucher {
  std::string mst_cty;
  std::string ngay_ct;
  std::optional<uint32_t> trang;
  std::vector<Line> lines;
  Json extra;
  static constexpr const char* kRecordName = "Voucher";
  static constexpr size_t kOptionalTail = 2;
  static auto fields() {
    return std::make_tuple(field("mst_cty", &Voucher::mst_cty).also({"mstCty"}),
                           field("ngay_ct", &Voucher::ngay_ct, date()), field("trang", &Voucher::trang),
                           field("lines", &Voucher::lines), field("extra", &Voucher::extra));
  }
};

Voucher read(const std::string& text) {
  auto checked = read_value(Json::parse(text), type_of<Voucher>());
  EXPECT_OK(checked);
  Voucher v;
  if (checked) from_checked(*checked, v);
  return v;
}

TEST(TypedRecord, DeclarationFollowsTheMembers) {
  auto shape = record_shape<Voucher>();
  EXPECT_EQ(shape->name, "Voucher");
  EXPECT_EQ(shape->optional_tail, 2u);
  ASSERT_EQ(shape->fields.size(), 5u);
  EXPECT_EQ(shape->fields[0].other_keys, std::vector<std::string>{"mstCty"});
  EXPECT_EQ(shape->fields[1].type.kind, Kind::Date);
  EXPECT_EQ(shape->fields[2].type.kind, Kind::U32);
  EXPECT_EQ(shape->fields[2].presence, Presence::Optional);
  EXPECT_EQ(shape->fields[3].type.kind, Kind::List);
  EXPECT_EQ(shape->fields[3].type.element->record, record_shape<Line>());
  EXPECT_EQ(shape->fields[4].type.kind, Kind::JsonValue);
  EXPECT_EQ(record_shape<Line>()->fields[0].presence, Presence::Default);
  EXPECT_EQ(record_shape<Line>()->fields[0].default_value, 0);
}

TEST(TypedRecord, ReadsObjectAndArrayFormsIntoTheStruct) {
  for (const char* text : {R"({"mstCty":"0101","ngay_ct":"2024-03-05","lines":[{"so_tien":5},{"id":7,"so_tien":1.5,
                              "dien_giai":"x"}],"extra":{"b":1,"a":[2]}})",
                           R"(["0101","2024-03-05",null,[[0,5,null],[7,1.5,"x"]],{"b":1,"a":[2]}])"}) {
    Voucher v = read(text);
    EXPECT_EQ(v.mst_cty, "0101");
    EXPECT_EQ(v.ngay_ct, "2024-03-05");
    EXPECT_FALSE(v.trang.has_value());
    ASSERT_EQ(v.lines.size(), 2u);
    EXPECT_EQ(v.lines[0].id, 0);
    EXPECT_EQ(v.lines[0].so_tien, 5.0);
    EXPECT_FALSE(v.lines[0].dien_giai.has_value());
    EXPECT_EQ(v.lines[1].id, 7);
    EXPECT_EQ(v.lines[1].dien_giai, "x");
    EXPECT_EQ(v.extra, Json::parse(R"({"a":[2],"b":1})"));
  }
}

TEST(TypedRecord, WritesInDeclarationOrderWithNoneAsNull) {
  Voucher v{"0101", "2024-03-05", 3u, {Line{1, 1500000, std::nullopt}}, Json{{"z", 1}, {"a", 2}}};
  EXPECT_EQ(write_json(to_record_json(v)),
            R"({"mst_cty":"0101","ngay_ct":"2024-03-05","trang":3,)"
            R"("lines":[{"id":1,"so_tien":1500000.0,"dien_giai":null}],"extra":{"a":2,"z":1}})");
  EXPECT_EQ(write_api_response_json(api_ok_record(std::vector<Line>{})),
            R"({"success":true,"data":[],"error":null,"message":null})");
}

}  // namespace
}  // namespace sokara::records
