// The voucher entry form as typed (kept as the company's draft until it is saved or dropped) and what a save sends:
// only lines with an amount above 0, amounts in whole đồng exactly as typed, empty texts as null.
import type { ButToan } from "../../ipc/commands.generated";
import { type DateEntry, dateEntry } from "../../shared/dateEntry";
import { parseAmountVN, readAmount } from "../../shared/format";

export interface EntryLine {
  tk_no: string;
  tk_co: string;
  /** The amount as typed, grouped "1.234.568". */
  so_tien: string;
  dien_giai: string;
  /** The partner the line names, by its id as text; "" for none. */
  doi_tuong_id: string;
}

export const emptyLine = (): EntryLine => ({ tk_no: "", tk_co: "", so_tien: "0", dien_giai: "", doi_tuong_id: "" });

/** The entry form of a voucher as typed: whether it is shown, its header and its lines. */
export interface VoucherDraft {
  open: boolean;
  so_ct: string;
  ngay_ct: DateEntry;
  loai_ct: string;
  dien_giai: string;
  lines: EntryLine[];
}

/** The form as it opens: dated `today`, a general voucher, one empty line. */
export const blankVoucher = (today: string): VoucherDraft => ({
  open: false,
  so_ct: "",
  ngay_ct: dateEntry(today),
  loai_ct: "PKT",
  dien_giai: "",
  lines: [emptyLine()],
});

const lineIsBlank = (l: EntryLine) =>
  !l.tk_no.trim() &&
  !l.tk_co.trim() &&
  !l.dien_giai.trim() &&
  !l.doi_tuong_id &&
  (l.so_tien.trim() === "" || parseAmountVN(l.so_tien) === 0);

const isText = (v: unknown): v is string => typeof v === "string";
const isLine = (v: unknown): v is EntryLine => {
  const l = v as Partial<EntryLine> | null;
  return !!l && isText(l.tk_no) && isText(l.tk_co) && isText(l.so_tien) && isText(l.dien_giai);
};

/** A kept draft read back; null for a stored value that is not a voucher form. */
export function restoreVoucher(stored: unknown): VoucherDraft | null {
  const d = stored as Partial<VoucherDraft> | null;
  if (!d || typeof d.open !== "boolean" || !isText(d.so_ct) || !isText(d.loai_ct) || !isText(d.dien_giai)) return null;
  const date = d.ngay_ct as Partial<DateEntry> | undefined;
  if (!date || !isText(date.iso) || !isText(date.problem)) return null;
  if (!Array.isArray(d.lines) || d.lines.length === 0 || !d.lines.every(isLine)) return null;
  const ngay_ct: DateEntry = isText(date.text) ? { iso: date.iso, problem: date.problem, text: date.text } : { iso: date.iso, problem: date.problem };
  // A draft kept before lines could name a partner reads back with none.
  const lines = d.lines.map((l) => ({ ...l, doi_tuong_id: isText(l.doi_tuong_id) ? l.doi_tuong_id : "" }));
  return { open: d.open, so_ct: d.so_ct, ngay_ct, loai_ct: d.loai_ct, dien_giai: d.dien_giai, lines };
}

/** Whether nothing was typed into the form (its date and whether it is shown do not count): no draft to keep. */
export const voucherIsBlank = (d: VoucherDraft): boolean =>
  !d.so_ct.trim() && !d.dien_giai.trim() && d.loai_ct === "PKT" && d.lines.every(lineIsBlank);

export const TEXT_NEED_LINES = "Nhập số chứng từ và ít nhất 1 bút toán";
/** The notice that refuses a line whose amount cannot be read: the line and the amount field's own reason. */
export const badAmount = (line: number, reason: string) => `Số tiền dòng ${line}: ${reason}`;

const orNull = (v: string): string | null => (v.trim() ? v.trim() : null);

/** The lines a save sends (each naming its partner, or none), or the notice that refuses the save. */
export function linesToSave(soCt: string, lines: readonly EntryLine[]): ButToan[] | { refused: string } {
  const out: ButToan[] = [];
  for (const [i, l] of lines.entries()) {
    const { amount: read, problem } = readAmount(l.so_tien);
    if (problem) return { refused: badAmount(i + 1, problem) };
    const amount = read ?? 0;
    const partner = Number(l.doi_tuong_id);
    if (amount > 0) {
      out.push({
        tk_no: orNull(l.tk_no),
        tk_co: orNull(l.tk_co),
        so_tien: amount,
        dien_giai: orNull(l.dien_giai),
        doi_tuong_id: l.doi_tuong_id && Number.isInteger(partner) ? partner : null,
      });
    }
  }
  if (!soCt.trim() || out.length === 0) return { refused: TEXT_NEED_LINES };
  return out;
}
