// What a user typed into a form and has not saved yet, kept per company in the web view's storage: it outlives the
// form's tab, its page and a switch to another company, and goes only when the form saves it or the user drops it.
// A draft that holds nothing is not kept. Dropping a draft removes it from the storage at once and empties every form
// that shows it, so a save whose answer arrives after its form went (another tab opened meanwhile) drops it too.
import { useCallback, useEffect, useMemo, useState } from "react";

import type { DateEntry } from "./dateEntry";
import { readStored, removeStored, writeStored } from "./storage";

/** The storage key of the draft of `form` for the company `mst`. */
export const draftKey = (form: string, mst: string) => `sokara-draft:${form}:${mst}`;

/** The stored draft as `restore` reads it, or null when there is none or it cannot be read. */
export function readDraft<T>(form: string, mst: string, restore: (stored: unknown) => T | null): T | null {
  const text = readStored(draftKey(form, mst));
  if (text === null) return null;
  try {
    return restore(JSON.parse(text));
  } catch {
    return null;
  }
}

/** How a form reads its kept draft back: the draft, or null for a stored value of another shape. */
export type Restore<T> = (stored: unknown) => T | null;

// The forms shown now, by draft key: each empties itself when its draft is dropped.
const shownForms = new Map<string, Set<() => void>>();

/** Removes the kept draft of `form` for `mst` and empties every form that shows it, whether or not the caller's is. */
export function dropDraft(form: string, mst: string): void {
  const key = draftKey(form, mst);
  removeStored(key);
  for (const empty of [...(shownForms.get(key) ?? [])]) empty();
}

/**
 * The draft of `form` for `mst`: what was kept (as `restore` reads it), else `blank()`. Every change is kept at once
 * (a draft for which `isBlank` holds is removed), so nothing typed is lost when the form goes away; `drop` removes it
 * (dropDraft) and starts a blank one, also when it is called after the form went.
 */
export function useDraft<T>(form: string, mst: string, blank: () => T, isBlank: (draft: T) => boolean, restore: Restore<T>) {
  const [draft, setDraft] = useState<T>(() => readDraft(form, mst, restore) ?? blank());
  useEffect(() => {
    if (isBlank(draft)) removeStored(draftKey(form, mst));
    else writeStored(draftKey(form, mst), JSON.stringify(draft));
    // Kept for each new value; the form and company of a mounted form do not change (a new company mounts anew).
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [draft]);
  useEffect(() => {
    const key = draftKey(form, mst);
    const empty = () => setDraft(blank());
    const forms = shownForms.get(key) ?? new Set<() => void>();
    forms.add(empty);
    shownForms.set(key, forms);
    return () => {
      forms.delete(empty);
      if (forms.size === 0) shownForms.delete(key);
    };
  }, [form, mst, blank]);
  const drop = useCallback(() => dropDraft(form, mst), [form, mst]);
  return [draft, setDraft, drop] as const;
}

// Forms of plain fields (texts, flags, date fields): their draft is read back field by field against the blank form,
// and holds nothing while every field is as the blank form has it (whether the form is shown does not count).

/** The value of one field of a plain form. */
type FieldValue = string | boolean | DateEntry;
/** A form of plain fields; its flag `open`, when it has one, says whether it is shown. */
export type PlainForm = Record<string, FieldValue>;

const isDateEntry = (v: unknown): v is DateEntry => {
  const d = v as Partial<DateEntry> | null;
  return !!d && typeof d === "object" && typeof d.iso === "string" && typeof d.problem === "string" && (d.text === undefined || typeof d.text === "string");
};
const sameValue = (a: FieldValue, b: FieldValue) =>
  typeof a === "object" && typeof b === "object" ? a.iso === b.iso && a.problem === b.problem && (a.text ?? "") === (b.text ?? "") : a === b;

/**
 * How a plain form reads its kept draft back: each field of the blank form taken from the stored value when it is of
 * the same kind there (a field the stored value lacks, or holds as another kind, stays blank); null when the stored
 * value is no object.
 */
export function restorePlain<T extends PlainForm>(blank: () => T): Restore<T> {
  return (stored) => {
    if (!stored || typeof stored !== "object" || Array.isArray(stored)) return null;
    const from = stored as Record<string, unknown>;
    const out: Record<string, FieldValue> = { ...blank() };
    for (const [key, value] of Object.entries(out)) {
      const kept = from[key];
      if (typeof value === "object" ? isDateEntry(kept) : typeof kept === typeof value) out[key] = kept as FieldValue;
    }
    return out as T;
  };
}

/** Whether every field of `draft` but its shown flag is as the blank form has it: nothing typed to keep. */
export function plainIsBlank<T extends PlainForm>(draft: T, blank: T): boolean {
  return Object.keys(blank).every((key) => key === "open" || sameValue(draft[key], blank[key]));
}

/**
 * The draft of a plain form (useDraft): `edit` sets some of its fields, `drop` empties it and the storage. A form
 * whose blank depends on the day (a date field of today) gives `blank` anew each call.
 */
export function usePlainDraft<T extends PlainForm>(form: string, mst: string, blank: () => T) {
  const isBlank = useCallback((d: T) => plainIsBlank(d, blank()), [blank]);
  const restore = useMemo(() => restorePlain(blank), [blank]);
  const [draft, setDraft, drop] = useDraft<T>(form, mst, blank, isBlank, restore);
  const edit = useCallback((patch: Partial<T>) => setDraft((d) => ({ ...d, ...patch })), [setDraft]);
  return { draft, edit, drop, blank: isBlank(draft) };
}

export const TEXT_DROP_FORM_DRAFT = "Bỏ nháp";
export const TEXT_CONFIRM_DROP_FORM_DRAFT = "Bỏ nội dung đang nhập? Những gì đã gõ sẽ mất.";
export const TEXT_FORM_DRAFT_NOTE = "Đang nhập dở: được giữ lại khi chuyển thẻ, trang hay công ty, đến khi Lưu hoặc Bỏ nháp.";
