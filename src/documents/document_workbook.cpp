/*
 * Turns a document into an Excel workbook of one sheet. JSON and CSV files are read directly;
 * other kinds go through text extraction and become an invoice sheet or a list of pages. Each plan
 * function reads its input and returns a sheet name with a `fill` function, and the workbook is
 * created only after the plan has succeeded. `fill` runs after the plan function has returned, so
 * it captures its data by shared pointer. The first cell that fails ends the export before saving.
 */
#include "documents/document_workbook.h"

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/json.h"
#include "documents/document_file.h"
#include "documents/text_extraction.h"
#include "documents/vat_invoice.h"
#include "workbook/workbook.h"

namespace sokara::documents {

namespace {

using workbook::Sheet;
using workbook::StyleId;

// Excel's widest sheet.
constexpr std::size_t kMaxColumns = workbook::kMaxColumns;
constexpr const char* kTooManyColumns = "Bảng vượt quá 16384 cột, giới hạn của Excel";

// Strings are taken out of the JSON so the cell shows them without quotes or escapes. Numbers,
// arrays and objects become their JSON text, and null an empty text.
std::string json_cell(const Json& value) {
  if (value.is_null()) return {};
  if (value.is_string()) return value.get<std::string>();
  if (value.is_boolean()) return value.get<bool>() ? "true" : "false";
  return write_json(value);
}

// A text cell of an outside document: a text too long for a cell is cut rather than refused.
Status put(Sheet& sheet, std::uint32_t row, std::uint32_t col, std::string text, StyleId style = workbook::kPlain) {
  return sheet.text(row, col, workbook::clip_cell_text(std::move(text)), style);
}

// What a sheet shows, read from the document before anything is written: the sheet's name and the writing of its
// cells.
struct SheetPlan {
  // Kept by the JSON, CSV and page plans; plan_invoice sets its own.
  std::string name = "Nội dung";
  // The header style is passed in because it exists only once the workbook does.
  std::function<Status(Sheet&, StyleId header)> fill;
};

Result<SheetPlan> plan_json(const std::filesystem::path& path) {
  auto text = read_document_text(path);
  if (!text) return text.err();
  auto value = std::make_shared<Json>();
  std::string error;
  if (!parse_json(*text, *value, &error)) return Err::invalid_input(error);
  if (!value->is_array()) return Err::invalid_input(kJsonNotObjectArrayMessage);
  // The vector keeps columns in the order first met, while the set only tells whether a key is
  // new. [{"a":1,"b":2},{"a":3,"c":4}] gives columns a, b, c, and its second record fills 3, an
  // empty text and 4.
  auto keys = std::make_shared<std::vector<std::string>>();
  std::set<std::string> seen;
  for (const Json& element : *value) {
    if (!element.is_object()) continue;
    for (const auto& [key, unused] : element.items()) {
      if (seen.insert(key).second) keys->push_back(key);
    }
  }
  // Catches an empty array and an array of empty objects, which have no column to show.
  if (keys->empty()) return Err::invalid_input(kJsonNotObjectArrayMessage);
  if (keys->size() > kMaxColumns) return Err::invalid_input(kTooManyColumns);
  // The key pass skipped elements that are not objects. Refusing them here lets `fill` look up
  // keys in every element.
  for (const Json& element : *value) {
    if (!element.is_object()) return Err::invalid_input(kJsonNotObjectArrayMessage);
  }
  SheetPlan plan;
  plan.fill = [value, keys](Sheet& sheet, StyleId header) -> Status {
    for (std::size_t col = 0; col < keys->size(); ++col) {
      if (Status s = put(sheet, 0, static_cast<std::uint32_t>(col), (*keys)[col], header); !s) return s;
    }
    std::uint32_t row = 1;
    for (const Json& element : *value) {
      for (std::size_t col = 0; col < keys->size(); ++col) {
        auto found = element.find((*keys)[col]);
        if (Status s = put(sheet, row, static_cast<std::uint32_t>(col),
                           found == element.end() ? std::string() : json_cell(*found));
            !s) {
          return s;
        }
      }
      ++row;
    }
    return {};
  };
  return plan;
}

// The fields of one CSV line: double quotes open and close quoted stretches, two of them inside one stand for a
// quote, commas outside quotes separate fields.
std::vector<std::string> csv_fields(std::string_view line) {
  // Starting with one field makes an empty line one empty field and "a," two fields. The line "a
  // ""b""",c gives the fields a "b" and c: each doubled quote adds one quote, and the single one
  // before the comma closes the stretch.
  std::vector<std::string> fields(1);
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted) {
      // The pair must be tested before the single quote, or the first of the two would close the
      // stretch.
      if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
        fields.back() += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        fields.back() += c;
      }
    } else if (c == '"') {
      // A quote opens a stretch in the middle of a field too, so ab"c,d" is the one field abc,d.
      quoted = true;
    } else if (c == ',') {
      fields.emplace_back();
    } else {
      fields.back() += c;
    }
  }
  return fields;
}

Result<SheetPlan> plan_csv(const std::filesystem::path& path) {
  auto read = read_document_text(path);
  if (!read) return read.err();
  auto lines = std::make_shared<std::vector<std::vector<std::string>>>();
  // A view into `read`, which dies with this function; csv_fields copies into strings, so the
  // captured lines do not depend on it.
  std::string_view rest = *read;
  for (;;) {
    const std::size_t lf = rest.find('\n');
    // Without a further line feed this takes all that is left, and the loop ends after it. A text
    // ending in a line feed thus adds a last row with one empty field.
    std::string_view line = rest.substr(0, lf);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines->push_back(csv_fields(line));
    if (lines->back().size() > kMaxColumns) return Err::invalid_input(kTooManyColumns);
    if (lf == std::string_view::npos) break;
    rest.remove_prefix(lf + 1);
  }
  SheetPlan plan;
  plan.fill = [lines](Sheet& sheet, StyleId header) -> Status {
    for (std::size_t row = 0; row < lines->size(); ++row) {
      const auto& fields = (*lines)[row];
      // Rows may differ in length; a short one leaves its remaining columns unwritten.
      for (std::size_t col = 0; col < fields.size(); ++col) {
        if (Status s = put(sheet, static_cast<std::uint32_t>(row), static_cast<std::uint32_t>(col), fields[col],
                           row == 0 ? header : workbook::kPlain);
            !s) {
          return s;
        }
      }
    }
    return {};
  };
  return plan;
}

SheetPlan plan_invoice(std::string_view text) {
  auto facts = std::make_shared<std::vector<InvoiceFact>>(recognize_vat_invoice_fields(text));
  auto goods = std::make_shared<std::vector<RecognizedGoodsLine>>(parse_goods_table(text));
  SheetPlan plan;
  // The name follows the same test that decides in `fill` whether the goods table is written.
  plan.name = goods->empty() ? "Thông tin hóa đơn" : "Hóa đơn";
  plan.fill = [facts, goods](Sheet& sheet, StyleId header) -> Status {
    for (std::size_t col = 0; col < facts->size(); ++col) {
      if (Status s = put(sheet, 0, static_cast<std::uint32_t>(col), (*facts)[col].label, header); !s) return s;
    }
    for (std::size_t col = 0; col < facts->size(); ++col) {
      if (Status s = put(sheet, 1, static_cast<std::uint32_t>(col), (*facts)[col].value); !s) return s;
    }
    if (goods->empty()) return {};
    const char* titles[] = {"STT", "Tên hàng hóa, dịch vụ", "ĐVT", "Số lượng", "Đơn giá", "Thành tiền"};
    // Rows count from zero: labels in 0, values in 1, then two blank rows before these titles in 4
    // and the goods from 5.
    for (std::uint32_t col = 0; col < 6; ++col) {
      if (Status s = put(sheet, 4, col, titles[col], header); !s) return s;
    }
    std::uint32_t row = 5;
    for (const RecognizedGoodsLine& line : *goods) {
      // Must keep the order and number of `titles`, since both are walked by the same column
      // index. The values go in as text, just as they were recognized.
      const std::string* values[] = {&line.line_no,  &line.name,       &line.unit,
                                     &line.quantity, &line.unit_price, &line.amount};
      for (std::uint32_t col = 0; col < 6; ++col) {
        if (Status s = put(sheet, row, col, *values[col]); !s) return s;
      }
      ++row;
    }
    return {};
  };
  return plan;
}

SheetPlan plan_pages(DocumentExtract extract) {
  // The pages are moved out of the by-value extract, so their text is not copied. With no pages
  // the sheet holds just its header row.
  auto pages = std::make_shared<std::vector<DocumentPage>>(std::move(extract.pages));
  SheetPlan plan;
  plan.fill = [pages](Sheet& sheet, StyleId header) -> Status {
    if (Status s = put(sheet, 0, 0, "Trang", header); !s) return s;
    if (Status s = put(sheet, 0, 1, "Nội dung", header); !s) return s;
    std::uint32_t row = 1;
    for (const DocumentPage& page : *pages) {
      // Written as a number, unlike the text cells around it.
      if (Status s = sheet.number(row, 0, page.page); !s) return s;
      if (Status s = put(sheet, row, 1, strip_markdown_marks(page.text)); !s) return s;
      ++row;
    }
    if (Status s = sheet.column_width(0, 10); !s) return s;
    return sheet.column_width(1, 100);
  };
  return plan;
}

}  // namespace

Status export_document_excel(const std::filesystem::path& path, std::string_view extension,
                             const std::filesystem::path& destination, const OcrSettings& ocr) {
  // A placeholder, since the branches choose the plan; each one assigns it or returns before it is
  // read.
  Result<SheetPlan> plan = Err::failed("");
  if (extension == "json") {
    plan = plan_json(path);
  } else if (extension == "csv") {
    plan = plan_csv(path);
  } else {
    auto extract = extract_document_text(path, extension, ocr);
    if (!extract) return extract.err();
    // The text is tested before either plan is built, so the move cannot empty it too early.
    plan = is_vat_invoice_text(extract->text) ? plan_invoice(extract->text) : plan_pages(std::move(*extract));
  }
  // Must stay ahead of the creation below, so that a refused document never reaches the
  // destination.
  if (!plan) return plan.err();

  auto book = workbook::Workbook::create(destination);
  if (!book) return book.err();
  workbook::Style header_style;
  header_style.bold = true;
  header_style.thin_border = true;
  const StyleId header = book->add_style(header_style);
  auto sheet = book->add_sheet(plan->name);
  if (!sheet) return sheet.err();
  (*sheet)->fit_columns_to_content();
  if (Status s = plan->fill(**sheet, header); !s) return s;
  if (auto saved = book->save(); !saved) return saved.err();
  return {};
}

}  // namespace sokara::documents
