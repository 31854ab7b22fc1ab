// One read a page shows, made when the page shows it and whenever what it reads changes: a failure never looks like
// data. A read that does not succeed (answered without success, or rejected) carries the failure's text with a retry
// ("Thử lại"); it keeps what the last success of the same read gave (a refresh that failed), but never what a read of
// other filters gave (other dates, another account): those rows go, and the failure stands in their place. `loaded`
// tells a page whether the data shown came from a success, so it says "nothing here" only then. Only the newest read
// applies, and nothing applies after the page went.
import { useCallback, useEffect, useRef, useState } from "react";

import type { ApiOutcome } from "../ipc/call";
import { failureOf, reportUncaught } from "./Notice";

/** A read that failed (with how to read again), or one that was not made because a field it needs is not usable. */
export interface ListFailure {
  text: string;
  retry?: () => void;
}

/** The failure of a read made by hand (a scan, a report asked for): "{failedText}: {error}", read again by `retry`. */
export function readFailure(outcome: Exclude<ApiOutcome<unknown>, { kind: "ok" }>, failedText: string, retry: () => void): ListFailure {
  const why = failureOf(outcome, "");
  return { text: why ? `${failedText}: ${why}` : failedText, retry };
}

export interface ReadState<T> {
  /** What the last successful read gave; kept through a failure of the same read; null before any. */
  data: T | null;
  /** Whether `data` is what a read succeeded with. */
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
  // The read whose success `data` holds: a read of other filters is another function.
  const dataOf = useRef<unknown>(null);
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
      dataOf.current = read;
      setData(outcome.data);
      setLoaded(true);
      setError("");
      return;
    }
    if (dataOf.current !== read) {
      dataOf.current = null;
      setData(null);
      setLoaded(false);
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
