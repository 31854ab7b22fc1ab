// What component tests do as a user: a host element with a React root mounted in it for each test, waiting until
// the calls a click started have settled, finding a button by its text, clicking, and typing as React sees typing.
import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach } from "vitest";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

/** A fresh root for every test of the file, unmounted after it; `mounted.root` is the current one. */
export function useMountedRoot(): { root: Root; host: HTMLElement } {
  const mounted = {} as { root: Root; host: HTMLElement };
  beforeEach(() => {
    mounted.host = document.createElement("div");
    document.body.append(mounted.host);
    mounted.root = createRoot(mounted.host);
  });
  afterEach(async () => {
    await act(async () => mounted.root.unmount());
    mounted.host.remove();
  });
  return mounted;
}

/** Lets pending promises and the renders they cause run. */
export async function settle() {
  for (let i = 0; i < 5; i++) {
    await act(async () => {
      for (let j = 0; j < 20; j++) await Promise.resolve();
    });
  }
}

/** The button whose text is `name`; throws when there is none. */
export function button(name: string, scope: ParentNode = document): HTMLButtonElement {
  const found = [...scope.querySelectorAll("button")].find((b) => b.textContent?.trim() === name);
  if (!found) throw new Error(`no button "${name}"`);
  return found as HTMLButtonElement;
}

export async function click(el: HTMLElement) {
  await act(async () => el.click());
  await settle();
}

/** Types into a field as React sees typing. */
export async function type(field: HTMLInputElement | HTMLTextAreaElement, value: string) {
  const proto = field instanceof HTMLTextAreaElement ? HTMLTextAreaElement.prototype : HTMLInputElement.prototype;
  await act(async () => {
    Object.getOwnPropertyDescriptor(proto, "value")?.set?.call(field, value);
    field.dispatchEvent(new Event("input", { bubbles: true }));
  });
}
