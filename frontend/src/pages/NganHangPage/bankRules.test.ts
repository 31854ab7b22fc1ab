// The bank page's rules without the screen: the search, what an import sends, the overdue tones and failure texts.
import { describe, expect, it } from "vitest";

import type { ApiOutcome } from "../../ipc/call";
import type { GiaoDichNganHang } from "../../ipc/commands.generated";
import {
  failureOf,
  filterTransactions,
  importInput,
  MAX_STATEMENT_BYTES,
  matchedCount,
  overdueTone,
  partnerOf,
  statementTooLarge,
  utf8Bytes,
} from "./bankRules";

const tx = (id: number, ngan_hang: string, so_tai_khoan: string, dien_giai: string | null): GiaoDichNganHang => ({
  id,
  ngan_hang,
  so_tai_khoan,
  chu_tai_khoan: "CONG TY",
  ngay_gd: "2024-03-05",
  so_chung_tu: null,
  dien_giai,
  phat_sinh_no: 0,
  phat_sinh_co: 1,
  so_du: 0,
  doi_tac: null,
  trang_thai_doi_soat: "chua_khop",
  hoa_don_id: null,
  chung_tu_id: null,
});

const rows = [
  tx(1, "Vietcombank", "0011004ABC", "chuyen tien hd 0000123"),
  tx(2, "techcombank", "190333", null),
  tx(3, "BIDV", "1234", "Thu tien khach hang"),
];

describe("search of the bank book", () => {
  const cases: { name: string; search: string; ids: number[] }[] = [
    { name: "EmptyKeepsAllInOrder", search: "", ids: [1, 2, 3] },
    { name: "CapitalsFindLowerCaseDescription", search: "CHUYEN TIEN", ids: [1] },
    { name: "CapitalsFindLowerCaseBank", search: "TECHCOM", ids: [2] },
    { name: "AccountNumberWithDigits", search: "1903", ids: [2] },
    { name: "AccountMatchedInLowerCaseOnly", search: "abc", ids: [] },
    { name: "AccountWithCapitalsNotFound", search: "ABC", ids: [] },
    { name: "NullDescriptionIsNoMatch", search: "null", ids: [] },
  ];
  it.each(cases)("$name", ({ search, ids }) => {
    expect(filterTransactions(rows, search).map((r) => r.id)).toEqual(ids);
  });
});

describe("a statement above the import's limit", () => {
  it.each([
    { name: "Ascii", text: "05/03/2024;Phi;-1000\n" },
    { name: "VietnameseMarks", text: "Ngày;Diễn giải;Số tiền\nĐã nạp\n" },
    { name: "AstralAndLoneSurrogate", text: "😀 \ud800 x" },
  ])("counts its bytes as UTF-8 does: $name", ({ text }) => {
    expect(utf8Bytes(text)).toBe(new TextEncoder().encode(text).length);
  });

  it("is refused naming its size and the limit; one at the limit is not", () => {
    const line = "05/03/2024;Phí SMS;-11.000\n"; // 28 bytes of UTF-8
    const atLimit = line.repeat(Math.floor(MAX_STATEMENT_BYTES / 28));
    expect(statementTooLarge(atLimit)).toBe("");
    const over = atLimit + line.repeat(Math.ceil((8.5 * 1024 * 1024) / 28));
    expect(statementTooLarge(over)).toBe(
      "Nội dung file sao kê quá lớn: 40,5 MB, tối đa 32 MB; hãy chia nhỏ file rồi nạp từng phần",
    );
  });
});

describe("what an import sends", () => {
  it("a blank account number and owner send TK-CHINH and CONG TY; filled ones go as typed", () => {
    const form = { ngan_hang: "ACB", so_tai_khoan: "  ", chu_tai_khoan: "", csv_content: "x" };
    expect(importInput("0101234567", form)).toEqual({
      mst: "0101234567",
      ngan_hang: "ACB",
      so_tai_khoan: "TK-CHINH",
      chu_tai_khoan: "CONG TY",
      csv_content: "x",
    });
    const filled = importInput("0101234567", { ...form, so_tai_khoan: "0011", chu_tai_khoan: "CONG TY ABC" });
    expect([filled.so_tai_khoan, filled.chu_tai_khoan]).toEqual(["0011", "CONG TY ABC"]);
  });
});

describe("ageing badges and partners", () => {
  it.each([
    { name: "Days61Red", days: 61, tone: "red" },
    { name: "Days60Orange", days: 60, tone: "orange" },
    { name: "Days31Orange", days: 31, tone: "orange" },
    { name: "Days30Green", days: 30, tone: "green" },
    { name: "Days0Green", days: 0, tone: "green" },
  ])("$name", ({ days, tone }) => expect(overdueTone(days)).toBe(tone));

  it("a row's partner is its tax code, else its partner code", () => {
    expect(partnerOf({ mst: "0311111111", ma_dt: "KH01" })).toBe("0311111111");
    expect(partnerOf({ mst: "", ma_dt: "KH01" })).toBe("KH01");
  });

  it("counts the matched suggestions", () => {
    const s = (da_khop: boolean) => ({ da_khop }) as Parameters<typeof matchedCount>[0][number];
    expect(matchedCount([])).toBe(0);
    expect(matchedCount([s(true), s(false), s(true)])).toBe(2);
  });
});

describe("failure texts", () => {
  const texts = { failed: "Không có", rejected: "Lỗi" };
  const cases: { name: string; outcome: ApiOutcome<unknown>; text: string }[] = [
    { name: "Success", outcome: { kind: "ok", data: [], message: null }, text: "" },
    { name: "FailedWithError", outcome: { kind: "failed", error: "Sai", data: null, message: null }, text: "Sai" },
    { name: "FailedWithoutError", outcome: { kind: "failed", error: "", data: null, message: null }, text: "Không có" },
    { name: "RejectedWithText", outcome: { kind: "rejected", error: "Hỏng", unavailable: false }, text: "Hỏng" },
    { name: "RejectedWithoutText", outcome: { kind: "rejected", error: "", unavailable: false }, text: "Lỗi" },
  ];
  it.each(cases)("$name", ({ outcome, text }) => expect(failureOf(outcome, texts)).toBe(text));
});
