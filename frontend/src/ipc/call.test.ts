import { describe, expect, it } from "vitest";

import { ERROR_KINDS, readApiReply, readRejection } from "./call";

describe("reading replies", () => {
  it.each([
    ["success with data", { success: true, data: [1], error: null, message: "m" }, { kind: "ok", data: [1], message: "m" }],
    ["success without data", { success: true, data: null }, { kind: "ok", data: null, message: null }],
    ["a failure with its text", { success: false, data: null, error: "Sai MST", message: null },
      { kind: "failed", error: "Sai MST", data: null, message: null }],
    ["a failure without text takes the fallback", { success: false, error: "" },
      { kind: "failed", error: "Dự phòng", data: null, message: null }],
    ["a reply that is no envelope", "oops", { kind: "failed", error: "Dự phòng", data: null, message: null }],
  ])("%s", (_name, reply, outcome) => {
    expect(readApiReply(reply, "Dự phòng")).toEqual(outcome);
  });

  it.each([
    ["a kind the back end names", "locked", "locked"],
    ["no code", null, undefined],
    ["a code this front end does not know", "later_kind", undefined],
  ])("reads the kind of a failure inside the envelope from the code beside it: %s", (_name, code, kind) => {
    const failed = readApiReply({ success: false, data: null, error: "Kỳ đã khóa sổ", message: null }, "", code);
    expect(failed).toMatchObject({ kind: "failed", error: "Kỳ đã khóa sổ" });
    expect(failed.kind === "failed" ? failed.errorKind : "not failed").toBe(kind);
    expect(readApiReply({ success: true, data: 1 }, "", "locked")).toEqual({ kind: "ok", data: 1, message: null });
  });

  it("holds every kind of the back end, generated with the command map", () => {
    expect(ERROR_KINDS).toContain("invalid_input");
    expect(ERROR_KINDS).toContain("cancelled");
    expect(new Set(ERROR_KINDS).size).toBe(ERROR_KINDS.length);
  });

  it("marks what is not in this build by the code beside the rejection, never by its words", () => {
    expect(readRejection("Lệnh kiem_tra_ket_noi chưa có trong phiên bản này của Sokara.", "not_in_this_build")).toEqual({
      kind: "rejected",
      error: "Lệnh kiem_tra_ket_noi chưa có trong phiên bản này của Sokara.",
      unavailable: true,
    });
    expect(readRejection("Command inner_size not found", "not_in_this_build").unavailable).toBe(true);
    // The same words without the code are an ordinary failure.
    expect(readRejection("Lệnh x chưa có trong phiên bản này của Sokara.", null).unavailable).toBe(false);
    expect(readRejection("Command plugin:updater|check not allowed by ACL", null).unavailable).toBe(false);
    expect(readRejection("", null, "Dự phòng")).toEqual({ kind: "rejected", error: "Dự phòng", unavailable: false });
  });

  it.each([
    ["a kind the back end names", "not_found", "not_found"],
    ["a closed period", "locked", "locked"],
    ["no code", null, undefined],
    ["not in this build is no kind", "not_in_this_build", undefined],
    ["an argument the dispatcher refused is a value the caller gave", "invalid_args", "invalid_input"],
    ["a code this front end does not know", "later_kind", undefined],
  ])("reads the kind of a rejection from its code: %s", (_name, code, kind) => {
    const rejection = readRejection("Không tìm thấy hóa đơn", code);
    expect(rejection.errorKind).toBe(kind);
    expect(rejection.error).toBe("Không tìm thấy hóa đơn");
  });
});
