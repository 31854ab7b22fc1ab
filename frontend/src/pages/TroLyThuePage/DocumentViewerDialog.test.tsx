// @vitest-environment happy-dom
// The document viewer over a back end in memory and a stand-in PDF view: a citation's page beyond the end opens the
// last page, a document without id has no Markdown or invoice view and no export, a text file is shown as it is,
// and a read that fails says why.
import { act } from "react";
import { beforeEach, describe, expect, it, vi } from "vitest";

vi.mock("../../ipc/index", async () => (await import("../../shared/fakeBackend.test-support")).fakeIpcModule());
// A PDF of twelve pages, as the real view would report it.
vi.mock("../../shared/DocumentPdfView", () => ({
  default: ({ page, onNumPages }: { page: number; onNumPages(n: number): void }) => {
    queueMicrotask(() => onNumPages(12));
    return <div className="rag-viewer-pdf">trang {page}</div>;
  },
}));

import type { ParsedInvoice } from "../../ipc/commands.generated";
import { button, click, settle, useMountedRoot } from "../../shared/dom.test-support";
import { backend, ok } from "../../shared/fakeBackend.test-support";
import { DocumentViewerDialog } from "./DocumentViewerDialog";
import { T, V } from "./texts";
import type { ViewedDocument } from "./useDocuments";

// An invoice as the back end reads it from its XML, every part there; `parts` replaces some.
function parsedInvoice(parts: Partial<ParsedInvoice>): ParsedInvoice {
  const party = { name: "", tax_code: "", address: "" };
  return {
    amount_in_words: "", buyer: party, currency: "VND", discount_total: "", document_id: "", exchange_rate: "",
    grand_total: "", invoice_no: "", invoice_type: "", issue_date: "", items: [], parser_version: "",
    payment_method: "", provider_tax_code: "", seller: party, serial: "", sha256: "", signatures: [], subtotal: "",
    tax_authority_code: "", tax_summaries: [], tax_total: "", template_code: "", version: "",
    validation: { structurally_valid: false, business_valid: false, errors: [], warnings: [], schema_status: "" },
    ...parts,
  };
}

const mounted = useMountedRoot();
const exported: ViewedDocument[] = [];

async function open(doc: ViewedDocument) {
  await act(async () =>
    mounted.root.render(
      <DocumentViewerDialog doc={doc} onClose={() => {}} onExportExcel={(d) => exported.push(d)} exporting={false} />,
    ),
  );
  await settle();
  await settle();
}

const buttons = () => [...document.querySelectorAll('[role="dialog"] button')].map((b) => b.textContent?.trim());

beforeEach(() => {
  backend.reset();
  exported.length = 0;
  backend.set("plugin:fs|read_file", () => [37, 80, 68, 70]);
  backend.set("plugin:fs|read_text_file", () => "Dòng 1\nDòng 2");
});

describe("DocumentViewerDialog", () => {
  it("opens a citation's PDF at the last page when the cited page lies beyond it, without toggles or export", async () => {
    await open({ title: "Thông tư", local_path: "/d/tt.pdf", initial_page: 40 });
    expect(document.querySelector(".rag-page-count")?.textContent).toBe("12 / 12");
    expect(document.querySelector(".rag-viewer-pdf")?.textContent).toBe("trang 12");
    expect(buttons()).not.toContain(V.markdownToggle);
    await click(button(V.exportExcel));
    expect(exported).toEqual([]);
    expect(document.querySelector('[role="dialog"]')?.textContent).toContain(T.noDocToExport);
  });

  it("shows a text file as it is and offers the invoice and Markdown views of an XML document with an id", async () => {
    backend.set("rag_parse_local_invoice_xml", () =>
      ok(
        parsedInvoice({
          invoice_no: "77",
          issue_date: "2025-01-15",
          subtotal: "780000",
          tax_total: "78000",
          grand_total: "858000",
          items: [
            {
              line_no: "1", code: "VT01", name: "Giấy A4", unit: "Ram", quantity: "2.5", unit_price: "312000",
              amount: "780000", tax_rate: "10%", discount_amount: "", discount_rate: "", nature: "",
            },
          ],
          signatures: [
            {
              role: "seller",
              subject: "CN=Công ty A",
              signing_time: "2025-01-15T10:30:00",
              mathematical_status: "valid_untrusted_certificate",
              trust_status: "embedded_certificate_not_trusted",
              warnings: [],
              certificate_present: true,
              digest_algorithms: [],
              reference_uris: [],
              signature_algorithm: "",
            },
            {
              role: "tax_authority",
              subject: "",
              signing_time: "",
              mathematical_status: "invalid",
              trust_status: "not_verified",
              warnings: ["Chữ ký không khớp"],
              certificate_present: true,
              digest_algorithms: [],
              reference_uris: [],
              signature_algorithm: "",
            },
          ],
        }),
      ),
    );
    await open({ doc_id: "doc_1", title: "HĐ", local_path: "/d/hd.xml" });
    expect(document.querySelector("pre")?.textContent).toBe("Dòng 1\nDòng 2");
    await click(button(V.invoiceToggle));
    const text = document.querySelector(".rag-invoice")?.textContent ?? "";
    expect(text).toContain("Số hóa đơn: 77");
    expect(text).toContain("Cấu trúc: Không đạt · Nghiệp vụ: Có lỗi");
    expect(text).toContain("Cơ quan thuế");
    expect(text).toContain("Ngày lập: 15/01/2025");
    expect(text).toContain("Tiền trước thuế: 780.000 đ · Tiền thuế: 78.000 đ");
    expect(text).toContain("Tổng cộng: 858.000 đ");
    expect([...document.querySelectorAll(".rag-invoice tbody td")].map((td) => td.textContent)).toEqual([
      "1", "VT01", "Giấy A4", "Ram", "2,5", "312.000", "780.000", "10%",
    ]);
    expect(text).toContain(
      "Thời gian ký: 15/01/2025 10:30:00 · Toán học: chữ ký khớp dữ liệu hóa đơn · Tin cậy: chưa xác nhận được chứng thư số",
    );
    expect(text).toContain(" · Toán học: chữ ký không khớp: dữ liệu đã bị thay đổi sau khi ký · Tin cậy: chưa kiểm tra");
    expect(text).not.toMatch(/valid_|not_verified|2025-01-15|858000/);
    expect(text).toContain("Chữ ký không khớp");
    await click(button(V.invoiceBack));
    await click(button(V.exportExcel));
    expect(exported.map((d) => d.doc_id)).toEqual(["doc_1"]);
  });

  it("draws the Markdown of an invoice's goods as a table, under the user's file name", async () => {
    backend.set("rag_extract_local_document_markdown", () =>
      ok(
        "<!-- parser=invoice-xml version=1 ocr=none confidence=1 -->\n\n## Trang 1\n\n# Hóa đơn giá trị gia tăng\n\n" +
          "- Ngày lập: 15/01/2025\n- Tổng thanh toán: 858.000 VND\n\n## Hàng hóa, dịch vụ\n\n" +
          "| STT | Mã | Tên hàng hóa, dịch vụ | ĐVT | Số lượng | Đơn giá | Thành tiền | Thuế suất |\n" +
          "|---|---|---|---|---:|---:|---:|---|\n| 1 | VT01 | Giấy A4 \\| in | Ram | 2,5 | 312.000 | 780.000 | 10% |\n",
      ),
    );
    await open({ doc_id: "doc_20250115_103000_5317c9a4", title: "Hóa đơn 01", local_path: "/ws/docs/files/doc_20250115_103000_5317c9a4.xml" });
    const head = document.querySelector(".rag-viewer-head")?.textContent ?? "";
    expect(head).toContain("Hóa đơn 01.xml");
    expect(head).not.toContain("/ws/");
    await click(button(V.markdownToggle));
    const view = document.querySelector(".rag-viewer-markdown")!;
    expect([...view.querySelectorAll("thead th")].map((th) => th.textContent)).toEqual([
      "STT", "Mã", "Tên hàng hóa, dịch vụ", "ĐVT", "Số lượng", "Đơn giá", "Thành tiền", "Thuế suất",
    ]);
    expect([...view.querySelectorAll("tbody td")].map((td) => td.textContent)).toEqual([
      "1", "VT01", "Giấy A4 | in", "Ram", "2,5", "312.000", "780.000", "10%",
    ]);
    expect(view.textContent).not.toContain("|---");
    expect(view.textContent).not.toContain("parser=");
  });

  it("says why a file cannot be read", async () => {
    backend.set("plugin:fs|read_text_file", () => {
      throw "forbidden path: /etc/x.txt";
    });
    await open({ doc_id: "doc_2", title: "x", local_path: "/etc/x.txt" });
    expect(document.querySelector('[role="alert"]')?.textContent).toBe("forbidden path: /etc/x.txt");
  });
});
