// What the smart auto-journal dialog shows and posts: the lines a quick filter keeps, the header check box, the sums of
// the visible selected lines. Posting takes the whole selection, hidden lines included.
import type { PreviewJournalLine } from "../../ipc/commands.generated";

export function visibleLines(lines: readonly PreviewJournalLine[], filter: string): PreviewJournalLine[] {
  const f = filter.trim().toLowerCase();
  if (!f) return [...lines];
  return lines.filter((l) =>
    [l.so_hd, l.ten_doi_tac, l.ten_hang, l.tk_no, l.tk_co].some((v) => (v ?? "").toLowerCase().includes(f)),
  );
}

/** Whether the header box is ticked: a selection as large as the visible lines. */
export function allVisibleSelected(selected: ReadonlySet<string>, visible: readonly PreviewJournalLine[]): boolean {
  return selected.size > 0 && selected.size === visible.length;
}

/** A click on the header box: clears the selection when it is ticked, else selects exactly the visible lines. */
export function toggleAllVisible(selected: ReadonlySet<string>, visible: readonly PreviewJournalLine[]): Set<string> {
  return allVisibleSelected(selected, visible) ? new Set() : new Set(visible.map((l) => l.id));
}

export function visibleSelectedSums(
  selected: ReadonlySet<string>,
  visible: readonly PreviewJournalLine[],
): { tienHang: number; tienThue: number } {
  let tienHang = 0;
  let tienThue = 0;
  for (const l of visible) {
    if (!selected.has(l.id)) continue;
    tienHang += l.tien_hang || 0;
    tienThue += l.tien_thue || 0;
  }
  return { tienHang, tienThue };
}

/** A line whose account the user edited: the new text, and the proposal now counts as sure. */
export function editAccount(
  line: PreviewJournalLine,
  field: "tk_no" | "tk_co",
  value: string,
): PreviewJournalLine {
  return { ...line, [field]: value, confidence: "high" };
}

/** The accounts the user typed over the proposal of a line, by the line's direction and id. */
export type HandEdits = Readonly<Record<string, Pick<PreviewJournalLine, "tk_no" | "tk_co">>>;

/** The key of a line's hand edit: its id is one invoice's line, and the direction says which list showed it. */
export const handEditKey = (chieu: string, id: string) => `${chieu}:${id}`;

/**
 * The proposal of a new analysis with the user's hand edits put back: a line edited before keeps the accounts the
 * user typed (and counts as sure), whatever the analysis proposes for it now.
 */
export function withHandEdits(chieu: string, lines: readonly PreviewJournalLine[], edits: HandEdits): PreviewJournalLine[] {
  return lines.map((l) => {
    const typed = edits[handEditKey(chieu, l.id)];
    return typed ? { ...l, tk_no: typed.tk_no, tk_co: typed.tk_co, confidence: "high" } : l;
  });
}
