// The bank page's rules that hold without the screen: which transactions a search keeps, what an import sends, how
// a matching result is counted, the tone of an overdue badge and the text a failed call leaves for the user.
import type { ApiOutcome } from "../../ipc/call";
import type { DoiSoatGoiY, DongTuoiNo, GiaoDichNganHang, ImportSaoKeInput } from "../../ipc/commands.generated";
import { T } from "./texts";

/**
 * The transactions a search keeps: all of them for an empty search; else those whose description or bank contains
 * the text ignoring case, or whose account number contains the text in lower case.
 */
export function filterTransactions(rows: readonly GiaoDichNganHang[], search: string): GiaoDichNganHang[] {
  if (!search) return [...rows];
  const needle = search.toLowerCase();
  return rows.filter(
    (r) =>
      (r.dien_giai ?? "").toLowerCase().includes(needle) ||
      r.ngan_hang.toLowerCase().includes(needle) ||
      r.so_tai_khoan.includes(needle),
  );
}

/** What the import dialog's fields send: a blank account number and owner stand in as "TK-CHINH" and "CONG TY". */
export function importInput(
  mst: string,
  form: { ngan_hang: string; so_tai_khoan: string; chu_tai_khoan: string; csv_content: string },
): ImportSaoKeInput {
  return {
    mst,
    ngan_hang: form.ngan_hang,
    so_tai_khoan: form.so_tai_khoan.trim() || T.defaultAccount,
    chu_tai_khoan: form.chu_tai_khoan.trim() || T.defaultOwner,
    csv_content: form.csv_content,
  };
}

/** The largest statement the import reads, in bytes of UTF-8: the back end's own limit (kMaxStatementBytes). */
export const MAX_STATEMENT_BYTES = 32 * 1024 * 1024;

/** The bytes of `text` as UTF-8, counted without encoding it. */
export function utf8Bytes(text: string): number {
  let bytes = 0;
  for (let i = 0; i < text.length; i++) {
    const unit = text.charCodeAt(i);
    if (unit < 0x80) bytes += 1;
    else if (unit < 0x800) bytes += 2;
    else if (unit >= 0xd800 && unit <= 0xdbff && i + 1 < text.length) {
      const next = text.charCodeAt(i + 1);
      if (next >= 0xdc00 && next <= 0xdfff) {
        bytes += 4;
        i++;
      } else bytes += 3;
    } else bytes += 3;
  }
  return bytes;
}

/**
 * The refusal of a statement above the import's limit, naming its size and the limit as the back end does ("40,5
 * MB, tối đa 32 MB"); "" for one within it. Said before the call, so a statement too large for any carrier is never
 * sent.
 */
export function statementTooLarge(csv: string): string {
  const bytes = utf8Bytes(csv);
  if (bytes <= MAX_STATEMENT_BYTES) return "";
  // Tenths of a MiB, rounded up: a statement just past the limit never reads as the limit itself.
  const size = (Math.ceil((bytes * 10) / (1024 * 1024)) / 10).toFixed(1).replace(/\.0$/, "").replace(".", ",");
  return T.statementTooLarge(size, MAX_STATEMENT_BYTES / (1024 * 1024));
}

/** How many suggestions found their invoice. */
export const matchedCount = (rows: readonly DoiSoatGoiY[]): number => rows.filter((r) => r.da_khop).length;

/** The tone of an ageing row's day badge: red above 60 days, orange above 30, green otherwise. */
export function overdueTone(days: number): "red" | "orange" | "green" {
  if (days > 60) return "red";
  if (days > 30) return "orange";
  return "green";
}

/** The partner an ageing row stands for: its tax code, else its partner code. */
export const partnerOf = (row: Pick<DongTuoiNo, "mst" | "ma_dt">): string => row.mst || row.ma_dt;

/** Texts of one action's failures: a reply without success, and a rejected call. */
export interface FailureTexts {
  failed: string;
  rejected: string;
}

/**
 * The text a failed outcome leaves for the user: a reply without success its `error` or `texts.failed`, a rejection
 * its text or `texts.rejected`; "" for success.
 */
export function failureOf(outcome: ApiOutcome<unknown>, texts: FailureTexts): string {
  if (outcome.kind === "ok") return "";
  if (outcome.kind === "failed") return outcome.error || texts.failed;
  return outcome.error || texts.rejected;
}
