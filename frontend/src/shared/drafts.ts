// What a user typed into a form and has not saved yet, kept per company in the web view's storage: it outlives the
// form's tab, its page and a switch to another company, and goes only when the form saves it or the user drops it.
// A draft that holds nothing is not kept. Dropping a draft removes it from the storage at once and empties every form
// that shows it, so a save whose answer arrives after its form went (another tab opened meanwhile) drops it too.
import { useCallback, useEffect, useState } from "react";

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
