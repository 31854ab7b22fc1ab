/*
 * Builds a year's XML in two steps: one function reads the account turnover through the pool, the
 * other turns those rows into text without touching the database, so it can format any list of
 * rows.
 */
#include "book_reports/tax_filing_xml.h"

#include "book_reports/turnover.h"
#include "core/rounding.h"

namespace sokara::book_reports {

namespace {

// Text for element content and double-quoted attribute values: a tax code or an account number holding "&", "<",
// ">" or '"' must not change the document's structure.
std::string escape_xml(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  // Each input character is looked at once, so the "&" of an added entity is not escaped again:
  // "A&<" gives "A&amp;&lt;". Bytes of multi-byte UTF-8 letters match no case and pass unchanged.
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

}  // namespace

std::string bctc_xml_text(const std::string& mst, int32_t nam, const std::vector<PhatSinhTaiKhoan>& turnover) {
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  xml +=
      "<HoSoKhaiThue><MST>" + escape_xml(mst) + "</MST><KyKhai>" + std::to_string(nam) + "</KyKhai><CanDoiPhatSinh>\n";
  // Rows keep the order given; an empty list leaves CanDoiPhatSinh without children.
  for (const auto& row : turnover) {
    xml += "  <TaiKhoan so=\"" + escape_xml(row.tk) + "\"><PhatSinhNo>" + whole_amount_text(row.tong_no) +
           "</PhatSinhNo><PhatSinhCo>" + whole_amount_text(row.tong_co) + "</PhatSinhCo></TaiKhoan>\n";
  }
  xml += "</CanDoiPhatSinh></HoSoKhaiThue>\n";
  return xml;
}

Result<std::string> bctc_xml(db::Pool& pool, const std::string& mst, int32_t nam) {
  const std::string year = std::to_string(nam);
  auto turnover = tong_hop_phat_sinh_tai_khoan(pool, mst, year + "-01-01", year + "-12-31");
  // A failed read returns before any XML is built.
  if (!turnover) return turnover.err();
  return bctc_xml_text(mst, nam, *turnover);
}

}  // namespace sokara::book_reports
