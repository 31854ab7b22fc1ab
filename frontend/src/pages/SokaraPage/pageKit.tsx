// What the accounting page's tabs share: the notice function they receive, and the date defaults of the local
// calendar. How a failed call becomes a notice lives in shared/Notice, the lists in shared/listKit.
import { localDateISO } from "../../shared/format";
import { EMPTY_CELL } from "../../shared/listKit";
import type { NoticeTone } from "../../shared/Notice";

/** Shows the page's notice; the tone comes from what the call answered (`toneOf`), "warning" for a refused form. */
export type Notify = (text: string, tone: NoticeTone) => void;

export interface TabProps {
  mst: string;
  notify: Notify;
}

/** A delete the back end did not carry out, when it says no more. */
export const TEXT_DELETE_FAILED = "Không xóa được";

export const today = (): string => localDateISO();

/** The first day of the current local month, "YYYY-MM-01". */
export const firstOfMonth = (): string => `${localDateISO().slice(0, 8)}01`;

/** A text, or the empty-cell mark when there is none. */
export const orEmpty = (v: string | null | undefined): string => (v && v.trim() ? v : EMPTY_CELL);
