// The front end's own preferences in the web view's storage: the keys, and reads and writes that never throw
// (a storage that refuses, as a private window may, reads as empty).

export const STORAGE_KEYS = {
  theme: "sokara-theme",
  activeMst: "sokara-active-mst",
  sidebarCollapsed: "sokara-sidebar-collapsed",
  readNotifications: "sokara-read-notifications",
  dailyUpdatesDismissed: "skr_daily_updates_dismissed",
  viewMode: "skr_view_mode",
} as const;

/** Session-store key: where the settings page returns after a company is saved. */
export const SESSION_KEYS = { companySetupReturn: "sokara-company-setup-return" } as const;

function store(kind: "local" | "session"): Storage | null {
  try {
    return kind === "local" ? globalThis.localStorage : globalThis.sessionStorage;
  } catch {
    return null;
  }
}

export function readStored(key: string, kind: "local" | "session" = "local"): string | null {
  try {
    return store(kind)?.getItem(key) ?? null;
  } catch {
    return null;
  }
}

export function writeStored(key: string, value: string, kind: "local" | "session" = "local"): void {
  try {
    store(kind)?.setItem(key, value);
  } catch {
    // A full or refused storage only loses a preference.
  }
}

export function removeStored(key: string, kind: "local" | "session" = "local"): void {
  try {
    store(kind)?.removeItem(key);
  } catch {
    // As above.
  }
}
