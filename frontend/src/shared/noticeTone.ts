// How a notice looks, decided in one place from what the back end answered, never from the words of the text: a
// reply with success is a success, a reply without success or a rejected call is an error. A notice the page gives
// before any call (a form it will not send) is a warning; work under way is info.
import type { ApiOutcome } from "../ipc/call";

export type NoticeTone = "success" | "error" | "warning" | "info";

/** The tone of the notice that reports `outcome`. */
export function toneOf(outcome: ApiOutcome<unknown>): NoticeTone {
  return outcome.kind === "ok" ? "success" : "error";
}

/** The classes of a notice box of `tone`. */
export const noticeClass = (tone: NoticeTone): string => `notice notice-${tone}`;

/** The role of a notice box: an error interrupts assistive technology, the others wait their turn. */
export const noticeRole = (tone: NoticeTone): "alert" | "status" => (tone === "error" ? "alert" : "status");
