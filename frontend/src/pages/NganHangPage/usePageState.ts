// The bank page's banner and busy flag: one message at a time for 4 seconds (a new one restarts the time), and one
// flag that is on while any call of the page runs. Answers that arrive after the page went away are dropped.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";

export { BANNER_MS, type Banner, useBanner } from "../../shared/useBanner";

export interface Busy {
  active: boolean;
  /** Runs `work` under the busy flag; its value, or undefined when the page went away meanwhile. */
  run: <R>(work: () => Promise<R>) => Promise<R | undefined>;
}

export function useBusy(): Busy {
  const [count, setCount] = useState(0);
  const mounted = useRef(true);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);
  const run = useCallback(async <R,>(work: () => Promise<R>): Promise<R | undefined> => {
    setCount((c) => c + 1);
    try {
      const value = await work();
      return mounted.current ? value : undefined;
    } finally {
      if (mounted.current) setCount((c) => c - 1);
    }
  }, []);
  return useMemo(() => ({ active: count > 0, run }), [count, run]);
}
