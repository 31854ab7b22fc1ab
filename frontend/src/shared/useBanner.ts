// A page's banner: one message at a time. A success or a piece of information goes after a while (4 seconds unless
// the page says otherwise); an error or a warning stays until the user closes it (`dismiss`, the notice's close
// button `onDismiss`) or the next message replaces it, so what the user must read is never gone before it was read.
// A new message restarts the time, and the timer never outlives the page.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";

import type { NoticeTone } from "./Notice";

export const BANNER_MS = 4000;

/** Whether a message of `tone` stays until the user closes it: an error or a warning does. */
export const staysUntilClosed = (tone: NoticeTone): boolean => tone === "error" || tone === "warning";

export interface Banner {
  text: string;
  tone: NoticeTone;
  show: (text: string, tone?: NoticeTone) => void;
  dismiss: () => void;
  /** The close button's action while the message stays until it is closed; none for one that goes by itself. */
  onDismiss?: () => void;
}

export function useBanner(ms: number = BANNER_MS): Banner {
  const [shown, setShown] = useState<{ text: string; tone: NoticeTone }>({ text: "", tone: "success" });
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const stopTimer = () => {
    if (timer.current) clearTimeout(timer.current);
    timer.current = null;
  };
  useEffect(() => stopTimer, []);
  const dismiss = useCallback(() => {
    stopTimer();
    setShown((s) => ({ ...s, text: "" }));
  }, []);
  const show = useCallback(
    (text: string, tone: NoticeTone = "success") => {
      stopTimer();
      setShown({ text, tone });
      if (!staysUntilClosed(tone)) timer.current = setTimeout(() => setShown((s) => ({ ...s, text: "" })), ms);
    },
    [ms],
  );
  return useMemo(
    () => ({ text: shown.text, tone: shown.tone, show, dismiss, onDismiss: staysUntilClosed(shown.tone) ? dismiss : undefined }),
    [shown, show, dismiss],
  );
}
