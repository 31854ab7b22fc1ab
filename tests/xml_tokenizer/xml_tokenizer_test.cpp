/*
 * Checks an XML tokenizer and its helpers for character checking, reference decoding and prefix
 * stripping. The trace function drains a tokenizer into one line of text, so a test compares a
 * whole run, including the tokens read before a fault, with a single expected string. Two tables
 * feed parameterized tests, one through trace and one through the reference decoder, and plain
 * tests cover limits, large inputs and forbidden characters. The Vietnamese fault messages and
 * their byte offsets are compared exactly, so rewording a message or moving an offset means
 * updating the expectations here.
 */
#include "xml_tokenizer/xml_tokenizer.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "support/result_assert.h"

namespace sokara {
namespace {

// The tokens of `text` written as a trace ("S:a[b=1] T:x E:a"), or "error: " and the fault when reading stops.
std::string trace(std::string_view text, XmlTokenizerLimits limits = {}) {
  XmlTokenizer tokenizer(text, limits);
  XmlToken token;
  std::string out;
  while (true) {
    // One token object is refilled on each pass, and the status is checked before the token is
    // read. The loop leaves only on a failure or on the End token, so the tokenizer must reach one
    // of them.
    Status status = tokenizer.next(token);
    // The tokens read so far stay in front of the fault: "<a><b></a>" gives "S:a S:b error: ...",
    // which shows how far reading got.
    if (!status.ok()) return out + "error: " + status.error();
    if (token.kind == XmlTokenKind::End) return out + "End";
    switch (token.kind) {
      case XmlTokenKind::StartTag:
      case XmlTokenKind::EmptyTag: {
        out += token.kind == XmlTokenKind::StartTag ? "S:" : "Empty:";
        out += token.name;
        // Brackets appear only when there is something to show, so a plain <a> stays "S:a". A tag
        // whose attributes were all left out still gets them, holding just the bad count.
        if (!token.attributes.empty() || token.malformed_attributes) {
          out += "[";
          for (const XmlAttribute& a : token.attributes)
            out += std::string(a.name) + "=" + std::string(a.raw_value) + ";";
          // Left-out attributes appear as a count, not by name: Id="1" Id="2" n="3" becomes
          // [Id=1;n=3;bad1].
          if (token.malformed_attributes) out += "bad" + std::to_string(token.malformed_attributes);
          out += "]";
        }
        break;
      }
      case XmlTokenKind::EndTag:
        out += "E:" + std::string(token.name);
        break;
      case XmlTokenKind::Text:
        // Content is copied untrimmed and with its references undecoded. Text ending in a space is
        // therefore followed by two spaces in the trace, its own and the separator.
        out += "T:" + std::string(token.content);
        break;
      case XmlTokenKind::CData:
        out += "CD:" + std::string(token.content);
        break;
      case XmlTokenKind::Comment:
        out += "C:" + std::string(token.content);
        break;
      case XmlTokenKind::ProcessingInstruction:
        // Only the target is traced, so the version in <?xml version="1.0"?> does not show.
        out += "PI:" + std::string(token.name);
        break;
      case XmlTokenKind::Doctype:
        out += "DT:" + std::string(token.content);
        break;
      case XmlTokenKind::End:
        break;
    }
    out += " ";
  }
}

struct Case {
  // Becomes the suffix of the test's name, so it must be unique in the table and hold only
  // letters, digits or underscores.
  std::string name;
  std::string input;
  std::string expected;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the same namespace as
// Case. Failures then print the row's name.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class Tokens : public ::testing::TestWithParam<Case> {};

TEST_P(Tokens, TraceMatches) { EXPECT_EQ(trace(GetParam().input), GetParam().expected); }

// Offsets in the faults count bytes from the start of the input and point at the tag or construct
// concerned: in "<a><b></a>" the mismatched </a> starts at byte 6. A missing end tag is reported
// at the end of the input instead, byte 7 for "<a><b/>".
INSTANTIATE_TEST_SUITE_P(
    XmlTokenizer, Tokens,
    ::testing::Values(
        Case{"Nested", "<?xml version=\"1.0\"?><a><b>x</b><c/></a>", "PI:xml S:a S:b T:x E:b Empty:c E:a End"},
        Case{"AttributesBothQuotes", "<a x=\"1\" y = '2>' z=\"\"/>", "Empty:a[x=1;y=2>;z=;] End"},
        Case{"DuplicateAttributeLeftOut", "<a Id=\"1\" Id=\"2\" n=\"3\"></a>", "S:a[Id=1;n=3;bad1] E:a End"},
        Case{"BareAndUnquotedAttributesLeftOut", "<a b c=d e=\"5\"></a>", "S:a[e=5;bad2] E:a End"},
        Case{"PrefixesKept", "<p:a xmlns:p=\"u\"><p:b/></p:a >", "S:p:a[xmlns:p=u;] Empty:p:b E:p:a End"},
        Case{"CommentCDataDoctype", "<!DOCTYPE a [<!ENTITY e \">\">]><a><!--c--><![CDATA[<x>]]></a>",
             "DT: a [<!ENTITY e \">\">] S:a C:c CD:<x> E:a End"},
        Case{"TextKeepsReferencesRaw", "<a> x &amp; y </a>", "S:a T: x &amp; y  E:a End"},
        Case{"MismatchedEndTag", "<a><b></a>", "S:a S:b error: thẻ đóng </a> không khớp thẻ mở <b> (vị trí byte 6)"},
        Case{"StrayEndTag", "<a/></b>", "Empty:a error: thẻ đóng </b> không có thẻ mở tương ứng (vị trí byte 4)"},
        Case{"MissingEndTagAtEnd", "<a><b/>",
             "S:a Empty:b error: hết dữ liệu khi thẻ <a> chưa được đóng (vị trí byte 7)"},
        Case{"UnclosedTag", "<a><b x=\"1\"", "S:a error: thẻ mở không được đóng bằng '>' (vị trí byte 3)"},
        Case{"NamelessTag", "< a></a>", "error: thẻ không có tên (vị trí byte 0)"},
        Case{"UnclosedComment", "<a><!-- x", "S:a error: chú thích không được đóng bằng '-->' (vị trí byte 3)"},
        Case{"UnknownDeclaration", "<!ELEMENT a ANY><a/>",
             "error: khai báo bắt đầu bằng '<!' không hợp lệ (vị trí byte 0)"}),
    [](const auto& info) { return info.param.name; });

TEST(XmlTokenizer, RepeatedNamesAmongManyAttributes) {
  // Past a handful of attributes the repeats are found through a set: the same result, in linear time.
  std::string tag = "<a";
  std::string expected = "Empty:a[";
  for (int i = 0; i < 40; ++i) {
    tag += " n" + std::to_string(i) + "=\"" + std::to_string(i) + "\"";
    expected += "n" + std::to_string(i) + "=" + std::to_string(i) + ";";
    // Runs at i = 9, 19, 29 and 39, repeating n4, n14, n24 and n34. The first value is kept, so
    // "again" never enters the expected string; with n3 below, that makes bad5.
    if (i % 10 == 9) tag += " n" + std::to_string(i - 5) + "=\"again\"";  // a repeat of an earlier name
  }
  tag += " n3=\"x\"/>";
  EXPECT_EQ(trace(tag), expected + "bad5] End");

  std::string wide = "<a";
  for (int i = 0; i < 100000; ++i) wide += " a" + std::to_string(i) + "=''";
  wide += " a99999='' a0=''/>";
  // The limit is raised above the 100002 attributes written, so that it does not end the read. The
  // two repeats name the last and the first attribute.
  XmlTokenizer tokenizer(wide, {.max_attributes = 200000});
  XmlToken token;
  ASSERT_OK(tokenizer.next(token));
  EXPECT_EQ(token.attributes.size(), 100000u);
  EXPECT_EQ(token.malformed_attributes, 2u);
}

TEST(XmlTokenizer, AttributeLimit) {
  // Left-out attributes count towards the limit too: x, y and the bare z make exactly 3, which
  // passes, while w below is the fourth.
  EXPECT_EQ(trace("<a x='1' y='2' z/>", {.max_attributes = 3}), "Empty:a[x=1;y=2;bad1] End");
  EXPECT_EQ(trace("<r><a x='1' y='2' z w='4'/></r>", {.max_attributes = 3}),
            "S:r error: thẻ <a> có hơn 3 thuộc tính (vị trí byte 3)");
}

TEST(XmlTokenizer, ForbiddenCharacters) {
  EXPECT_FALSE(find_forbidden_xml_character("<a>\t\r\n Công ty \xEF\xBF\xBD</a>"));  // U+FFFD is allowed
  const struct {
    std::string text;
    std::size_t offset;
    char32_t code_point;
  } cases[] = {
      {std::string("<a>\0</a>", 8), 3, 0},     {"<a b='\x1F'/>", 6, 0x1F},  {"x\x0B", 1, 0xB},
      {"\xE1\xBA\xA1\xEF\xBF\xBE", 3, 0xFFFE}, {"\xEF\xBF\xBF", 0, 0xFFFF},
  };
  for (const auto& c : cases) {
    const auto found = find_forbidden_xml_character(c.text);
    // Stops the test here when nothing is found, since the next lines dereference the result.
    ASSERT_TRUE(found) << c.offset;
    EXPECT_EQ(found->offset, c.offset);
    EXPECT_EQ(found->code_point, c.code_point);
  }
}

// Each character at every place of a text, so that it falls anywhere in the eight-byte words that the search reads
// at once, and across their ends; the allowed look-alikes are never taken for it.
TEST(XmlTokenizer, ForbiddenCharactersWhereverTheyStand) {
  const struct {
    std::string name;
    std::string bytes;
    // Empty means the bytes are allowed; NUL needs the optional, as its code point 0 is a real
    // expected value.
    std::optional<char32_t> forbidden;
  } cases[] = {
      {"Nul", std::string(1, '\0'), 0},
      {"UnitSeparator", "\x1F", 0x1F},
      {"VerticalTab", "\x0B", 0xB},
      {"NotACharacterFFFE", "\xEF\xBF\xBE", 0xFFFE},
      {"NotACharacterFFFF", "\xEF\xBF\xBF", 0xFFFF},
      {"Tab", "\t", std::nullopt},
      {"LineEnds", "\r\n", std::nullopt},
      {"ReplacementCharacter", "\xEF\xBF\xBD", std::nullopt},
      {"ByteOrderMark", "\xEF\xBB\xBF", std::nullopt},
      {"Vietnamese", "\xE1\xBB\x87", std::nullopt},
  };
  const std::string padding = "<a>C\xC3\xB4ng ty 0123456789</a>";
  for (const auto& c : cases) {
    // Includes both ends, and at = 5 splits the two bytes of "ô"; the inserted character must
    // still be the one reported, at its own offset.
    for (std::size_t at = 0; at <= padding.size(); ++at) {
      const auto found = find_forbidden_xml_character(padding.substr(0, at) + c.bytes + padding.substr(at));
      ASSERT_EQ(found.has_value(), c.forbidden.has_value()) << c.name << " at " << at;
      if (!found) continue;
      EXPECT_EQ(found->offset, at) << c.name;
      EXPECT_EQ(found->code_point, *c.forbidden) << c.name;
    }
  }
  // Only the first one is named.
  EXPECT_EQ(find_forbidden_xml_character(padding + "\x01" + padding + "\x02")->offset, padding.size());
}

TEST(XmlTokenizer, DepthLimit) {
  // An empty-element tag opens no level, so <c/> fits inside two open elements, while <c></c> at
  // the same place is refused.
  EXPECT_EQ(trace("<a><b><c/></b></a>", {.max_depth = 2}), "S:a S:b Empty:c E:b E:a End");
  EXPECT_EQ(trace("<a><b><c></c></b></a>", {.max_depth = 2}),
            "S:a S:b error: phần tử lồng sâu quá 2 cấp (vị trí byte 6)");
}

struct DecodeCase {
  std::string name;
  std::string raw;
  std::string expected;  // decoded text, or "error: " and the description
};
void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.name; }

class Decode : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(Decode, References) {
  std::string out;
  Status status = xml_decode_references(GetParam().raw, out);
  // The output is compared only on success; what a failed decode leaves in it is not checked.
  EXPECT_EQ(status.ok() ? out : "error: " + status.error(), GetParam().expected);
}

// A fault quotes the offending reference alone, even after valid ones: "&#65;&#x1EA1;&#X41;" names
// just &#X41;. With no semicolon, the quote runs from the ampersand, as in "& b".
INSTANTIATE_TEST_SUITE_P(
    XmlTokenizer, Decode,
    ::testing::Values(
        DecodeCase{"Plain", "Công ty A", "Công ty A"}, DecodeCase{"Predefined", "&lt;&gt;&amp;&apos;&quot;", "<>&'\""},
        DecodeCase{"UpperCaseHexMarkerRefused", "&#65;&#x1EA1;&#X41;",
                   "error: Tham chiếu ký tự không hợp lệ trong XML: &#X41;"},
        DecodeCase{"HexAndDecimal", "&#65;&#x1ea1;&#x1F600;", "Aạ😀"},
        DecodeCase{"UndefinedEntity", "a&nbsp;b", "error: Tham chiếu thực thể không được hỗ trợ trong XML: &nbsp;"},
        DecodeCase{"Surrogate", "&#xD800;", "error: Tham chiếu ký tự không hợp lệ trong XML: &#xD800;"},
        DecodeCase{"Zero", "&#0;", "error: Tham chiếu ký tự không hợp lệ trong XML: &#0;"},
        DecodeCase{"AllowedControls", "&#9;&#xA;&#13;", "\t\n\r"},
        DecodeCase{"ControlCharacter", "&#x1;", "error: Tham chiếu ký tự không hợp lệ trong XML: &#x1;"},
        DecodeCase{"NonCharacter", "&#xFFFE;", "error: Tham chiếu ký tự không hợp lệ trong XML: &#xFFFE;"},
        DecodeCase{"BeyondUnicode", "&#x110000;", "error: Tham chiếu ký tự không hợp lệ trong XML: &#x110000;"},
        DecodeCase{"NoSemicolon", "a & b", "error: Tham chiếu trong XML thiếu dấu ';': \"& b\""}),
    [](const auto& info) { return info.param.name; });

TEST(XmlTokenizer, LocalName) {
  EXPECT_EQ(xml_local_name("ds:Signature"), "Signature");
  // The cut is at the last colon, not the first.
  EXPECT_EQ(xml_local_name("a:b:c"), "c");
  EXPECT_EQ(xml_local_name("HDon"), "HDon");
}

}  // namespace
}  // namespace sokara
