// The chip that shows how far the download of invoice details has come, with the button that continues or stops it.
import { ActionButton, WORKING } from "../../shared/ActionButton";
import type { BackfillStatus } from "../../ipc/commands.generated";
import { T } from "./texts";
import { Progress } from "./Progress";

interface Props {
  status: BackfillStatus;
  onContinue: () => Promise<unknown>;
  onStop: () => Promise<unknown>;
}

export function BackfillChip({ status, onContinue, onStop }: Props) {
  const pending = status.pending ?? status.missing_in_db ?? 0;
  if (!status.running && pending <= 0) return null;
  const text =
    (status.running ? T.backfillRunning(status.fetched, status.total) : T.backfillPending(pending)) +
    (status.failed > 0 ? T.backfillFailed(status.failed) : "");
  return (
    <div className="backfill-chip" role="status">
      <span>{text}</span>
      {status.running ? (
        <ActionButton className="btn small" working={WORKING.running} onAction={onStop}>
          {T.backfillStop}
        </ActionButton>
      ) : (
        <ActionButton className="btn small" working={WORKING.running} onAction={onContinue}>
          {T.backfillContinue}
        </ActionButton>
      )}
      {status.running && status.total > 0 && (
        <Progress percent={Math.min(100, Math.round((status.fetched / status.total) * 100))} />
      )}
      {status.last_error && <small className="backfill-error">{status.last_error}</small>}
    </div>
  );
}
