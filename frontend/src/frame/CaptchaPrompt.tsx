// The tax portal's captcha: a portal login that meets one sends "require-captcha" with the image and waits. This
// dialog shows the image, sends the typed text with submit_portal_captcha and closes on the answer; a newer captcha
// takes the place of the one shown (the older login has ended); closing the dialog gives the waiting login up.
import { KeyRound, X } from "lucide-react";
import { type FormEvent, useCallback, useEffect, useRef, useState } from "react";

import { callApi } from "../ipc/call";
import { EVENTS } from "../ipc/commands.generated";
import { listen } from "../ipc/index";

export const CAPTCHA_TEXTS = {
  title: "Nhập mã captcha cổng GDT",
  hint: "Cổng hóa đơn điện tử yêu cầu mã xác nhận để đăng nhập. Nhập các ký tự trong ảnh.",
  image: "Ảnh mã captcha",
  noImage: "Cổng GDT không gửi ảnh captcha.",
  label: "Mã captcha",
  send: "Gửi mã",
  sending: "Đang gửi...",
  cancel: "Hủy đăng nhập",
  close: "Đóng",
  failed: "Không gửi được mã captcha",
} as const;

// The first bytes of the common image formats, as they begin in base64.
const IMAGE_KINDS: [string, string][] = [
  ["iVBORw0KGgo", "image/png"],
  ["/9j/", "image/jpeg"],
  ["R0lGOD", "image/gif"],
  ["UklGR", "image/webp"],
  ["Qk", "image/bmp"],
  ["PHN2Zy", "image/svg+xml"],
  ["PD94bWw", "image/svg+xml"],
];

/** The image of a captcha as an address the page can show: a data address is kept, base64 is given its type. */
export function captchaImageSource(image: string): string {
  const text = image.trim();
  if (!text) return "";
  if (/^data:image\//i.test(text)) return text;
  const kind = IMAGE_KINDS.find(([start]) => text.startsWith(start))?.[1] ?? "image/png";
  return `data:${kind};base64,${text}`;
}

interface Prompt {
  image: string;
  seq: number; // which captcha of this run: a reply for an older one changes nothing
}

export function CaptchaPrompt() {
  const [prompt, setPrompt] = useState<Prompt | null>(null);
  const [text, setText] = useState("");
  const [sending, setSending] = useState(false);
  const [error, setError] = useState("");
  const current = useRef(0);
  const input = useRef<HTMLInputElement>(null);

  useEffect(() => {
    let stop: (() => void) | null = null;
    let live = true;
    void listen(EVENTS.requireCaptcha, (e) => {
      current.current += 1;
      setPrompt({ image: e.payload.image_base64, seq: current.current });
      setText("");
      setSending(false);
      setError("");
    }).then((unlisten) => (live ? (stop = unlisten) : unlisten()));
    return () => {
      live = false;
      stop?.();
    };
  }, []);

  useEffect(() => {
    if (prompt) input.current?.focus();
  }, [prompt]);

  const close = useCallback(
    (giveUp: boolean) => {
      if (giveUp && prompt && !error) void callApi("submit_portal_captcha", { answer: null });
      setPrompt(null);
    },
    [prompt, error],
  );

  useEffect(() => {
    if (!prompt) return;
    const onKey = (e: KeyboardEvent) => e.key === "Escape" && close(true);
    document.addEventListener("keydown", onKey);
    return () => document.removeEventListener("keydown", onKey);
  }, [prompt, close]);

  if (!prompt) return null;
  const answer = text.trim();

  const send = async (e: FormEvent) => {
    e.preventDefault();
    if (!answer || sending) return;
    const seq = prompt.seq;
    setSending(true);
    const outcome = await callApi("submit_portal_captcha", { answer }, CAPTCHA_TEXTS.failed);
    if (current.current !== seq) return;
    setSending(false);
    if (outcome.kind === "ok") setPrompt(null);
    else setError(outcome.error || CAPTCHA_TEXTS.failed);
  };

  const source = captchaImageSource(prompt.image);
  return (
    <div className="modal-backdrop">
      <form
        className="modal captcha-dialog"
        role="dialog"
        aria-modal="true"
        aria-label={CAPTCHA_TEXTS.title}
        onSubmit={(e) => void send(e)}
      >
        <button type="button" className="modal-close" aria-label={CAPTCHA_TEXTS.close} onClick={() => close(true)}>
          <X size={18} aria-hidden="true" />
        </button>
        <h2>
          <KeyRound size={20} aria-hidden="true" /> {CAPTCHA_TEXTS.title}
        </h2>
        <p className="modal-subtitle">{CAPTCHA_TEXTS.hint}</p>
        {source ? (
          <img className="captcha-image" src={source} alt={CAPTCHA_TEXTS.image} />
        ) : (
          <p className="modal-subtitle">{CAPTCHA_TEXTS.noImage}</p>
        )}
        <label className="captcha-field">
          {CAPTCHA_TEXTS.label}
          <input
            ref={input}
            value={text}
            onChange={(e) => setText(e.target.value)}
            autoComplete="off"
            spellCheck={false}
            disabled={sending || !!error}
          />
        </label>
        {error && (
          <p className="modal-error" role="alert">
            {error}
          </p>
        )}
        <div className="modal-actions">
          <button type="button" className="btn" onClick={() => close(true)}>
            {error ? CAPTCHA_TEXTS.close : CAPTCHA_TEXTS.cancel}
          </button>
          {!error && (
            <button type="submit" className="btn btn-primary" disabled={!answer || sending}>
              {sending ? CAPTCHA_TEXTS.sending : CAPTCHA_TEXTS.send}
            </button>
          )}
        </div>
      </form>
    </div>
  );
}
