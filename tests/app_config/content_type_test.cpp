// Table keys and content types: the pure functions behind every response.
#include "app_config/content_type.h"

#include <gtest/gtest.h>

#include "app_config/frontend_request.h"
#include "support/case_name.h"

namespace sokara::app_config {
namespace {

TEST(NormaliseKey, TreatsBothSeparatorsAlikeAndDropsEmptyComponents) {
  // The third name splits on both separators into two empty parts, "assets", an empty part, "x.js"
  // and a last empty part, and joining the parts that are not empty gives "/assets/x.js". With
  // nothing left, the key is "/". The component ".." is kept as ordinary text: a key is never
  // resolved like a disk path.
  for (auto [name, key] : {std::pair{"assets/index-B7YAMmkO.js", "/assets/index-B7YAMmkO.js"},
                           std::pair{"assets\\index-B7YAMmkO.js", "/assets/index-B7YAMmkO.js"},
                           std::pair{"//assets\\\\x.js/", "/assets/x.js"}, std::pair{"", "/"}, std::pair{"/", "/"},
                           std::pair{"a/../b", "/a/../b"}}) {
    EXPECT_EQ(normalise_key(name), key) << name;
  }
}

struct TypeCase {
  std::string name;
  std::string bytes;
  std::string type;
  std::string label = {};  // when the file name and type alone do not tell two cases apart
};

class ContentType : public ::testing::TestWithParam<TypeCase> {};

// Recognised leading bytes win over the name, which is why a.js holding GIF bytes is an image. The
// extension decides when the bytes match no signature, and a name it does not know gets the
// default, text/html.
TEST_P(ContentType, SniffsBeforeTheExtension) {
  EXPECT_EQ(content_type_for(GetParam().name, GetParam().bytes), GetParam().type)
      << GetParam().name << " " << GetParam().bytes;
}

// The length is given because the bytes begin with a NUL. Built from the bare literal, the string
// would stop there and be empty.
const std::string kTtf("\x00\x01\x00\x00\x00\x11\x01\x00", 8);

// Some cases mark a limit. "<divx" is no HTML because the tag name does not end after "div", and
// "a.JS" gets the default because extensions are compared with case. The RIFF case passes its
// length, 16, to keep the NULs inside it, while a plain literal such as the "wOFF" one ends before
// its NUL.
INSTANTIATE_TEST_SUITE_P(
    Files, ContentType,
    ::testing::Values(
        TypeCase{"index.html", "<!doctype html>\n<html lang=\"vi\">", "text/html"},
        TypeCase{"ke_toan", "  <!DOCTYPE html><html>", "text/html"},  // a route that fell back to the entry page
        TypeCase{"a.txt", "\n<div class=x>", "text/html"}, TypeCase{"a.txt", "<divx", "text/plain", "a_txt_NotATag"},
        TypeCase{"feed", "<?xml version=\"1.0\"?><x/>", "text/xml"},
        TypeCase{"logo.png", "\x89PNG\r\n\x1A\n....", "image/png"}, TypeCase{"a.bin", "\xFF\xD8\xFF\xE0", "image/jpeg"},
        TypeCase{"a.js", "GIF89a..", "image/gif"},
        TypeCase{"a", std::string("RIFF\x10\x00\x00\x00WEBPVP8 ", 16), "image/webp"},
        TypeCase{"a", "%PDF-1.7", "application/pdf"},
        TypeCase{"BeVietnamPro-400-R3VvECUm.ttf", kTtf, "application/font-sfnt"},
        TypeCase{"a.otf", "OTTO\x00\x0a", "application/font-sfnt"},
        TypeCase{"a.woff", "wOFF\x00", "application/font-woff"},
        TypeCase{"a.woff2", "wOF2\x00", "application/font-woff"},
        TypeCase{"a.zip", "PK\x03\x04\x14", "application/zip"},
        TypeCase{"a.gz", "\x1F\x8B\x08\x00", "application/gzip"}, TypeCase{"run", "#!/bin/sh\n", "text/x-shellscript"},
        // An SVG is never sniffed, even when it starts like HTML.
        TypeCase{"logo.svg", "<!-- x --><svg/>", "image/svg+xml"},
        TypeCase{"assets/index-B7YAMmkO.js", "import{a}from\"./b.js\";", "text/javascript"},
        TypeCase{"x.mjs", "export{}", "text/javascript"}, TypeCase{"a.css", "@font-face{}", "text/css"},
        TypeCase{"a.less", "", "text/css"}, TypeCase{"a.sass", "", "text/css"}, TypeCase{"a.styl", "", "text/css"},
        TypeCase{"a.csv", "a,b", "text/csv"}, TypeCase{"favicon.ico", "xx", "image/vnd.microsoft.icon"},
        TypeCase{"a.json", "{}", "application/json"}, TypeCase{"a.jsonld", "{}", "application/ld+json"},
        TypeCase{"a.mp4", "....ftyp", "video/mp4"}, TypeCase{"a.rtf", "{\\rtf1", "application/rtf"},
        TypeCase{"a.bin", "\x01\x02", "application/octet-stream"}, TypeCase{"a.txt", "hello", "text/plain"},
        TypeCase{"a.unknown", "hello", "text/html"}, TypeCase{"ke_toan", "", "text/html", "ke_toan_EmptyBody"},
        TypeCase{"a.JS", "x", "text/html"}),
    [](const auto& info) {
      const auto& c = info.param;
      // gtest needs a unique name for each case. Two a.txt cases expect text/plain and two ke_toan
      // cases expect text/html, so one of each pair sets a label.
      return c.label.empty() ? testing::case_name(c.name) + "_as_" + testing::case_name(c.type) : c.label;
    });

TEST(ContentType, UsesTheCallersFallbackForUnknownFiles) {
  // The third argument replaces the text/html default, and only there: the PNG below is still
  // recognised by its bytes, whatever fallback is passed.
  EXPECT_EQ(content_type_for("/data/report.xyz", "hello", "application/octet-stream"), "application/octet-stream");
  EXPECT_EQ(content_type_for("/data/a.png", "\x89PNG\r\n\x1A\n", "application/octet-stream"), "image/png");
}

}  // namespace
}  // namespace sokara::app_config
