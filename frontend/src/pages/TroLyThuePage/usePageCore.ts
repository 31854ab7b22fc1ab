// What the chat and the documents of the assistant page share: the open tab, the busy flag (also as a ref, for
// the checks of calls already running), the warning line, the documents attached to the next question, the current
// session and the page's two island items.
import { useCallback, useMemo, useRef, useState } from "react";

import { useDynamicIsland } from "../../island/DynamicIsland";
import { cleanErrorText, splitFirstLine } from "./assistantRules";
import { T } from "./texts";

export const STATUS_ITEM = "tro-ly-thue-status";
export const ERROR_ITEM = "tro-ly-thue-error";
const STATUS_MS = 3500;

export type Tab = "chat" | "documents";

export interface PageCore {
  tab: Tab;
  setTab(tab: Tab): void;
  tabRef: { readonly current: Tab };
  busy: boolean;
  setBusy(on: boolean): void;
  busyRef: { readonly current: boolean };
  warning: string;
  setWarning(text: string): void;
  attached: string[];
  setAttached(update: (ids: string[]) => string[]): void;
  attachedRef: { readonly current: string[] };
  sessionId: string | null;
  setSessionId(id: string | null): void;
  sessionIdRef: { readonly current: string | null };
  /** The status item: a success item for `ms` (3,500 when none), a loading item for 0; "" dismisses it. */
  status(message: string, ms?: number, variant?: "success" | "warning"): void;
  /** The error item (first line, the rest as details) and the same text in the warning line. */
  showError(error: unknown): void;
}

export function usePageCore(): PageCore {
  const island = useDynamicIsland();
  const [tab, setTabState] = useState<Tab>("chat");
  const [busy, setBusyState] = useState(false);
  const [warning, setWarning] = useState("");
  const [attached, setAttachedState] = useState<string[]>([]);
  const [sessionId, setSessionState] = useState<string | null>(null);
  const tabRef = useRef<Tab>("chat");
  const busyRef = useRef(false);
  const attachedRef = useRef<string[]>([]);
  const sessionIdRef = useRef<string | null>(null);

  const setTab = useCallback((t: Tab) => {
    tabRef.current = t;
    setTabState(t);
  }, []);
  const setBusy = useCallback((on: boolean) => {
    busyRef.current = on;
    setBusyState(on);
  }, []);
  const setAttached = useCallback((update: (ids: string[]) => string[]) => {
    attachedRef.current = update(attachedRef.current);
    setAttachedState(attachedRef.current);
  }, []);
  const setSessionId = useCallback((id: string | null) => {
    sessionIdRef.current = id;
    setSessionState(id);
  }, []);

  const status = useCallback(
    (message: string, ms: number = STATUS_MS, variant: "success" | "warning" = "success") => {
      if (!message) return island.dismiss(STATUS_ITEM);
      island.show(
        ms > 0
          ? { id: STATUS_ITEM, title: T.title, message, variant, duration: ms, dismissible: true }
          : {
              id: STATUS_ITEM,
              title: T.title,
              message,
              variant: "loading",
              progress: { kind: "indeterminate" },
              duration: null,
              dismissible: false,
            },
      );
    },
    [island],
  );

  const showError = useCallback(
    (error: unknown) => {
      const text = cleanErrorText(error);
      const { first, rest } = splitFirstLine(text);
      island.show({
        id: ERROR_ITEM,
        title: T.title,
        message: first,
        ...(rest ? { details: rest } : {}),
        variant: "error",
        priority: "high",
        // An error stays until it is closed.
        duration: null,
        dismissible: true,
      });
      setWarning(text);
    },
    [island],
  );

  return useMemo(
    () => ({
      tab,
      setTab,
      tabRef,
      busy,
      setBusy,
      busyRef,
      warning,
      setWarning,
      attached,
      setAttached,
      attachedRef,
      sessionId,
      setSessionId,
      sessionIdRef,
      status,
      showError,
    }),
    [tab, setTab, busy, setBusy, warning, attached, setAttached, sessionId, setSessionId, status, showError],
  );
}
