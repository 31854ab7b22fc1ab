// The one modal dialog of the front end: over a backdrop that covers the window, it takes the keyboard focus when it
// opens (its first field or button, or the element marked `data-autofocus`), keeps Tab and Shift+Tab inside, keeps
// the focus when the element that held it is disabled or taken away (its close button while its work runs), closes
// on Escape and on a click on the backdrop itself (unless `closable` is false, e.g. while its work runs), and gives
// the focus back to where it was when it closes.
import { type ReactNode, useEffect, useRef } from "react";

interface Props {
  /** The name assistive technology reads (aria-label). */
  label: string;
  /** Called on Escape and on a click on the backdrop, when `closable`. */
  onClose?: () => void;
  /** False while the dialog must stay (its work runs): Escape and the backdrop then do nothing. */
  closable?: boolean;
  /** False for a dialog that only its own buttons and Escape close. */
  closeOnBackdrop?: boolean;
  /** Extra classes of the dialog box ("modal" always) and of the backdrop ("modal-backdrop" always). */
  className?: string;
  backdropClassName?: string;
  children: ReactNode;
}

const FOCUSABLE = [
  "a[href]",
  "button:not([disabled])",
  "input:not([disabled]):not([type=hidden])",
  "select:not([disabled])",
  "textarea:not([disabled])",
  "[tabindex]:not([tabindex='-1'])",
].join(",");

// Open dialogs, the newest last: only the newest takes keys and holds the focus (a dialog opened from a dialog).
const openDialogs: HTMLElement[] = [];
const isTop = (dialog: HTMLElement) => openDialogs[openDialogs.length - 1] === dialog;

/** The elements of `box` that Tab reaches, in document order. */
export function focusableIn(box: HTMLElement): HTMLElement[] {
  return [...box.querySelectorAll<HTMLElement>(FOCUSABLE)].filter((el) => el.tabIndex >= 0 && !el.closest("[inert]"));
}

export function Dialog({
  label,
  onClose,
  closable = true,
  closeOnBackdrop = true,
  className,
  backdropClassName,
  children,
}: Props) {
  const box = useRef<HTMLDivElement>(null);
  // The latest handlers, so the key listener installed once always sees them.
  const closeRef = useRef({ onClose, closable });
  closeRef.current = { onClose, closable };

  useEffect(() => {
    const dialog = box.current;
    if (!dialog) return;
    openDialogs.push(dialog);
    const before = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    const first = dialog.querySelector<HTMLElement>("[data-autofocus]") ?? focusableIn(dialog)[0] ?? dialog;
    first.focus();

    const onKey = (e: KeyboardEvent) => {
      if (!isTop(dialog)) return;
      if (e.key === "Escape") {
        const { onClose: close, closable: may } = closeRef.current;
        if (may && close) {
          e.preventDefault();
          e.stopPropagation();
          close();
        }
        return;
      }
      if (e.key !== "Tab") return;
      const items = focusableIn(dialog);
      if (items.length === 0) {
        e.preventDefault();
        dialog.focus();
        return;
      }
      const firstItem = items[0];
      const lastItem = items[items.length - 1];
      const active = document.activeElement;
      const inside = active instanceof Node && dialog.contains(active);
      if (e.shiftKey && (!inside || active === firstItem || active === dialog)) {
        e.preventDefault();
        lastItem.focus();
      } else if (!e.shiftKey && (!inside || active === lastItem)) {
        e.preventDefault();
        firstItem.focus();
      }
    };
    // A focus that leaves the dialog (a click on the page behind cannot happen, but a script may move it) comes back.
    const onFocusIn = (e: FocusEvent) => {
      if (!isTop(dialog)) return;
      if (e.target instanceof Node && !dialog.contains(e.target)) (focusableIn(dialog)[0] ?? dialog).focus();
    };
    // The element that held the focus disabled or removed: the browser drops the focus on the page behind without a
    // focus event, so the dialog takes it back, on its first control that Tab reaches, else on itself.
    const keepFocus = new MutationObserver(() => {
      if (!isTop(dialog)) return;
      const active = document.activeElement;
      const lost = !(active instanceof HTMLElement) || !dialog.contains(active) || active.matches(":disabled");
      if (lost) (focusableIn(dialog)[0] ?? dialog).focus();
    });
    keepFocus.observe(dialog, { subtree: true, childList: true, attributes: true, attributeFilter: ["disabled"] });
    document.addEventListener("keydown", onKey, true);
    document.addEventListener("focusin", onFocusIn);
    return () => {
      keepFocus.disconnect();
      document.removeEventListener("keydown", onKey, true);
      document.removeEventListener("focusin", onFocusIn);
      openDialogs.splice(openDialogs.indexOf(dialog), 1);
      if (before && before.isConnected) before.focus();
    };
  }, []);

  return (
    <div
      className={`modal-backdrop${backdropClassName ? ` ${backdropClassName}` : ""}`}
      onClick={(e) => {
        if (e.target === e.currentTarget && closeOnBackdrop && closable && onClose) onClose();
      }}
    >
      <div
        ref={box}
        className={`modal${className ? ` ${className}` : ""}`}
        role="dialog"
        aria-modal="true"
        aria-label={label}
        tabIndex={-1}
      >
        {children}
      </div>
    </div>
  );
}
