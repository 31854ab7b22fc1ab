// What the reports tab and the financial-statements dialog share: the tax-filing XML put on the clipboard within the
// click that asked for it, the year it is made for, and the texts both show.
import { type ApiOutcome, callApi } from "../../ipc/call";
import type { TaxFilingXml } from "../../ipc/commands.generated";
import { copyWhenReady } from "../../shared/clipboard";

export const TEXT_BAD_RANGE = "Chọn ngày bắt đầu và ngày kết thúc hợp lệ (dd/mm/yyyy)";

/** The year of a "YYYY-MM-DD" date, or null when the text is not one. */
export function yearOf(iso: string): number | null {
  const m = /^(\d{4})-\d{2}-\d{2}$/.exec(iso);
  return m ? Number(m[1]) : null;
}

export interface XmlExport {
  outcome: ApiOutcome<TaxFilingXml>;
  /** Whether the document is on the clipboard. */
  copied: boolean;
}

/**
 * Asks the back end for the tax-filing XML of `nam` and puts it on the clipboard. Call it synchronously in the click:
 * the clipboard write starts before the reply arrives, so the web view counts it as part of the click.
 */
export function exportBctcXml(mst: string, nam: number): Promise<XmlExport> {
  const reply = callApi("ke_toan_bctc_xml", { mst, nam });
  const copied = copyWhenReady(reply.then((o) => (o.kind === "ok" && o.data ? o.data.xml : null)));
  return Promise.all([reply, copied]).then(([outcome, done]) => ({ outcome, copied: done }));
}
