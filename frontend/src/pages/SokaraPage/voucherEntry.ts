// The voucher entry form's lines as typed and what a save sends: only lines with an amount above 0, amounts in
// whole đồng exactly as typed, empty texts as null.
import type { ButToan } from "../../ipc/commands.generated";
import { parseAmountVN } from "../../shared/format";

export interface EntryLine {
  tk_no: string;
  tk_co: string;
  /** The amount as typed, grouped "1.234.568". */
  so_tien: string;
  dien_giai: string;
}

export const emptyLine = (): EntryLine => ({ tk_no: "", tk_co: "", so_tien: "0", dien_giai: "" });

export const TEXT_NEED_LINES = "Nhập số chứng từ và ít nhất 1 bút toán";
export const TEXT_BAD_AMOUNT = "Số tiền phải là số đồng nguyên, ví dụ 1.234.568";

const orNull = (v: string): string | null => (v.trim() ? v.trim() : null);

/** The lines a save sends, or the notice that refuses the save. */
export function linesToSave(soCt: string, lines: readonly EntryLine[]): ButToan[] | { refused: string } {
  const out: ButToan[] = [];
  for (const l of lines) {
    const amount = parseAmountVN(l.so_tien);
    if (amount === null) return { refused: TEXT_BAD_AMOUNT };
    if (amount > 0) out.push({ tk_no: orNull(l.tk_no), tk_co: orNull(l.tk_co), so_tien: amount, dien_giai: orNull(l.dien_giai) });
  }
  if (!soCt.trim() || out.length === 0) return { refused: TEXT_NEED_LINES };
  return out;
}
