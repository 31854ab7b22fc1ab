// Small state hooks of the frame: the theme, the application version and the network status.
import { useCallback, useEffect, useState } from "react";

import { callApi, callShell } from "../ipc/call";
import { readStored, STORAGE_KEYS, writeStored } from "../shared/storage";

export type Theme = "light" | "dark";

/** The stored theme, else the system's preference; every change is applied to the document and stored. */
export function useTheme() {
  const [theme, setTheme] = useState<Theme>(() => {
    const stored = readStored(STORAGE_KEYS.theme);
    if (stored === "light" || stored === "dark") return stored;
    return globalThis.matchMedia?.("(prefers-color-scheme: dark)").matches ? "dark" : "light";
  });
  useEffect(() => {
    document.documentElement.setAttribute("data-theme", theme);
    writeStored(STORAGE_KEYS.theme, theme);
  }, [theme]);
  const toggle = useCallback(() => setTheme((t) => (t === "dark" ? "light" : "dark")), []);
  return { theme, toggle };
}

/** The version shown until the shell answers, and when it cannot. */
export const FALLBACK_VERSION = "0.1.7";

export function useAppVersion(): string {
  const [version, setVersion] = useState(FALLBACK_VERSION);
  useEffect(() => {
    let live = true;
    callShell<unknown>("plugin:app|version")
      .then((v) => live && typeof v === "string" && v && setVersion(v))
      .catch(() => undefined);
    return () => {
      live = false;
    };
  }, []);
  return version;
}

export type NetworkStatus = "checking" | "online" | "offline";

/** The connectivity check of start-up and of "Thử lại": `success` true is online, anything else offline. */
export function useNetworkStatus() {
  const [status, setStatus] = useState<NetworkStatus>("checking");
  const check = useCallback(async () => {
    setStatus("checking");
    const outcome = await callApi("kiem_tra_internet", {});
    setStatus(outcome.kind === "ok" ? "online" : "offline");
  }, []);
  return { status, check };
}
