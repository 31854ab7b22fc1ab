// One read a page shows, made when the page shows it and whenever what it reads changes: a failure never looks like
// data. A read that does not succeed (answered without success, or rejected) keeps what the last success gave and
// carries the failure's text with a retry ("Thử lại"); `loaded` tells a page whether a read has ever succeeded, so it
// says "nothing here" only after one did. Only the newest read applies, and nothing applies after the page went.
import { useCallback, useEffect, useRef, useState } from "react";

import type { ApiOutcome } from "../ipc/call";
import type { ListFailure } from "./listKit";
import { failureOf, reportUncaught } from "./Notice";

/** The failure of a read made by hand (a scan, a report asked for): "{failedText}: {error}", read again by `retry`. */
export function readFailure(outcome: Exclude<ApiOutcome<unknown>, { kind: "ok" }>, failedText: string, retry: () => void): ListFailure {
  const why = failureOf(outcome, "");
  return { text: why ? `${failedText}: ${why}` : failedText, retry };
}

export interface ReadState<T> {
  /** What the last successful read gave; kept through a failure; null before any. */
  data: T | null;
  /** Whether a read has succeeded. */
  loaded: boolean;
  loading: boolean;
  /** The last read's failure with its retry, or why it was not made (`hold`); null after a success. */
  failure: ListFailure | null;
  /** The last read was of a command this build does not have (a page says so as information, not as an error). */
  unavailable: boolean;
  reload: () => Promise<void>;
}

export interface ReadOptions {
  /** Nothing is read while it is true (no company, a tab not shown); the read is made when it turns false. */
  skip?: boolean;
  /** A reason the read cannot be made (a filter date that holds no day): it stands as the failure, without retry. */
  hold?: string;
  /** What a failure says before the back end's words: "{failedText}: {error}". */
  failedText: string;
  /** The failure of a hold, from its reason. */
  heldText?: (reason: string) => string;
}

export function useRead<T>(read: () => Promise<ApiOutcome<T>>, options: ReadOptions): ReadState<T> {
  const { skip = false, hold = "", failedText, heldText = (r: string) => r } = options;
  const [data, setData] = useState<T | null>(null);
  const [loaded, setLoaded] = useState(false);
  const [loading, setLoading] = useState(false);
  const [error, setError] = useState("");
  const [unavailable, setUnavailable] = useState(false);
  const latest = useRef(0);
  const alive = useRef(true);
  useEffect(() => {
    alive.current = true;
    return () => {
      alive.current = false;
    };
  }, []);
  const blocked = useRef(skip || hold !== "");
  blocked.current = skip || hold !== "";

  const reload = useCallback(async () => {
    if (blocked.current) return;
    const n = ++latest.current;
    setLoading(true);
    const outcome = await read();
    if (!alive.current || n !== latest.current) return;
    setLoading(false);
    setUnavailable(outcome.kind === "rejected" && outcome.unavailable);
    if (outcome.kind === "ok") {
      setData(outcome.data);
      setLoaded(true);
      setError("");
      return;
    }
    setError(readFailure(outcome, failedText, () => undefined).text);
    if (outcome.kind === "rejected") reportUncaught(outcome);
  }, [read, failedText]);

  useEffect(() => {
    if (!skip && !hold) void reload();
  }, [reload, skip, hold]);

  const failure: ListFailure | null = hold ? { text: heldText(hold) } : error ? { text: error, retry: () => void reload() } : null;
  return { data, loaded, loading, failure, unavailable, reload };
}
