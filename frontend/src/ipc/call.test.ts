import { describe, expect, it } from "vitest";

import { isUnavailable, readApiReply, readRejection } from "./call";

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

  it("marks commands and shell services that are not in this build", () => {
    expect(readRejection("Lệnh kiem_tra_ket_noi chưa có trong phiên bản này của Sokara.")).toMatchObject({
      kind: "rejected",
      unavailable: true,
    });
    expect(isUnavailable("Command plugin:updater|check not allowed by ACL")).toBe(true);
    expect(isUnavailable("Command plugin:app|version not found")).toBe(true);
    expect(isUnavailable("invalid args `mst` for command `xoa_cau_hinh`: missing field")).toBe(false);
    expect(readRejection(new Error(""), "Dự phòng")).toEqual({ kind: "rejected", error: "Dự phòng", unavailable: false });
  });
});
