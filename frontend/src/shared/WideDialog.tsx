// The large dialogs of the pages: the shared Dialog with a close button, the title and the line under it.
// While `busy` its work runs and nothing closes it.
import { X } from "lucide-react";
import type { ReactNode } from "react";

import { Dialog } from "./Dialog";

interface Props {
  title: string;
  subtitle: ReactNode;
  onClose: () => void;
  busy?: boolean;
  /** False for a dialog that only its close button (and Escape) closes. */
  closeOnBackdrop?: boolean;
  /** A class of its own beside "wide" (its size). */
  className?: string;
  children: ReactNode;
}

export function WideDialog({ title, subtitle, onClose, busy = false, closeOnBackdrop, className, children }: Props) {
  return (
    <Dialog
      label={title}
      onClose={onClose}
      closable={!busy}
      closeOnBackdrop={closeOnBackdrop}
      className={className ? `wide ${className}` : "wide"}
    >
      <button type="button" className="modal-close" title="Đóng" aria-label="Đóng" disabled={busy} onClick={onClose}>
        <X size={18} />
      </button>
      <h2>{title}</h2>
      <p className="modal-subtitle">{subtitle}</p>
      {children}
    </Dialog>
  );
}
