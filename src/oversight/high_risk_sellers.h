// The high-risk seller list: tax codes of enterprises that the tax authority lists as high-risk issuers of invoices,
// kept as data in the installation's resources (one code a line) so that an installation can replace it, and the
// lookup that the tax inspection and the invoice watchdog share.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

#include "core/result.h"

namespace sokara::oversight {

// The note that a listed seller yields.
inline constexpr std::string_view kGhiChuDnRuiRoCao =
    "Thuộc danh mục 524 Doanh nghiệp rủi ro cao về hóa đơn theo Công văn 1332/TCT-TTKT";

// The file of the list in the resource folder.
inline constexpr std::string_view kHighRiskSellersFile = "high_risk_sellers.txt";

// The largest list file read.
inline constexpr std::uintmax_t kHighRiskSellersMaxBytes = 4u << 20;

class HighRiskSellers {
 public:
  HighRiskSellers() = default;

  // Reads the list from its text: one tax code of 10 or 12 ASCII digits a line (an enterprise's, or an individual's
  // or a household business's); white space around a code, blank lines and everything from a "#" to the end of its
  // line are ignored. Any other line fails the whole list with a
  // text naming the line, so a damaged list is never taken for a shorter one.
  static Result<HighRiskSellers> parse(std::string_view text);

  // Reads `kHighRiskSellersFile` of `resource_dir`. A missing file is an empty list; a file that cannot be read,
  // is larger than kHighRiskSellersMaxBytes or does not parse fails with a Vietnamese text naming it.
  static Result<HighRiskSellers> load(const std::filesystem::path& resource_dir);

  bool contains(std::string_view code) const { return codes_.contains(std::string(code)); }
  std::size_t size() const { return codes_.size(); }

 private:
  std::unordered_set<std::string> codes_;
};

// The note of the list for a seller's tax code, or none: the code with Unicode white space trimmed at both ends and
// every "-" removed, compared byte for byte (so a branch code "0101234567-001" is 13 digits and never listed).
std::optional<std::string_view> tra_cuu_dn_rui_ro_cao(const HighRiskSellers& list, std::string_view mst);

}  // namespace sokara::oversight
