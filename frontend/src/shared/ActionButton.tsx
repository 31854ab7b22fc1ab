// A button whose action writes (a save, a delete, a posting, an export): while its call runs the button is disabled
// and says it is working, and a press that comes meanwhile does nothing, so one click makes one write. `useAction`
// gives the same guard to a control of another shape.
import { Loader2 } from "lucide-react";
import { type ReactNode, useCallback, useEffect, useRef, useState } from "react";

/** Runs `action` once at a time: `running` while it runs; `run` does nothing while a run is going. */
export function useAction(action: () => Promise<unknown> | unknown) {
  const [running, setRunning] = useState(false);
  const going = useRef(false);
  const alive = useRef(true);
  const latest = useRef(action);
  latest.current = action;
  useEffect(() => {
    alive.current = true;
    return () => {
      alive.current = false;
    };
  }, []);
  const run = useCallback(async () => {
    if (going.current) return;
    going.current = true;
    setRunning(true);
    try {
      await latest.current();
    } finally {
      going.current = false;
      if (alive.current) setRunning(false);
    }
  }, []);
  return { running, run };
}

interface Props {
  /** The write; the button works until the promise it returns settles. */
  onAction: () => Promise<unknown> | unknown;
  /** What the button says while it works ("Đang ghi sổ..."). */
  working: string;
  children: ReactNode;
  className?: string;
  disabled?: boolean;
  title?: string;
  /** For a button that shows only an icon: its name; while it works only a spinner shows, `working` as its title. */
  ariaLabel?: string;
}

export function ActionButton({ onAction, working, children, className = "btn", disabled, title, ariaLabel }: Props) {
  const { running, run } = useAction(onAction);
  const iconOnly = ariaLabel !== undefined;
  return (
    <button
      type="button"
      className={className}
      disabled={disabled || running}
      aria-busy={running || undefined}
      aria-label={ariaLabel}
      title={running && iconOnly ? working : title}
      onClick={() => void run()}
    >
      {running ? (
        <>
          <Loader2 size={iconOnly ? 14 : 16} className="spin" aria-hidden="true" />
          {!iconOnly && ` ${working}`}
        </>
      ) : (
        children
      )}
    </button>
  );
}

/** The working labels the pages share. */
export const WORKING = {
  saving: "Đang lưu...",
  deleting: "Đang xóa...",
  posting: "Đang ghi sổ...",
  generating: "Đang sinh chứng từ...",
  exporting: "Đang xuất...",
  sending: "Đang gửi...",
  running: "Đang xử lý...",
  locking: "Đang khóa kỳ...",
  unlocking: "Đang mở kỳ...",
  closing: "Đang kết chuyển...",
  matching: "Đang đối soát...",
} as const;
