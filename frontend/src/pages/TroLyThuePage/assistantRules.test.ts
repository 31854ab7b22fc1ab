// The assistant page's rules without a screen: error cleaning, citation labels, which files an import takes, repeat
// drops, the viewer's kind of a file, file names for the workbook, zoom steps and the question record.
import { describe, expect, it } from "vitest";

import type { RagCitation } from "../../ipc/commands.generated";
import {
  asksForStream,
  citationLabel,
  cleanErrorText,
  dropKey,
  excelFileName,
  importablePaths,
  isExportable,
  isRepeatDrop,
  nextPrivacy,
  questionRecord,
  stepZoom,
  viewerKind,
  webAddress,
} from "./assistantRules";

describe("cleanErrorText", () => {
  it.each([
    ["the query path is named before the word replacement", "RAG API lỗi  502 tại /api/v1/RAG/query", "502 tại hỏi trợ lý"],
    ["every whole word RAG in any case", "rag backend: Rag timeout", "máy chủ trợ lý thuế: Trợ lý thuế timeout"],
    [
      "an unreachable service in plain Vietnamese, without the transport's words",
      "Cần kết nối mạng để hỏi mới. Không kết nối được RAG backend: Máy chủ đóng kết nối mà không trả lời (Empty reply from server)",
      "Cần kết nối mạng để hỏi mới. Không kết nối được máy chủ trợ lý thuế: Máy chủ đóng kết nối mà không trả lời",
    ],
    [
      "a refused connection",
      "Không kết nối được RAG backend: Không kết nối được tới máy chủ (Failed to connect to 127.0.0.1 port 1 after 0 ms: Couldn't connect to server)",
      "Không kết nối được máy chủ trợ lý thuế: Không kết nối được tới máy chủ",
    ],
    [
      "a stream that broke off",
      "Lỗi đọc SSE: Kết nối tới máy chủ bị ngắt giữa chừng (transfer closed with outstanding read data remaining)",
      "Câu trả lời bị ngắt giữa chừng: Kết nối tới máy chủ bị ngắt giữa chừng",
    ],
    [
      "a Vietnamese explanation in brackets stays",
      "Máy chủ trợ lý trả lời mã 500 (máy chủ gặp lỗi nội bộ): hỏng",
      "Máy chủ trợ lý trả lời mã 500 (máy chủ gặp lỗi nội bộ): hỏng",
    ],
    ["parts of longer words stay", "DRAGON ragout", "DRAGON ragout"],
    ["an empty text", "  ", "Có lỗi xảy ra"],
    ["only the prefix", "RAG API lỗi ", "Có lỗi xảy ra"],
  ])("%s", (_name, input, expected) => {
    expect(cleanErrorText(input)).toBe(expected);
  });

  it("reads an error object's message and falls back for anything empty", () => {
    expect(cleanErrorText(new Error("RAG down"))).toBe("Trợ lý thuế down");
    expect(cleanErrorText(undefined)).toBe("Có lỗi xảy ra");
  });
});

const cite = (over: Partial<RagCitation>): RagCitation => ({
  id: 1,
  source_type: "local",
  document_id: null,
  chunk_id: null,
  page: null,
  quote: null,
  title: null,
  document_number: null,
  article: null,
  source_url: null,
  download_url: null,
  effective_status: null,
  ...over,
});

describe("citationLabel", () => {
  it.each([
    ["local in upper case, page", cite({ source_type: "LOCAL", document_id: "doc_1", page: 3 }), "[1] Trên máy · doc_1 · tr.3"],
    [
      "legal text with number and article",
      cite({ id: 2, source_type: "official_legal", document_number: "78/2021/TT-BTC", title: "Thông tư", article: "Điều 5" }),
      "[2] Văn bản · 78/2021/TT-BTC · Điều 5",
    ],
    ["another type, title only", cite({ id: 3, source_type: "web", title: "Bài viết" }), "[3] web · Bài viết"],
    ["no type, nothing else", cite({ id: 4, source_type: "" }), "[4] Nguồn"],
  ])("%s", (_name, c, expected) => {
    expect(citationLabel(c)).toBe(expected);
  });
});

describe("importablePaths", () => {
  it("keeps supported files, trimmed, once whatever their letter case, in order", () => {
    expect(
      importablePaths([" /a/Hoa Don.PDF ", "/a/hoa don.pdf", "/a/anh.png", "", "/a/note.md", "/a/noext", "/b/x.DOCX"]),
    ).toEqual(["/a/Hoa Don.PDF", "/a/note.md", "/b/x.DOCX"]);
  });
  it("keeps nothing when nothing is supported", () => {
    expect(importablePaths(["/a/x.png", "C:\\y.exe"])).toEqual([]);
  });
});

describe("repeat drops", () => {
  const key = dropKey(["/B.pdf", "/a.pdf"]);
  it("the key ignores order and letter case", () => {
    expect(dropKey(["/a.pdf", "/b.pdf"])).toBe(key);
  });
  it.each([
    ["same files within 1.5 s", { key, at: 1000 }, key, 2499, true],
    ["same files after 1.5 s", { key, at: 1000 }, key, 2500, false],
    ["other files", { key, at: 1000 }, "/c.pdf", 1100, false],
    ["first drop", null, key, 0, false],
  ] as const)("%s", (_name, previous, k, now, expected) => {
    expect(isRepeatDrop(previous, k, now)).toBe(expected);
  });
});

describe("viewerKind", () => {
  it.each([
    ["/x/a.PDF", null, "pdf"],
    ["/x/blob", "application/pdf", "pdf"],
    ["/x/a.docx", null, "word"],
    ["/x/a.bin", "application/vnd.openxmlformats-officedocument.wordprocessingml.document", "word"],
    ["/x/a.xml", null, "text"],
    ["/x/a.log", "text/plain", "text"],
    ["/x/a.xlsx", null, "unsupported"],
  ] as const)("%s %s → %s", (path, mime, kind) => {
    expect(viewerKind(path, mime)).toBe(kind);
  });
});

describe("small rules", () => {
  it("names the workbook after the title with unsafe runs as one _", () => {
    expect(excelFileName('HĐ <01>:"2024"/Q1|?*')).toBe("HĐ _01_2024_Q1_.xlsx");
    expect(excelFileName("")).toBe("tai-lieu.xlsx");
  });
  it("zooms by tenths between 0.6 and 2.2", () => {
    expect(stepZoom(1.1, 1)).toBe(1.2);
    expect(stepZoom(0.6, -1)).toBe(0.6);
    expect(stepZoom(2.2, 1)).toBe(2.2);
    expect(stepZoom(0.7, -1)).toBe(0.6);
  });
  it("links a source only to a web address", () => {
    expect([webAddress(" https://x.test/a "), webAddress("HTTP://x.test"), webAddress("javascript:alert(1)"), webAddress(null)]).toEqual([
      "https://x.test/a",
      "HTTP://x.test",
      null,
      null,
    ]);
  });
  it("exports only PDF and XML paths", () => {
    expect([isExportable("/a/x.PDF"), isExportable("/a/x.xml"), isExportable("/a/x.docx"), isExportable("")]).toEqual([
      true,
      true,
      false,
      false,
    ]);
  });
  it("cycles privacy and recognises a missing quick ask", () => {
    expect(nextPrivacy("private_mask")).toBe("cloud");
    expect(nextPrivacy("strict_local")).toBe("private_mask");
    expect(asksForStream("Unknown command rag_ask")).toBe(true);
    expect(asksForStream("404 Not Found")).toBe(true);
    expect(asksForStream("Máy chủ trợ lý trả lời mã 404 (không tìm thấy địa chỉ được gọi)")).toBe(true);
    expect(asksForStream("Máy chủ trợ lý trả lời mã 405 (máy chủ không nhận cách gọi này)")).toBe(true);
    expect(asksForStream("Máy chủ trợ lý trả lời mã 500 (máy chủ gặp lỗi): mã 4045")).toBe(false);
    expect(asksForStream("timeout")).toBe(false);
  });
  it("builds the question record with the UTC date and null for no company", () => {
    const record = questionRecord({
      question: "Thuế GTGT?",
      mst: "",
      sessionId: "s1",
      attached: ["doc_1"],
      privacy: "cloud",
      mode: "quick_lookup",
      now: new Date("2026-12-31T23:30:00-05:00"),
    });
    expect(record).toEqual({
      question: "Thuế GTGT?",
      mst: null,
      session_id: "s1",
      attached_doc_ids: ["doc_1"],
      use_web_fallback: true,
      save_history: false,
      privacy_mode: "cloud",
      use_public_legal_corpus: true,
      query_mode: "quick_lookup",
      applicable_date: "2027-01-01",
    });
  });
});
