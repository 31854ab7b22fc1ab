// Closes a menu when the user presses outside it (and, when asked, on Escape).
import { type RefObject, useEffect } from "react";

export function useClickOutside(
  box: RefObject<HTMLElement | null>,
  open: boolean,
  close: () => void,
  options: { event?: "mousedown" | "pointerdown"; escape?: boolean } = {},
): void {
  const { event = "mousedown", escape = false } = options;
  useEffect(() => {
    if (!open) return;
    const onPress = (e: Event) => {
      if (box.current && !box.current.contains(e.target as Node)) close();
    };
    const onKey = (e: KeyboardEvent) => e.key === "Escape" && close();
    document.addEventListener(event, onPress);
    if (escape) document.addEventListener("keydown", onKey);
    return () => {
      document.removeEventListener(event, onPress);
      if (escape) document.removeEventListener("keydown", onKey);
    };
  }, [box, open, close, event, escape]);
}
