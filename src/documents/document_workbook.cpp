#include "documents/document_workbook.h"

#include <set>
#include <string>
#include <vector>

#include "core/json.h"
#include "documents/document_file.h"
#include "documents/text_extraction.h"
#include "documents/vat_invoice.h"
#include "documents/xlsx_workbook.h"

namespace sokara::documents {

namespace {

// Excel's widest sheet.
constexpr std::size_t kMaxColumns = 16384;
constexpr const char* kTooManyColumns = "Bảng vượt quá 16384 cột, giới hạn của Excel";

std::string json_cell(const Json& value) {
  if (value.is_null()) return {};
  if (value.is_string()) return value.get<std::string>();
  if (value.is_boolean()) return value.get<bool>() ? "true" : "false";
  return write_json(value);
}

Status fill_from_json(const std::filesystem::path& path, Sheet& sheet, std::size_t header) {
  auto text = read_document_text(path);
  if (!text) return text.err();
  Json value;
  std::string error;
  if (!parse_json(*text, value, &error)) return Err{error};
  if (!value.is_array()) return Err{kJsonNotObjectArrayMessage};
  std::vector<std::string> keys;
  std::set<std::string> seen;
  for (const Json& element : value) {
    if (!element.is_object()) continue;
    for (const auto& [key, unused] : element.items()) {
      if (seen.insert(key).second) keys.push_back(key);
    }
  }
  if (keys.empty()) return Err{kJsonNotObjectArrayMessage};
  if (keys.size() > kMaxColumns) return Err{kTooManyColumns};
  for (std::size_t col = 0; col < keys.size(); ++col) sheet.text(0, static_cast<std::uint16_t>(col), keys[col], header);
  std::uint32_t row = 1;
  for (const Json& element : value) {
    if (!element.is_object()) return Err{kJsonNotObjectArrayMessage};
    for (std::size_t col = 0; col < keys.size(); ++col) {
      auto found = element.find(keys[col]);
      sheet.text(row, static_cast<std::uint16_t>(col), found == element.end() ? std::string() : json_cell(*found));
    }
    ++row;
  }
  return {};
}

// The fields of one CSV line: double quotes open and close quoted stretches, two of them inside one stand for a
// quote, commas outside quotes separate fields.
std::vector<std::string> csv_fields(std::string_view line) {
  std::vector<std::string> fields(1);
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted) {
      if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
        fields.back() += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        fields.back() += c;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      fields.emplace_back();
    } else {
      fields.back() += c;
    }
  }
  return fields;
}

Status fill_from_csv(const std::filesystem::path& path, Sheet& sheet, std::size_t header) {
  auto text = read_document_text(path);
  if (!text) return text.err();
  std::string_view rest = *text;
  std::uint32_t row = 0;
  for (;;) {
    const std::size_t lf = rest.find('\n');
    std::string_view line = rest.substr(0, lf);
    if (line.ends_with('\r')) line.remove_suffix(1);
    const std::vector<std::string> fields = csv_fields(line);
    if (fields.size() > kMaxColumns) return Err{kTooManyColumns};
    for (std::size_t col = 0; col < fields.size(); ++col) {
      sheet.text(row, static_cast<std::uint16_t>(col), fields[col],
                 row == 0 ? std::optional<std::size_t>(header) : std::nullopt);
    }
    ++row;
    if (lf == std::string_view::npos) break;
    rest.remove_prefix(lf + 1);
  }
  return {};
}

void fill_invoice(std::string_view text, Sheet& sheet, std::size_t header) {
  sheet.set_name("Thông tin hóa đơn");
  const std::vector<InvoiceFact> facts = recognize_vat_invoice_fields(text);
  for (std::size_t col = 0; col < facts.size(); ++col) {
    sheet.text(0, static_cast<std::uint16_t>(col), facts[col].label, header);
    sheet.text(1, static_cast<std::uint16_t>(col), facts[col].value);
  }
  const std::vector<RecognizedGoodsLine> goods = parse_goods_table(text);
  if (goods.empty()) return;
  sheet.set_name("Hóa đơn");
  const char* titles[] = {"STT", "Tên hàng hóa, dịch vụ", "ĐVT", "Số lượng", "Đơn giá", "Thành tiền"};
  for (std::uint16_t col = 0; col < 6; ++col) sheet.text(4, col, titles[col], header);
  std::uint32_t row = 5;
  for (const RecognizedGoodsLine& line : goods) {
    sheet.text(row, 0, line.line_no);
    sheet.text(row, 1, line.name);
    sheet.text(row, 2, line.unit);
    sheet.text(row, 3, line.quantity);
    sheet.text(row, 4, line.unit_price);
    sheet.text(row, 5, line.amount);
    ++row;
  }
}

void fill_pages(const DocumentExtract& extract, Sheet& sheet, std::size_t header) {
  sheet.text(0, 0, "Trang", header);
  sheet.text(0, 1, "Nội dung", header);
  std::uint32_t row = 1;
  for (const DocumentPage& page : extract.pages) {
    sheet.number(row, 0, page.page);
    sheet.text(row, 1, strip_markdown_marks(page.text));
    ++row;
  }
  sheet.column_width(0, 10);
  sheet.column_width(1, 100);
}

}  // namespace

Status export_document_excel(const std::filesystem::path& path, std::string_view extension,
                             const std::filesystem::path& destination, const OcrSettings& ocr) {
  Workbook workbook;
  CellStyle header_style;
  header_style.bold = true;
  header_style.thin_border = true;
  const std::size_t header = workbook.add_style(header_style);
  Sheet sheet("Nội dung");
  if (extension == "json") {
    if (Status s = fill_from_json(path, sheet, header); !s) return s;
  } else if (extension == "csv") {
    if (Status s = fill_from_csv(path, sheet, header); !s) return s;
  } else {
    auto extract = extract_document_text(path, extension, ocr);
    if (!extract) return extract.err();
    if (is_vat_invoice_text(extract->text)) {
      fill_invoice(extract->text, sheet, header);
    } else {
      fill_pages(*extract, sheet, header);
    }
  }
  sheet.fit_columns();
  workbook.sheets.push_back(std::move(sheet));
  return write_workbook(workbook, destination);
}

}  // namespace sokara::documents
