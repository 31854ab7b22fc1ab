import { describe, expect, it } from "vitest";

import type { ApiOutcome } from "../ipc/call";
import { readApiReply, readRejection } from "../ipc/call";
import { toneOf } from "./Notice";

describe("a notice's tone", () => {
  // The same words under every outcome: only what the back end answered decides the tone.
  const words = "✅ Lỗi thành công";
  it.each<[string, ApiOutcome<unknown>, string]>([
    ["a success", { kind: "ok", data: null, message: words }, "success"],
    ["a reply without success", { kind: "failed", error: words, data: null, message: null }, "error"],
    ["a rejection of no finer kind", readRejection(words, null), "error"],
    ["a rejection of a command this build lacks", readRejection(words, "not_in_this_build"), "error"],
    ["refused input", readRejection(words, "invalid_input"), "error"],
    ["a closed period", readRejection(words, "locked"), "error"],
    ["stopped work", readRejection(words, "cancelled"), "info"],
    ["stopped work answered in the envelope", readApiReply({ success: false, error: words }, "", "cancelled"), "info"],
    ["a closed period answered in the envelope", readApiReply({ success: false, error: words }, "", "locked"), "error"],
  ])("%s", (_name, outcome, tone) => {
    expect(toneOf(outcome)).toBe(tone);
  });
});
