// The Zalo support menu of the top bar: the bot's QR code and its invitation link.
import { MessageCircle, X } from "lucide-react";
import { useCallback, useRef, useState } from "react";

import { ZALO_BOT_INVITE_URL } from "../buildSettings";
import { useClickOutside } from "../shared/useClickOutside";

export function ZaloSupportMenu() {
  const [open, setOpen] = useState(false);
  const [copied, setCopied] = useState(false);
  const box = useRef<HTMLDivElement>(null);

  const close = useCallback(() => setOpen(false), []);
  useClickOutside(box, open, close, { event: "pointerdown", escape: true });

  const copy = async () => {
    try {
      await navigator.clipboard.writeText(ZALO_BOT_INVITE_URL);
      setCopied(true);
      setTimeout(() => setCopied(false), 2000);
    } catch (e) {
      console.warn("[ZaloProBot] copy failed", e);
      window.prompt("Sao chép link Zalo bot:", ZALO_BOT_INVITE_URL);
    }
  };

  return (
    <div className="topbar-menu" ref={box}>
      <button
        type="button"
        className="icon-button"
        title="Hỗ trợ Zalo Pro"
        aria-label="Mở hỗ trợ Zalo Pro"
        onClick={() => setOpen((o) => !o)}
      >
        <MessageCircle size={18} aria-hidden="true" />
      </button>
      {open && (
        <div className="dropdown zalo-menu" role="dialog" aria-label="Hỗ trợ Zalo Pro">
          <div className="dropdown-header">
            <span className="pro-badge"> Pro</span>
            <strong>Hỗ trợ Zalo Pro</strong>
            <button type="button" className="icon-button small" aria-label="Đóng hỗ trợ Zalo Pro" onClick={() => setOpen(false)}>
              <X size={14} aria-hidden="true" />
            </button>
          </div>
          <p>Quét QR để quan tâm OA, hoặc copy link để mở trên thiết bị có Zalo.</p>
          <img src="/zalo/bot-sokara-qr.png" width={176} height={176} alt="QR Zalo Bot Sokara" />
          <button type="button" className="btn btn-primary" onClick={() => void copy()}>
            {copied ? "Đã copy link" : "Copy link Zalo"}
          </button>
        </div>
      )}
    </div>
  );
}
