// A page's banner: one message at a time, gone after a while (4 seconds unless the page says otherwise); a new
// message restarts the time, and the timer never outlives the page.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";

export const BANNER_MS = 4000;

export interface Banner {
  text: string;
  show: (text: string) => void;
}

export function useBanner(ms: number = BANNER_MS): Banner {
  const [text, setText] = useState("");
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  useEffect(
    () => () => {
      if (timer.current) clearTimeout(timer.current);
    },
    [],
  );
  const show = useCallback((message: string) => {
    if (timer.current) clearTimeout(timer.current);
    setText(message);
    timer.current = setTimeout(() => setText(""), ms);
  }, [ms]);
  return useMemo(() => ({ text, show }), [text, show]);
}
