/*
 * Checks that one field list per struct drives its declared shape, its reading and its writing. In
 * the strict path read_value checks the input against the shape and from_checked fills the struct;
 * to_record_json goes the other way. Relayed records are read leniently instead: a value that
 * would not be written back the same is not taken into its member, but kept raw, so the object can
 * be passed on unchanged.
 */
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

// A failed check is recorded and an empty Voucher returned, so from_checked only ever sees a value
// that passed read_value.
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
  // The list element refers to Line's own declaration, so nested records are described once and
  // not copied into each parent.
  EXPECT_EQ(shape->fields[3].type.element->record, record_shape<Line>());
  EXPECT_EQ(shape->fields[4].type.kind, Kind::JsonValue);
  EXPECT_EQ(record_shape<Line>()->fields[0].presence, Presence::Default);
  EXPECT_EQ(record_shape<Line>()->fields[0].default_value, 0);
}

TEST(TypedRecord, ReadsObjectAndArrayFormsIntoTheStruct) {
  // The same voucher in two forms. The object uses the other key mstCty and leaves out trang, the
  // first line's id and its dien_giai, which become none, 0 and none. The array gives values by
  // position in the order of fields(), so it has to spell those out as null or 0.
  for (const char* text :
       {R"({"mstCty":"0101234567","ngay_ct":"2024-03-05","lines":[{"so_tien":5},{"id":7,"so_tien":1.5,
                              "dien_giai":"x"}],"extra":{"b":1,"a":[2]}})",
        R"(["0101234567","2024-03-05",null,[[0,5,null],[7,1.5,"x"]],{"b":1,"a":[2]}])"}) {
    Voucher v = read(text);
    EXPECT_EQ(v.mst_cty, "0101234567");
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
  // Struct members keep the order of fields(), but extra is free JSON and has its keys sorted. An
  // empty optional is written as null here because trang and dien_giai are not marked
  // omitted_when_none.
  EXPECT_EQ(write_json(to_record_json(v)),
            R"({"mst_cty":"0101","ngay_ct":"2024-03-05","trang":3,)"
            R"("lines":[{"id":1,"so_tien":1500000.0,"dien_giai":null}],"extra":{"a":2,"z":1}})");
  EXPECT_EQ(write_api_response_json(api_ok_record(std::vector<Line>{})),
            R"({"success":true,"data":[],"error":null,"message":null})");
}

// A free object's key that some replies leave out and others write as null keeps both forms, and its declaration
// says so.
struct SyncState {
  // The outer optional says whether the key is there, the inner one whether it has a value: outer
  // empty leaves the key out, inner empty writes null.
  std::optional<std::optional<std::string>> last_sync_to{};
  std::string sync_status{};
  static constexpr const char* kRecordName = "SyncState";
  // Sorts the keys on writing, so last_sync_to comes out before sync_status although fields()
  // declares it second.
  static constexpr bool kSortedKeys = true;
  static auto fields() {
    return std::make_tuple(field("sync_status", &SyncState::sync_status),
                           field("last_sync_to", &SyncState::last_sync_to, date()).omitted_when_none());
  }
};

TEST(TypedRecord, KeyLeftOutOrNullOrAValue) {
  struct Case {
    const char* name;
    std::optional<std::optional<std::string>> last_sync_to;
    const char* written;
  };
  // std::nullopt leaves the outer optional empty, whereas an empty optional<string> sets it with
  // nothing inside; swapping them would swap the first two cases.
  for (const Case& c : {Case{"left out", std::nullopt, R"({"sync_status":"idle"})"},
                        Case{"null", std::optional<std::string>{}, R"({"last_sync_to":null,"sync_status":"running"})"},
                        Case{"a value", std::optional<std::string>{"2024-03-15"},
                             R"({"last_sync_to":"2024-03-15","sync_status":"running"})"}}) {
    SyncState s{c.last_sync_to, c.last_sync_to ? "running" : "idle"};
    EXPECT_EQ(write_json(to_record_json(s)), c.written) << c.name;
  }
  // The shape keeps the order of fields(), not the sorted one, so index 1 is last_sync_to.
  const auto& field = record_shape<SyncState>()->fields[1];
  EXPECT_EQ(field.type.kind, Kind::Date);
  EXPECT_TRUE(field.omitted_when_none);
  EXPECT_TRUE(field.null_when_present);
  EXPECT_FALSE(record_shape<SyncState>()->fields[0].null_when_present);
}

// A relayed digest: the keys a page reads declared, the rest kept as it came.
struct RelayedItem {
  std::optional<std::string> id{};
  std::optional<std::string> title{};
  // Holds undeclared keys and also declared ones whose value could not be taken, such as a numeric
  // id. kOtherKeys points to this member so that reading and writing can find it.
  OtherKeys other_keys{};
  static constexpr const char* kRecordName = "RelayedItem";
  static constexpr bool kSortedKeys = true;
  static constexpr auto kOtherKeys = &RelayedItem::other_keys;
  static auto fields() {
    return std::make_tuple(field("id", &RelayedItem::id).omitted_when_none(),
                           field("title", &RelayedItem::title).omitted_when_none());
  }
};

struct RelayedDigest {
  std::optional<std::vector<RelayedItem>> items{};
  std::optional<int64_t> total{};
  std::optional<double> score{};
  // Doubly optional, unlike the other members, so a received null can be taken; for those, null
  // stays among the other keys because an empty optional would drop the key.
  std::optional<std::optional<std::string>> note{};
  OtherKeys other_keys{};
  static constexpr const char* kRecordName = "RelayedDigest";
  static constexpr bool kSortedKeys = true;
  static constexpr auto kOtherKeys = &RelayedDigest::other_keys;
  static auto fields() {
    return std::make_tuple(field("total", &RelayedDigest::total).omitted_when_none(),
                           field("items", &RelayedDigest::items).omitted_when_none(),
                           field("score", &RelayedDigest::score).omitted_when_none(),
                           field("note", &RelayedDigest::note).omitted_when_none());
  }
};

TEST(RelayedRecord, WritesTheObjectAsItCameAndTakesOnlyWhatReadsBack) {
  struct Case {
    const char* name;
    const char* received;
    bool has_items;
    std::optional<int64_t> total;
    bool has_score;
    bool has_note;
  };
  // A value is taken only if writing it gives back the same JSON. 2.0 read as an integer would
  // return as 2, and 3 read as a double as 3.0, so both stay raw. 18446744073709551615 is above
  // the int64_t limit. One element that is no object keeps the whole list out, but an object with
  // a numeric id is still taken, with only that id left raw.
  for (const Case& c : {
           Case{"declared keys only", R"({"items":[{"id":"a","title":"T"}],"total":2})", true, 2, false, false},
           Case{"undeclared keys kept in order",
                R"({"digest_date":"2026-01-02","items":[],"total":0,"zz":{"b":1,"a":[1,2]}})", true, 0, false, false},
           Case{"an element's own extra keys",
                R"({"items":[{"id":"a","url":"https://x.vn/1"}]})",
                true,
                {},
                false,
                false},
           Case{"a numeric id stays out of the element", R"({"items":[{"id":7,"title":"T"}],"total":1})", true, 1,
                false, false},
           Case{"an element that is no object keeps the list out", R"({"items":["a",{"id":"b"}],"total":2})", false, 2,
                false, false},
           Case{"a fractional total stays out", R"({"total":2.5})", false, {}, false, false},
           Case{"a whole-number float stays out", R"({"total":2.0})", false, {}, false, false},
           Case{"an integer is no float", R"({"score":3})", false, {}, false, false},
           Case{"a float is a float", R"({"score":0.25})", false, {}, true, false},
           Case{"null under a key left out when none", R"({"items":null,"total":null})", false, {}, false, false},
           Case{"null where null may be present", R"({"note":null})", false, {}, false, true},
           Case{"a too large count stays out", R"({"total":18446744073709551615})", false, {}, false, false},
           Case{"empty object", R"({})", false, {}, false, false},
       }) {
    const Json received = Json::parse(c.received);
    const RelayedDigest d = read_relayed<RelayedDigest>(received);
    // Both sides go through write_json, so key order and spacing in the literal do not matter,
    // only keys and values.
    EXPECT_EQ(write_json(to_record_json(d)), write_json(received)) << c.name;
    EXPECT_EQ(d.items.has_value(), c.has_items) << c.name;
    EXPECT_EQ(d.total, c.total) << c.name;
    EXPECT_EQ(d.score.has_value(), c.has_score) << c.name;
    EXPECT_EQ(d.note.has_value(), c.has_note) << c.name;
  }
  const RelayedDigest numeric = read_relayed<RelayedDigest>(Json::parse(R"({"items":[{"id":7,"title":"T"}]})"));
  // Stops the test here if the list was not taken, as the lines below dereference it.
  ASSERT_TRUE(numeric.items && numeric.items->size() == 1);
  EXPECT_FALSE((*numeric.items)[0].id.has_value());
  EXPECT_EQ((*numeric.items)[0].title, "T");
}

TEST(RelayedRecord, AValueSetAfterReadingReplacesTheKeyAsItCame) {
  // "x" is no integer, so total stays empty and the raw text is kept. Once d.total is set, the
  // member wins and the key is written once, as 5.
  RelayedDigest d = read_relayed<RelayedDigest>(Json::parse(R"({"total":"x","other":1})"));
  EXPECT_FALSE(d.total.has_value());
  d.total = 5;
  EXPECT_EQ(write_json(to_record_json(d)), R"({"other":1,"total":5})");
  // Input that is no object gives an empty record, and its content is not carried over.
  EXPECT_EQ(write_json(to_record_json(read_relayed<RelayedDigest>(Json::array({1, 2})))), "{}");
}

}  // namespace
}  // namespace sokara::records
