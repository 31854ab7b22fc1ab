// The dialog that picks the window of a sync from the tax portal: one month at most, never past today, independent
// of the local filters.
import { X } from "lucide-react";

import { DateInput } from "../../shared/DateInput";
import { type DateEntry, useEntryOver } from "../../shared/dateEntry";
import { Dialog } from "../../shared/Dialog";
import { formatLongDateVN } from "../../shared/format";
import { localPreset, monthStart, pickSyncFrom, previousMonth, syncCap, syncWindowValid, todayISO } from "./invoiceDates";
import { type Chieu, T } from "./texts";
import { Progress } from "./Progress";

interface Props {
  chieu: Chieu;
  mst: string;
  from: string;
  to: string;
  localFrom: string;
  localTo: string;
  syncing: boolean;
  // The user asked the running download to stop; it ends at its next read from the portal.
  stopping: boolean;
  progress: number;
  status: string;
  onChange: (window: { from: string; to: string }) => void;
  onStart: () => void;
  onStop: () => void;
  onClose: () => void;
}

export function SyncDialog(p: Props) {
  const today = todayISO();
  const local = localPreset(p.localFrom, p.localTo, today);
  const cap = p.from ? syncCap(p.from, today) : today;
  // The fields take only days of the window ("" while they hold none): the summary and the sync use what they show.
  const [fromEntry, reportFrom] = useEntryOver(p.from);
  const [toEntry, reportTo] = useEntryOver(p.to);
  const setFrom = (entry: DateEntry) => {
    reportFrom(entry);
    p.onChange(pickSyncFrom(entry.iso, p.to, today));
  };
  const setTo = (entry: DateEntry) => {
    reportTo(entry);
    p.onChange({ from: p.from, to: entry.iso });
  };
  const close = () => {
    if (!p.syncing) p.onClose();
  };
  return (
    <Dialog label={T.syncTitle(p.chieu)} onClose={close} closable={!p.syncing} className="sync-dialog">
      <button type="button" className="modal-close" aria-label={T.close} onClick={close} disabled={p.syncing}>
        <X size={18} aria-hidden="true" />
      </button>
      <h2>{T.syncTitle(p.chieu)}</h2>
      <p className="modal-subtitle">{T.syncIndependent}</p>
      <fieldset disabled={p.syncing} className="sync-window">
        <legend>{T.syncSection}</legend>
        <p className="muted">{T.syncOneMonth}</p>
        <div className="sync-dates">
          <label>
            {T.fromDate}
            <DateInput value={fromEntry} onChange={setFrom} ariaLabel={T.pickFrom} max={today} />
          </label>
          <span aria-hidden="true">→</span>
          <label>
            {T.toDate}
            <DateInput value={toEntry} onChange={setTo} ariaLabel={T.pickTo} min={p.from || undefined} max={cap} />
          </label>
        </div>
        <div className="sync-presets">
          <button
            type="button"
            className="btn small"
            disabled={!local}
            title={local ? undefined : T.presetLocalSpans}
            onClick={() => local && p.onChange(local)}
          >
            {T.presetLocal}
          </button>
          <button type="button" className="btn small" onClick={() => p.onChange(previousMonth())}>
            {T.presetPrevious}
          </button>
          <button type="button" className="btn small" onClick={() => p.onChange({ from: monthStart(), to: today })}>
            {T.presetThis}
          </button>
        </div>
      </fieldset>
      <div className="sync-summary">
        <strong>{T.syncSummary(p.chieu)}</strong>
        <span>{T.syncSummaryLine(formatLongDateVN(p.from), formatLongDateVN(p.to), p.mst)}</span>
      </div>
      {p.syncing && (
        <div className="sync-progress" role="status">
          <span>
            {p.status || T.syncing} {p.progress}%
          </span>
          <Progress percent={p.progress} />
        </div>
      )}
      <div className="modal-actions">
        {p.syncing ? (
          <button type="button" className="btn" onClick={p.onStop} disabled={p.stopping}>
            {p.stopping ? T.stoppingSync : T.stopSync}
          </button>
        ) : (
          <button type="button" className="btn" onClick={close}>
            {T.cancel}
          </button>
        )}
        <button
          type="button"
          className="btn btn-primary"
          disabled={p.syncing || !syncWindowValid(p.from, p.to)}
          onClick={p.onStart}
        >
          {p.syncing ? T.syncing : T.startSync}
        </button>
      </div>
    </Dialog>
  );
}
