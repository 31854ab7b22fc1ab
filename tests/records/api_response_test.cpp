/*
 * Pins the exact JSON of API replies: success, data, error and message are written in that order
 * each time, with null for what does not apply. Also covers how numbers and timestamps are written
 * inside the data.
 */
#include "records/api_response.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace sokara::records {
namespace {

TEST(ApiResponse, SuccessWithoutNoteEndsWithNullMessage) {
  EXPECT_EQ(write_api_response_json(api_ok(OrderedJson(42))),
            R"({"success":true,"data":42,"error":null,"message":null})");
}

TEST(ApiResponse, FailureHasExactlyFourMembersInOrder) {
  EXPECT_EQ(write_api_response_json(api_error(Err::not_found("Không tìm thấy hóa đơn"))),
            R"({"success":false,"data":null,"error":"Không tìm thấy hóa đơn","message":null})");
}

TEST(ApiResponse, FreePayloadKeysSortedAtEveryDepthRecordKeepsOrder) {
  // Json sorts its keys at every level, so items, note and total come out alphabetically; the
  // OrderedJson record below keeps the order of insertion.
  Json free = Json::object();
  free["total"] = 2;
  free["items"] = Json::array({Json{{"z", 1}, {"a", 2}}});
  free["note"] = "n";
  EXPECT_EQ(
      write_api_response_json(api_ok_free(free, "Đã xóa")),
      R"({"success":true,"data":{"items":[{"a":2,"z":1}],"note":"n","total":2},"error":null,"message":"Đã xóa"})");

  OrderedJson rec = OrderedJson::object();
  rec["total"] = 2;
  rec["items"] = OrderedJson::array();
  rec["note"] = "n";
  EXPECT_EQ(write_api_response_json(api_ok(rec)),
            R"({"success":true,"data":{"total":2,"items":[],"note":"n"},"error":null,"message":null})");
}

TEST(NumberField, WholeValueKeepsPointNonFiniteIsNull) {
  OrderedJson rec = OrderedJson::object();
  // A double keeps its point even when whole, giving 1500000.0, while the plain integer below has
  // none. JSON cannot express NaN or infinity, so both become null.
  rec["so_tien"] = number_field(1500000);
  rec["so_luong"] = 1500000;
  rec["ty_le"] = number_field(std::numeric_limits<double>::quiet_NaN());
  rec["tong"] = number_field(-std::numeric_limits<double>::infinity());
  EXPECT_EQ(write_json(rec), R"({"so_tien":1500000.0,"so_luong":1500000,"ty_le":null,"tong":null})");
}

// The last argument counts nanoseconds: 250'000 is 250 microseconds and gives .000250, closing
// zero included.
TEST(DatetimeText, FractionOnlyWhenNotZeroInThreeSixOrNineDigits) {
  EXPECT_EQ(datetime_text(2024, 3, 5, 8, 15, 30, 0), "2024-03-05T08:15:30");
  EXPECT_EQ(datetime_text(2024, 3, 5, 8, 15, 30, 250'000'000), "2024-03-05T08:15:30.250");
  EXPECT_EQ(datetime_text(2024, 3, 5, 8, 15, 30, 250'000), "2024-03-05T08:15:30.000250");
  EXPECT_EQ(datetime_text(2024, 3, 5, 8, 15, 30, 1), "2024-03-05T08:15:30.000000001");
}

}  // namespace
}  // namespace sokara::records
