// The chip that shows how far the download of invoice details has come, with the button that continues or stops it.
import type { BackfillStatus } from "../../ipc/commands.generated";
import { T } from "./texts";
import { Progress } from "./Progress";

export function BackfillChip({ status, onContinue, onStop }: { status: BackfillStatus; onContinue: () => void; onStop: () => void }) {
  const pending = status.pending ?? status.missing_in_db ?? 0;
  if (!status.running && pending <= 0) return null;
  const text =
    (status.running ? T.backfillRunning(status.fetched, status.total) : T.backfillPending(pending)) +
    (status.failed > 0 ? T.backfillFailed(status.failed) : "");
  return (
    <div className="backfill-chip" role="status">
      <span>{text}</span>
      {status.running ? (
        <button type="button" className="btn small" onClick={onStop}>
          {T.backfillStop}
        </button>
      ) : (
        <button type="button" className="btn small" onClick={onContinue}>
          {T.backfillContinue}
        </button>
      )}
      {status.running && status.total > 0 && (
        <Progress percent={Math.min(100, Math.round((status.fetched / status.total) * 100))} />
      )}
      {status.last_error && <small className="backfill-error">{status.last_error}</small>}
    </div>
  );
}
