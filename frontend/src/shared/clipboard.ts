// Text put on the clipboard when it only arrives after a call to the back end. Web views let a page write to the
// clipboard only during the user's click; a write started after an awaited call has lost that click and is refused
// (WebKitGTK refuses it outright). So the write starts inside the click with the text still to come: a clipboard
// item over a promise, which the web view fills when the text arrives.

/** Whether the web view offers a clipboard the page may write to. */
export function clipboardAvailable(): boolean {
  const cb = typeof navigator === "undefined" ? undefined : navigator.clipboard;
  return !!cb && (typeof cb.write === "function" || typeof cb.writeText === "function");
}

/**
 * Starts writing the text `text` resolves with to the clipboard; call it synchronously in the click handler. A text
 * that resolves null (nothing to copy, say the call failed) leaves the clipboard as it was. Resolves true once the
 * text is on the clipboard, false when there is no clipboard, nothing to copy, or the web view refused; never rejects.
 */
export function copyWhenReady(text: Promise<string | null>): Promise<boolean> {
  if (!clipboardAvailable()) return Promise.resolve(false);
  const cb = navigator.clipboard;
  if (typeof ClipboardItem !== "undefined" && typeof cb.write === "function") {
    try {
      const blob = text.then((t) => {
        if (t === null) throw new Error("nothing to copy");
        return new Blob([t], { type: "text/plain" });
      });
      // The write's own failure is what the caller learns; the blob's is already part of it.
      blob.catch(() => undefined);
      return cb.write([new ClipboardItem({ "text/plain": blob })]).then(
        () => true,
        () => false,
      );
    } catch {
      // A web view whose clipboard items take no promise: the plain write below.
    }
  }
  if (typeof cb.writeText !== "function") return Promise.resolve(false);
  return text.then((t) => (t === null ? false : cb.writeText(t).then(() => true))).catch(() => false);
}
