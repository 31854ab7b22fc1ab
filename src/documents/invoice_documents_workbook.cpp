/*
 * Builds the invoice workbook in two passes. The first turns each document into an InvoiceRow, a
 * PDF by pdf_row from its text and an XML file by xml_row from its parsed fields; a document that
 * fails leaves a warning and the others go on. Duplicates are then marked over the collected rows,
 * and only after that are the sheets written. The facts, held under Vietnamese labels, are the
 * common form that lets the later steps treat both sources alike. The goods sheet must come before
 * the list sheet, because it fills the map of row numbers from which the list makes its links.
 */
#include "documents/invoice_documents_workbook.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <map>
#include <optional>

#include "core/unicode.h"
#include "core/utf8.h"
#include "documents/text_extraction.h"
#include "documents/vat_invoice.h"
#include "einvoice_xml/invoice_reader.h"
#include "einvoice_xml/line_nature.h"
#include "workbook/workbook.h"

namespace sokara::documents {

namespace {

// This name also stands between single quotes in the link target that write_list_sheet builds, so
// an apostrophe in it would break the link. Excel allows at most 31 characters in a sheet name.
constexpr const char* kDetailSheet = "Chi tiết hàng hóa";
constexpr const char* kListSheet = "Danh sách hóa đơn";
// The column, last on both sheets, that says in which currency an invoice's amounts stand.
constexpr const char* kCurrencyTitle = "Đơn vị tiền tệ";

// One accepted invoice, whichever reader it came from. Both readers initialise it by position, so
// a field added or moved here must be added or moved in pdf_row and xml_row too.
struct InvoiceRow {
  std::string doc_id;
  std::string name;
  // Label and value pairs; duplicate_key and write_list_sheet find a value by the exact text of
  // its label.
  std::vector<InvoiceFact> facts;
  std::vector<RecognizedGoodsLine> goods;
  std::string currency;  // the code the invoice gives its amounts in; empty when a PDF prints none
  std::string verification;
  std::string warnings;
  // The doc_id of the first row with the same duplicate key. It stays unset while the readers run
  // and on that first row itself.
  std::optional<std::string> duplicate_of;
};

// The part of the file name after its last dot, lower-cased; none when the name's only dot starts it.
std::string extension_of(const std::filesystem::path& path) {
  // "HD.01.PDF" gives "pdf", while ".pdf", "invoice" and a name ending in a dot give an empty
  // text. A name that is not UTF-8 gives an empty text too, so the caller refuses the document as
  // an unsupported type.
  const std::string name = path.filename().string();
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0 || !is_valid_utf8(name)) return {};
  return to_lower_full(std::string_view(name).substr(dot + 1));
}

// Reads a PDF by its text alone. The check that the text is a VAT invoice comes before any field
// is recognised, so another kind of document is refused instead of giving a row of stray facts.
// The fixed verification and warning texts tell the reader of the sheet that no signature stands
// behind these values.
Result<InvoiceRow> pdf_row(const InvoiceDocumentRef& doc, const OcrSettings& ocr) {
  auto extract = extract_document_text(doc.path, "pdf", ocr);
  if (!extract) return extract.err();
  if (!is_vat_invoice_text(extract->text)) return Err::invalid_input("Không nhận diện được hóa đơn GTGT");
  InvoiceRow row{doc.doc_id,
                 doc.name,
                 recognize_vat_invoice_fields(extract->text),
                 parse_goods_table(extract->text),
                 printed_currency(extract->text),
                 "PDF heuristic - không có XMLDSig",
                 "Dữ liệu nhận diện từ PDF cần đối chiếu tài liệu gốc",
                 {}};
  // Where the lines read do not account for the printed total, the row says so and which lines were missed.
  for (const std::string& shortfall : goods_shortfall(row.goods, row.facts)) row.warnings += "; " + shortfall;
  return row;
}

// Reads an e-invoice file into the same labels that the sheets look up, then sums up its
// validation and signatures as two texts, verification and warnings.
Result<InvoiceRow> xml_row(const InvoiceDocumentRef& doc) {
  auto parsed = einvoice_xml::parse_invoice_xml(doc.path);
  if (!parsed) return parsed.err();
  const einvoice_xml::ParsedInvoice& inv = *parsed;
  InvoiceRow row{doc.doc_id, doc.name, {}, {}, inv.currency, {}, {}, {}};
  // A label changed here must also change in duplicate_key and in fact_columns, or the value is no
  // longer found there. Of several tax rates or signatures only the first gives its rate or
  // signing time; an empty list gives an empty text, since front() on it would be undefined.
  row.facts = {
      {"Mẫu số - Ký hiệu", fmt::format("{} - {}", inv.template_code, inv.serial)},
      {"Số hóa đơn", inv.invoice_no},
      {"Ngày hóa đơn", inv.issue_date},
      {"Mã cơ quan thuế", inv.tax_authority_code},
      {"Tên người bán", inv.seller.name},
      {"MST người bán", inv.seller.tax_code},
      {"Địa chỉ người bán", inv.seller.address},
      {"Tên người mua", inv.buyer.name},
      {"MST người mua", inv.buyer.tax_code},
      {"Địa chỉ người mua", inv.buyer.address},
      {"Hình thức thanh toán", inv.payment_method},
      {"Cộng tiền hàng", inv.subtotal},
      {"Thuế suất GTGT", inv.tax_summaries.empty() ? std::string() : inv.tax_summaries.front().tax_rate},
      {"Tiền thuế GTGT", inv.tax_total},
      {"Tổng thanh toán", inv.grand_total},
      {"Số tiền bằng chữ", inv.amount_in_words},
      {"Ngày ký điện tử", inv.signatures.empty() ? std::string() : inv.signatures.front().signing_time},
  };
  // A note is no goods; a trade discount is shown with the sign it takes in the goods total.
  for (const einvoice_xml::InvoiceLine& line : inv.items) {
    // A line skipped here counts neither in the list sheet's number of goods lines nor in
    // item_count.
    if (einvoice_xml::line_nature(line) == einvoice_xml::LineNature::Note) continue;
    row.goods.push_back(
        {line.line_no, line.name, line.unit, line.quantity, line.unit_price, einvoice_xml::signed_line_amount(line)});
  }
  std::vector<std::string> verification;
  // The order is kept in the cell: validation errors first, then validation warnings, then those
  // of each signature, and last the missing seller signature.
  std::vector<std::string> warnings = inv.validation.errors;
  warnings.insert(warnings.end(), inv.validation.warnings.begin(), inv.validation.warnings.end());
  bool seller_valid = false;
  for (const einvoice_xml::InvoiceSignature& sig : inv.signatures) {
    verification.push_back(fmt::format("{}: {}/{}", sig.role, sig.mathematical_status, sig.trust_status));
    warnings.insert(warnings.end(), sig.warnings.begin(), sig.warnings.end());
    // One seller signature with this exact status is enough, and a later one with another status
    // does not undo it. The trust status plays no part here; it is only shown in the verification
    // text.
    seller_valid = seller_valid || (sig.role == "seller" && sig.mathematical_status == "valid_untrusted_certificate");
  }
  // An invoice without signatures gets this warning as well, since the loop above never ran. The
  // text for no warnings therefore appears only when a seller signature has passed.
  if (!seller_valid) warnings.push_back("Chưa có chữ ký người bán hợp lệ về toán học và ràng buộc đúng hóa đơn");
  row.verification =
      verification.empty() ? "Không có chữ ký XMLDSig" : fmt::format("{}", fmt::join(verification, "; "));
  row.warnings = warnings.empty() ? "Không có cảnh báo" : fmt::format("{}", fmt::join(warnings, "; "));
  return row;
}

// Two rows with equal keys count as the same invoice. The tax authority's code decides alone when
// there is one; otherwise seller tax code, template and serial, number, date and total must all
// agree, joined as "seller|serial|number|date|total". The "CQT:" prefix keeps the two forms apart.
std::string duplicate_key(const InvoiceRow& row) {
  const std::string code(trim_unicode_space(fact_value(row.facts, "Mã cơ quan thuế")));
  if (!code.empty()) return "CQT:" + code;
  return fmt::format("{}|{}|{}|{}|{}", fact_value(row.facts, "MST người bán"),
                     fact_value(row.facts, "Mẫu số - Ký hiệu"), fact_value(row.facts, "Số hóa đơn"),
                     fact_value(row.facts, "Ngày hóa đơn"), fact_value(row.facts, "Tổng thanh toán"));
}

// Gives the first width to column 0, the second to column 1 and so on, stopping at the first
// failure. Columns beyond the list keep their default width.
Status set_widths(workbook::Sheet& sheet, std::initializer_list<double> widths) {
  std::uint32_t col = 0;
  for (double w : widths) {
    if (Status s = sheet.column_width(col++, w); !s) return s;
  }
  return {};
}

// A text cell of an outside document: a text too long for a cell is cut rather than refused.
Status put(workbook::Sheet& sheet, std::uint32_t row, std::uint32_t col, const std::string& text,
           workbook::StyleId style = workbook::kPlain) {
  return sheet.text(row, col, workbook::clip_cell_text(text), style);
}

// Writes one sheet row per goods line and records in `first_goods_row` where each invoice's lines
// begin. Rows count from 0 with the titles on row 0, so if the first invoice has three lines and
// the second two, the map holds 1 and 4.
Status write_detail_sheet(workbook::Sheet& detail, const std::vector<InvoiceRow>& rows, workbook::StyleId header,
                          workbook::StyleId data, std::map<std::string, std::uint32_t>& first_goods_row) {
  // The titles, the `values` array below and the widths at the end run in parallel, eleven each; a
  // new column needs an entry in all three and a new loop bound.
  const char* titles[] = {"Invoice ID",  "Doc ID",   "Số hóa đơn", "STT",        "Tên hàng hóa, dịch vụ",
                          "ĐVT",         "Số lượng", "Đơn giá",    "Thành tiền", "Tài liệu nguồn",
                          kCurrencyTitle};
  for (std::uint32_t col = 0; col < 11; ++col) {
    if (Status s = put(detail, 0, col, titles[col], header); !s) return s;
  }
  std::uint32_t r = 1;
  for (const InvoiceRow& row : rows) {
    // Recorded before the lines are written, while `r` still points at the first of them. An
    // invoice without goods gets no entry and so no link.
    if (!row.goods.empty()) first_goods_row[row.doc_id] = r;
    const std::string invoice_no = fact_value(row.facts, "Số hóa đơn");
    for (const RecognizedGoodsLine& line : row.goods) {
      // Pointers spare a copy of each text; they point into the row, the line and `invoice_no`,
      // which all outlive the inner loop. Quantities and amounts go out as text, just as they were
      // read, so Excel does not take them for numbers.
      const std::string* values[] = {&row.doc_id,  &row.doc_id, &invoice_no,    &line.line_no,
                                     &line.name,   &line.unit,  &line.quantity, &line.unit_price,
                                     &line.amount, &row.name,   &row.currency};
      for (std::uint32_t col = 0; col < 11; ++col) {
        if (Status s = put(detail, r, col, *values[col], data); !s) return s;
      }
      ++r;
    }
  }
  // Keeps the title row in view while the sheet is scrolled.
  if (Status s = detail.freeze_panes(1, 0); !s) return s;
  return set_widths(detail, {18, 28, 14, 7, 48, 10, 12, 16, 16, 30, 14});
}

// Writes one row per invoice. It needs the map as write_detail_sheet left it, for the links in
// column 21.
Status write_list_sheet(workbook::Sheet& list, const std::vector<InvoiceRow>& rows, workbook::StyleId header,
                        workbook::StyleId data, const std::map<std::string, std::uint32_t>& first_goods_row) {
  const char* titles[] = {"STT",
                          "Invoice ID",
                          "Doc ID",
                          "Tên tài liệu",
                          "Mẫu số - Ký hiệu",
                          "Số hóa đơn",
                          "Ngày hóa đơn",
                          "Mã CQT",
                          "MST người bán",
                          "Tên người bán",
                          "MST người mua",
                          "Tên người mua",
                          "Cộng tiền hàng",
                          "Thuế suất",
                          "Tiền thuế",
                          "Tổng thanh toán",
                          "Hình thức thanh toán",
                          "Số dòng hàng",
                          "Trùng với",
                          "Xác minh",
                          "Cảnh báo",
                          "Chi tiết",
                          kCurrencyTitle};
  for (std::uint32_t col = 0; col < 23; ++col) {
    if (Status s = put(list, 0, col, titles[col], header); !s) return s;
  }
  // These thirteen labels fill columns 4 to 16 in this order, so they must match the titles from
  // "Mẫu số - Ký hiệu" to "Hình thức thanh toán" one by one.
  const char* fact_columns[] = {"Mẫu số - Ký hiệu",    "Số hóa đơn",     "Ngày hóa đơn",   "Mã cơ quan thuế",
                                "MST người bán",       "Tên người bán",  "MST người mua",  "Tên người mua",
                                "Cộng tiền hàng",      "Thuế suất GTGT", "Tiền thuế GTGT", "Tổng thanh toán",
                                "Hình thức thanh toán"};
  std::uint32_t n = 1;
  for (const InvoiceRow& row : rows) {
    // As the titles take row 0, `n` is both the sheet row and the running number shown. After a
    // failure each later step is skipped, and the first error is returned at the end of the pass.
    Status s = list.number(n, 0, n);
    if (s) s = put(list, n, 1, row.doc_id, data);
    if (s) s = put(list, n, 2, row.doc_id, data);
    if (s) s = put(list, n, 3, row.name, data);
    for (std::uint32_t i = 0; s && i < 13; ++i) s = put(list, n, 4 + i, fact_value(row.facts, fact_columns[i]), data);
    if (s) s = list.number(n, 17, static_cast<double>(row.goods.size()));
    if (s) s = put(list, n, 18, row.duplicate_of.value_or(""));
    if (s) s = put(list, n, 19, row.verification, data);
    if (s) s = put(list, n, 20, row.warnings, data);
    if (s) {
      auto first = first_goods_row.find(row.doc_id);
      // The map counts rows from 0 but a cell reference counts from 1, hence the added one: a
      // first line on row 4 is linked as A5.
      s = !row.goods.empty() && first != first_goods_row.end()
              ? list.link(n, 21, fmt::format("internal:'{}'!A{}", kDetailSheet, first->second + 1), "Xem chi tiết")
              : put(list, n, 21, "Không nhận diện được hàng hóa");
    }
    if (s) s = put(list, n, 22, row.currency, data);
    if (!s) return s;
    ++n;
  }
  if (Status s = list.freeze_panes(1, 0); !s) return s;
  return set_widths(list, {7, 18, 28, 30, 18, 14, 13, 34, 15, 32, 15, 32, 16, 12, 16, 18, 20, 12, 20, 28, 42, 18, 14});
}

// Creates the book, its two styles and both sheets, and saves last, so a failure in a sheet
// returns before save() is reached.
Status write_invoice_workbook(const std::vector<InvoiceRow>& rows, const std::filesystem::path& destination) {
  auto book = workbook::Workbook::create(destination);
  if (!book) return book.err();
  workbook::Style header_style;
  header_style.bold = true;
  header_style.font_color = 0xFFFFFF;
  header_style.fill_color = 0x1E3A5F;
  header_style.thin_border = true;
  workbook::Style data_style;
  data_style.wrap = true;
  data_style.vertical = workbook::VAlign::Center;
  const workbook::StyleId header = book->add_style(header_style);
  const workbook::StyleId data = book->add_style(data_style);
  std::map<std::string, std::uint32_t> first_goods_row;
  auto detail = book->add_sheet(kDetailSheet);
  if (!detail) return detail.err();
  if (Status s = write_detail_sheet(**detail, rows, header, data, first_goods_row); !s) return s;
  auto list = book->add_sheet(kListSheet);
  if (!list) return list.err();
  if (Status s = write_list_sheet(**list, rows, header, data, first_goods_row); !s) return s;
  if (auto saved = book->save(); !saved) return saved.err();
  return {};
}

}  // namespace

Result<RagExportInvoiceDocumentsResult> export_invoice_documents_excel(const std::vector<InvoiceDocumentRef>& documents,
                                                                       const std::filesystem::path& destination,
                                                                       const OcrSettings& ocr) {
  RagExportInvoiceDocumentsResult result;
  result.selected_count = documents.size();
  std::vector<InvoiceRow> rows;
  for (const InvoiceDocumentRef& doc : documents) {
    const std::string extension = extension_of(doc.path);
    // The refusal is spelled out as a Result<InvoiceRow> so that all branches of the conditional
    // have one type.
    Result<InvoiceRow> row = extension == "pdf" ? pdf_row(doc, ocr)
                             : extension == "xml"
                                 ? xml_row(doc)
                                 : Result<InvoiceRow>(Err::invalid_input("chỉ hỗ trợ PDF/XML hóa đơn"));
    if (!row) {
      result.warnings.push_back(fmt::format("{}: {}", doc.name, row.error()));
      continue;
    }
    rows.push_back(std::move(*row));
  }
  // Checked before the workbook is created, so a selection without a single invoice leaves the
  // destination untouched.
  if (rows.empty()) return Err::invalid_input(kNoInvoiceRecognisedMessage);

  std::map<std::string, std::string> first_with_key;
  // emplace keeps the entry already there, so later copies all point to the first one in the order
  // of selection: if A, B and C share a key, B and C name A and duplicate_count is 2. Duplicates
  // stay in the workbook, and their goods lines count in item_count.
  for (InvoiceRow& row : rows) {
    auto [at, inserted] = first_with_key.emplace(duplicate_key(row), row.doc_id);
    if (!inserted) {
      row.duplicate_of = at->second;
      ++result.duplicate_count;
    }
    result.item_count += row.goods.size();
  }
  result.exported_invoice_count = rows.size();
  // Each document gives at most one row, so the difference is the number refused: 5 selected and 3
  // exported give 2. The comparison keeps the unsigned subtraction from wrapping round.
  result.failed_count = result.selected_count > rows.size() ? result.selected_count - rows.size() : 0;

  // Comes after the marking above, as the list sheet prints duplicate_of.
  if (Status s = write_invoice_workbook(rows, destination); !s) return s.err();
  return result;
}

}  // namespace sokara::documents
