// Small readers of loosely typed replies.

/** The value when it is a string, else "". */
export const str = (v: unknown): string => (typeof v === "string" ? v : "");

/** The value when it is a plain object, else an empty one. */
export function obj(v: unknown): Record<string, unknown> {
  return v !== null && typeof v === "object" && !Array.isArray(v) ? (v as Record<string, unknown>) : {};
}

/** A finite number, else 0. */
export const num = (v: unknown): number => (typeof v === "number" && Number.isFinite(v) ? v : 0);

/** The value when it is a string, else null. */
export const optText = (v: unknown): string | null => (typeof v === "string" ? v : null);

/** A finite number, else null. */
export const optNum = (v: unknown): number | null => (typeof v === "number" && Number.isFinite(v) ? v : null);

/** The value when it is an array, else an empty one. */
export const list = (v: unknown): unknown[] => (Array.isArray(v) ? v : []);

/** The strings of an array, anything else left out. */
export const texts = (v: unknown): string[] => list(v).filter((x): x is string => typeof x === "string");

/** The text of anything thrown or rejected: a string as it is, an Error's message, else its JSON form. */
export function errorText(e: unknown): string {
  if (typeof e === "string") return e;
  if (e instanceof Error) return e.message;
  if (e === undefined || e === null) return "";
  try {
    return JSON.stringify(e);
  } catch {
    return String(e);
  }
}

/** Every run of white space removed. */
export const noSpaces = (v: string): string => v.replace(/\s+/g, "");
