/*
 * Picks a content type from two constant tables, one of byte signatures and one of name
 * extensions. content_type_for joins them: the bytes are asked first and the extension only when
 * they say nothing, with the caller's fallback last. The types found in the tables are views of
 * string literals, so they stay valid for the whole run, and no call changes any state.
 */
#include "app_config/content_type.h"

#include <array>
#include <cctype>

namespace sokara::app_config {

namespace {

// The size test comes first because substr throws when the offset lies past the end. "WEBP" at
// offset 8, for instance, needs at least 12 bytes.
bool starts_with_bytes(std::string_view bytes, std::string_view magic, size_t offset = 0) {
  return bytes.size() >= offset + magic.size() && bytes.substr(offset, magic.size()) == magic;
}

// Only `text` is folded to upper case, so `prefix` must be written in capitals or it never
// matches.
bool starts_with_nocase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    // The cast matters: toupper is undefined for the negative values a plain char can hold.
    if (std::toupper(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  }
  return true;
}

std::string_view skip_ascii_space(std::string_view text) {
  size_t i = 0;
  while (i < text.size() &&
         (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r' || text[i] == '\f')) {
    ++i;
  }
  return text.substr(i);
}

// A document that opens with one of the tags browsers take for HTML, followed by a blank or ">".
bool looks_like_html(std::string_view bytes) {
  static constexpr std::array<std::string_view, 17> kOpenings = {
      "<!DOCTYPE HTML", "<HTML",  "<HEAD", "<SCRIPT", "<IFRAME", "<H1", "<DIV", "<FONT", "<TABLE", "<A",
      "<STYLE",         "<TITLE", "<B",    "<BODY",   "<BR",     "<P",  "<!--"};
  std::string_view text = skip_ascii_space(bytes);
  for (std::string_view opening : kOpenings) {
    // The byte after the tag keeps short tags from matching longer ones: "<B" does not claim
    // "<BODY>", since "O" follows. The size test guards that read, so a bare "<html" at the end of
    // the data is no match.
    if (starts_with_nocase(text, opening) && text.size() > opening.size() &&
        (text[opening.size()] == ' ' || text[opening.size()] == '>')) {
      return true;
    }
  }
  return false;
}

struct Signature {
  // A magic with a zero byte needs an explicit length: built from the bare literal, the view would
  // stop at the zero, and an empty magic matches any file.
  std::string_view magic;
  size_t offset;
  std::string_view type;
};

// Binary signatures, checked in order before the text types.
constexpr std::array<Signature, 13> kSignatures = {{
    {"\x89PNG\r\n\x1A\n", 0, "image/png"},
    {"\xFF\xD8\xFF", 0, "image/jpeg"},
    {"GIF87a", 0, "image/gif"},
    {"GIF89a", 0, "image/gif"},
    {"%PDF-", 0, "application/pdf"},
    {std::string_view("\x00\x01\x00\x00\x00", 5), 0, "application/font-sfnt"},
    {"OTTO", 0, "application/font-sfnt"},
    {"wOFF", 0, "application/font-woff"},
    {"wOF2", 0, "application/font-woff"},
    {std::string_view("\x00\x00\x01\x00", 4), 0, "image/vnd.microsoft.icon"},
    {"PK\x03\x04", 0, "application/zip"},
    {"\x1F\x8B\x08", 0, "application/gzip"},
    {std::string_view("\x00"
                      "asm",
                      4),
     0, "application/wasm"},
}};

}  // namespace

std::optional<std::string_view> sniff_content_type(std::string_view bytes) {
  for (const Signature& s : kSignatures) {
    if (starts_with_bytes(bytes, s.magic, s.offset)) return s.type;
  }
  // RIFF is a container shared by several formats, so the form name at bytes 8 to 11 decides; the
  // size field between the two is not looked at.
  if (starts_with_bytes(bytes, "RIFF") && starts_with_bytes(bytes, "WEBP", 8)) return "image/webp";
  if (starts_with_bytes(bytes, "#!/")) return "text/x-shellscript";
  if (starts_with_bytes(skip_ascii_space(bytes), "<?xml ")) return "text/xml";
  if (looks_like_html(bytes)) return "text/html";
  return std::nullopt;
}

// The comparison is case-sensitive: "a.json" is found, "a.JSON" is not.
std::optional<std::string_view> extension_content_type(std::string_view name) {
  struct Mapping {
    std::string_view extension;
    std::string_view type;
  };
  static constexpr std::array<Mapping, 16> kExtensions = {{
      {"bin", "application/octet-stream"},
      {"css", "text/css"},
      {"less", "text/css"},
      {"sass", "text/css"},
      {"styl", "text/css"},
      {"csv", "text/csv"},
      {"html", "text/html"},
      {"ico", "image/vnd.microsoft.icon"},
      {"js", "text/javascript"},
      {"mjs", "text/javascript"},
      {"json", "application/json"},
      {"jsonld", "application/ld+json"},
      {"mp4", "video/mp4"},
      {"rtf", "application/rtf"},
      {"svg", "image/svg+xml"},
      {"txt", "text/plain"},
  }};
  size_t dot = name.rfind('.');
  std::string_view extension = dot == std::string_view::npos ? name : name.substr(dot + 1);
  for (const Mapping& m : kExtensions) {
    if (m.extension == extension) return m.type;
  }
  return std::nullopt;
}

std::string_view content_type_for(std::string_view name, std::string_view bytes, std::string_view fallback) {
  // An SVG file often opens with "<?xml ", which would be sniffed as text/xml, so its name decides
  // instead.
  if (!name.ends_with(".svg")) {
    if (auto sniffed = sniff_content_type(bytes)) return *sniffed;
  }
  return extension_content_type(name).value_or(fallback);
}

}  // namespace sokara::app_config
