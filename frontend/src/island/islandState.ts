// The notification island's list as plain data: showing, updating and removing items, the durations by variant,
// and which item the island shows. The provider owns the timers; these functions only compute.

export type IslandVariant = "loading" | "success" | "error" | "warning" | "info";
export type IslandPriority = "critical" | "high" | "normal" | "low";
export type IslandProgress =
  | { kind: "determinate"; value: number; max?: number; label?: string }
  | { kind: "indeterminate"; label?: string };

export interface IslandItem {
  id: string;
  title: string;
  message?: string;
  details?: string;
  variant: IslandVariant;
  priority?: IslandPriority;
  progress?: IslandProgress;
  /** Milliseconds until the item goes by itself; null: it stays. */
  duration: number | null;
  dismissible?: boolean;
  createdAt: number;
  updatedAt: number;
}

/** What a caller passes to `show`. A missing duration takes the variant's default. */
export type IslandInput = Omit<IslandItem, "createdAt" | "updatedAt" | "duration"> & { duration?: number | null };
export type IslandChanges = Partial<Omit<IslandItem, "id" | "createdAt" | "updatedAt">>;

export const MAX_ISLAND_ITEMS = 20;
export const SUCCEED_MS = 4500;

/**
 * The default duration of a variant: 4.5 s success, 5.5 s info, none for the others (an error or a warning stays until
 * it is closed, so it is never gone before it was read).
 */
export function defaultDuration(variant: IslandVariant): number | null {
  switch (variant) {
    case "success":
      return 4500;
    case "info":
      return 5500;
    default:
      return null;
  }
}

/** `show`: merges into the item of the same id (keeping its creation time) or adds it; either way it goes first. */
export function showItem(items: IslandItem[], input: IslandInput, now: number): { items: IslandItem[]; item: IslandItem } {
  const old = items.find((i) => i.id === input.id);
  const duration = input.duration ?? defaultDuration(input.variant);
  const item: IslandItem = { ...(old ?? {}), ...input, duration, createdAt: old?.createdAt ?? now, updatedAt: now };
  const rest = items.filter((i) => i.id !== input.id);
  return { items: [item, ...rest].slice(0, MAX_ISLAND_ITEMS), item };
}

/**
 * `update`: merges `changes` into the item `id` in place, keeping its update time. The duration becomes the given
 * one, else the variant's default when a variant is given, else it stays. `restartTimer` says whether a duration or
 * a variant was given. An unknown id leaves the list as it is.
 */
export function updateItem(
  items: IslandItem[],
  id: string,
  changes: IslandChanges,
): { items: IslandItem[]; item: IslandItem | null; restartTimer: boolean } {
  const index = items.findIndex((i) => i.id === id);
  if (index < 0) return { items, item: null, restartTimer: false };
  const old = items[index];
  const hasDuration = "duration" in changes && changes.duration !== undefined;
  const duration = hasDuration ? (changes.duration ?? null) : changes.variant ? defaultDuration(changes.variant) : old.duration;
  const item: IslandItem = { ...old, ...changes, duration, id: old.id, createdAt: old.createdAt, updatedAt: old.updatedAt };
  const next = items.slice();
  next[index] = item;
  return { items: next, item, restartTimer: hasDuration || changes.variant !== undefined };
}

/** The changes of `succeed`. */
export const succeedChanges = (message?: string, details?: string): IslandChanges => ({
  variant: "success",
  message,
  details,
  progress: undefined,
  duration: SUCCEED_MS,
});

/** The changes of `fail`: a failure stays until the user closes it, so it is never gone before it was read. */
export const failChanges = (message?: string, details?: string): IslandChanges => ({
  variant: "error",
  message,
  details,
  progress: undefined,
  duration: null,
  dismissible: true,
});

const RANK: Record<IslandPriority, number> = { critical: 4, high: 3, normal: 2, low: 1 };

/** The item the island shows: the highest priority, then the most recently updated. */
export function topItem(items: IslandItem[]): IslandItem | null {
  let best: IslandItem | null = null;
  for (const item of items) {
    if (!best) {
      best = item;
      continue;
    }
    const a = RANK[item.priority ?? "normal"];
    const b = RANK[best.priority ?? "normal"];
    if (a > b || (a === b && item.updatedAt > best.updatedAt)) best = item;
  }
  return best;
}

/** The width of a determinate bar in percent, clamped to 0..100. */
export function progressPercent(progress: IslandProgress): number | null {
  if (progress.kind !== "determinate") return null;
  const max = progress.max ?? 100;
  if (!(max > 0) || !Number.isFinite(progress.value)) return 0;
  return Math.min(100, Math.max(0, (progress.value / max) * 100));
}
