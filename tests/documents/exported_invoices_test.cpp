// The system's own e-invoice XML: invoices downloaded from the stand-in portal and exported as XML by
// export_xml_hoa_don_gdt, some with a trade discount (TChat 3) or a note (TChat 4). Each reads without a false
// finding and both workbooks show its goods as its total before tax counts them, against the figures computed from
// the stored detail apart from the code under test.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/fs.h"
#include "documents/document_workbook.h"
#include "documents/invoice_documents_workbook.h"
#include "einvoice_xml/invoice_reader.h"
#include "support/booked_month.h"
#include "support/xlsx_inspector.h"
#include "tax_portal/invoice_portal.h"

namespace sokara::testing {
namespace {

class ExportedInvoices : public BookedMonthTest {
 protected:
  void SetUp() override {
    BookedMonthTest::SetUp();
    if (HasFatalFailure()) return;
    download_month();
  }

  // The ids of the month's invoices whose stored detail holds a line of nature `tchat`, at most `limit`.
  std::vector<int64_t> with_line_of_nature(int tchat, int limit) {
    std::vector<int64_t> ids;
    for (const std::string& id :
         rows("SELECT h.id FROM hoa_don h JOIN hoa_don_detail d ON d.hoa_don_id = h.id WHERE EXISTS (SELECT 1 FROM "
              "json_each(json_extract(d.detail_json, '$.hdhhdvu')) WHERE json_extract(value, '$.tchat') = " +
              std::to_string(tchat) + ") ORDER BY h.id LIMIT " + std::to_string(limit))) {
      ids.push_back(std::stoll(id));
    }
    return ids;
  }

  // From the stored detail: the goods total (a discount's amount taken off, a note's left out) and the goods lines
  // there are (notes left out).
  double goods_total(int64_t id) {
    return std::stod(value(
        "SELECT TOTAL(CASE json_extract(value, '$.tchat') WHEN 3 THEN -json_extract(value, '$.thtien') WHEN 4 THEN 0 "
        "ELSE json_extract(value, '$.thtien') END) FROM hoa_don_detail d, json_each(json_extract(d.detail_json, "
        "'$.hdhhdvu')) WHERE d.hoa_don_id = " +
        std::to_string(id)));
  }
  std::size_t goods_lines(int64_t id) {
    return std::stoul(
        value("SELECT COUNT(*) FROM hoa_don_detail d, json_each(json_extract(d.detail_json, '$.hdhhdvu')) WHERE "
              "d.hoa_don_id = " +
              std::to_string(id) + " AND json_extract(value, '$.tchat') != 4"));
  }

  std::filesystem::path exported(int64_t id) {
    auto reply = tax_portal::export_xml_hoa_don_gdt(env(), *state, id);
    EXPECT_TRUE(reply.ok() && reply->success) << id;
    if (!reply.ok() || !reply->success) return {};
    return reply->data["file_path"].get<std::string>();
  }
};

double amount_of(const std::string& text) { return std::stod(text); }

// An amount as an invoice's text prints it, grouped the Vietnamese way ("158.645.000", "1.234,5").
double printed_amount_of(std::string text) {
  std::erase(text, '.');
  std::replace(text.begin(), text.end(), ',', '.');
  return std::stod(text);
}

TEST_F(ExportedInvoices, DiscountsAndNotesReadAsTheTotalBeforeTaxCountsThem) {
  std::vector<int64_t> ids = with_line_of_nature(3, 4);
  ASSERT_FALSE(ids.empty()) << "the month has trade discounts";
  const std::size_t discounted = ids.size();
  const std::vector<int64_t> with_note = with_line_of_nature(4, 2);
  ASSERT_FALSE(with_note.empty()) << "the month has notes";
  for (int64_t id : with_note) {
    if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
  }

  std::vector<documents::InvoiceDocumentRef> refs;
  std::size_t expected_lines = 0;
  for (int64_t id : ids) {
    const std::filesystem::path file = exported(id);
    ASSERT_FALSE(file.empty());
    auto invoice = einvoice_xml::parse_invoice_xml(file);
    ASSERT_TRUE(invoice.ok()) << invoice.error();
    EXPECT_EQ(invoice->validation.errors, std::vector<std::string>{}) << id;
    // No finding but the notice that the invoice's schema version has no official schema to check it against.
    std::vector<std::string> findings;
    for (const std::string& w : invoice->validation.warnings) {
      if (!w.ends_with("chưa có lược đồ chính thức để đối chiếu")) findings.push_back(w);
    }
    EXPECT_EQ(findings, std::vector<std::string>{}) << id;
    EXPECT_NEAR(amount_of(invoice->subtotal), goods_total(id), 0.5) << id;
    EXPECT_NEAR(amount_of(invoice->subtotal),
                std::stod(value("SELECT tien_truoc_thue FROM hoa_don WHERE id = " + std::to_string(id))), 0.5)
        << id;
    refs.push_back({"doc-" + std::to_string(id), file.filename().string(), file});
    expected_lines += goods_lines(id);
  }

  // The invoice-documents workbook: per invoice, its detail rows (notes left out) add up to its total before tax, a
  // discount with its minus sign.
  TempDir out;
  const auto many = out.path() / "many.xlsx";
  auto result = documents::export_invoice_documents_excel(refs, many);
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(result->item_count, expected_lines);
  const XlsxBook book = read_xlsx(many);
  const XlsxSheet& detail = book.sheet("Chi tiết hàng hóa");
  for (std::size_t i = 0; i < ids.size(); ++i) {
    double sum = 0;
    std::size_t lines = 0;
    bool negative = false;
    for (std::uint32_t row = 2; row <= detail.last_row(); ++row) {
      if (detail.text("A" + std::to_string(row)) != refs[i].doc_id) continue;
      const std::string amount = detail.text("I" + std::to_string(row));
      sum += amount_of(amount);
      negative = negative || amount.starts_with('-');
      ++lines;
    }
    EXPECT_NEAR(sum, goods_total(ids[i]), 0.5) << ids[i];
    EXPECT_EQ(lines, goods_lines(ids[i])) << ids[i];
    if (i < discounted) {
      EXPECT_TRUE(negative) << ids[i] << ": the discount is shown signed";
    }
  }

  // The document workbook of one invoice with a discount: its goods from row 6 add up the same.
  const auto one = out.path() / "one.xlsx";
  ASSERT_TRUE(documents::export_document_excel(refs.front().path, "xml", one).ok());
  const XlsxBook one_book = read_xlsx(one);
  const XlsxSheet& sheet = one_book.sheet("Hóa đơn");
  double sum = 0;
  for (std::uint32_t row = 6; row <= sheet.last_row(); ++row) {
    sum += printed_amount_of(sheet.text("F" + std::to_string(row)));
  }
  EXPECT_NEAR(sum, goods_total(ids.front()), 0.5);
}

}  // namespace
}  // namespace sokara::testing
