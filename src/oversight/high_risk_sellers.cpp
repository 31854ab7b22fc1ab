/*
 * Reads a text list of tax codes, one per line with optional # comments, and answers whether a
 * given code is on it. load() checks the file and hands its text to parse(), which accepts the
 * list whole or not at all. The lookup normalizes the code it is asked about before comparing, so
 * the entries must be stored in that same form.
 */
#include "oversight/high_risk_sellers.h"

#include <fmt/format.h>

#include <system_error>

#include "core/fs.h"
#include "core/utf8.h"
#include "records/schema.h"

namespace sokara::oversight {

namespace {

// A code the list may hold: a tax code of the authority's form without a dependent unit's suffix (the lookup
// compares codes with their hyphens dropped, so a listed "-001" would never be met as written).
bool is_tax_code(std::string_view text) {
  return text.find('-') == std::string_view::npos && records::is_tax_code_form(text);
}

// The line without its comment and without the ASCII white space around it.
std::string_view code_of_line(std::string_view line) {
  // The comment is cut before trimming, so "0101234567 # note" first leaves a trailing space,
  // which the trim then removes.
  if (const size_t hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
  // '\r' matters for files with CRLF endings, because parse() splits at '\n' only.
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; };
  while (!line.empty() && blank(line.front())) line.remove_prefix(1);
  while (!line.empty() && blank(line.back())) line.remove_suffix(1);
  return line;
}

}  // namespace

Result<HighRiskSellers> HighRiskSellers::parse(std::string_view text) {
  HighRiskSellers out;
  size_t start = 0;
  // The loop ends after the piece that has no '\n', so a last line without a newline is still
  // read. Blank and comment lines advance the number too, keeping it equal to the line in the
  // file.
  for (size_t number = 1;; ++number) {
    const size_t end = text.find('\n', start);
    const std::string_view code = code_of_line(text.substr(start, end == std::string_view::npos ? end : end - start));
    if (!code.empty()) {
      if (!is_tax_code(code)) {
        // One bad line rejects the list. The quoted text is repaired to valid UTF-8 and clipped,
        // since the file may hold anything.
        return Err::invalid_input(fmt::format("dòng {} không phải một mã số thuế 10 hoặc 12 chữ số: \"{}\"", number,
                                              clip_utf8(replace_invalid_utf8(code), 64)));
      }
      out.codes_.emplace(code);
    }
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return out;
}

Result<HighRiskSellers> HighRiskSellers::load(const std::filesystem::path& resource_dir) {
  const std::filesystem::path path = resource_dir / kHighRiskSellersFile;
  const auto failed = [&](std::string_view why) {
    return Err::failed(fmt::format("Không đọc được danh sách doanh nghiệp rủi ro cao ({}): {}", path.string(), why));
  };
  std::error_code ec;
  const auto status = std::filesystem::status(path, ec);
  // Tested before `ec`, because status() may set an error code for a missing file as well. A
  // missing file means an empty list; other failures are errors.
  if (status.type() == std::filesystem::file_type::not_found) return HighRiskSellers();
  if (ec) return failed(errno_text(ec.value()));
  const std::uintmax_t size = std::filesystem::file_size(path, ec);
  if (ec) return failed(errno_text(ec.value()));
  if (size > kHighRiskSellersMaxBytes) {
    return failed(fmt::format("tệp lớn hơn giới hạn {} MiB", kHighRiskSellersMaxBytes >> 20));
  }
  auto text = read_file(path);
  if (!text) return failed(text.error());
  // Checked again on the text read, as the file can grow after its size was taken.
  if (text->size() > kHighRiskSellersMaxBytes) {
    return failed(fmt::format("tệp lớn hơn giới hạn {} MiB", kHighRiskSellersMaxBytes >> 20));
  }
  auto list = parse(*text);
  if (!list) return failed(list.error());
  return list;
}

// Surrounding space and all hyphens are dropped first: "0101234567-001" is looked up as
// "0101234567001". Every match gives the same note.
std::optional<std::string_view> tra_cuu_dn_rui_ro_cao(const HighRiskSellers& list, std::string_view mst) {
  const std::string_view trimmed = trim_unicode_space(mst);
  std::string code;
  code.reserve(trimmed.size());
  for (char c : trimmed) {
    if (c != '-') code.push_back(c);
  }
  if (!list.contains(code)) return std::nullopt;
  return kGhiChuDnRuiRoCao;
}

}  // namespace sokara::oversight
