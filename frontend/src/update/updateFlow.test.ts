import { describe, expect, it } from "vitest";

import { applyDownloadEvent, downloadPercent, releaseNotes, updateErrorText } from "./updateFlow";

describe("update flow", () => {
  it("drops co-author lines from the notes", () => {
    expect(releaseNotes("  Sửa lỗi A\n\nCo-authored-by: X <x@y>\n  co-AUTHORED-by: Y\nThêm B\n")).toBe("Sửa lỗi A\n\nThêm B");
    expect(releaseNotes(undefined)).toBe("");
  });

  it.each([
    ["a signature failure", "minisign: signature verification failed", "Không thể xác minh chữ ký bản cập nhật. Vui lòng thử lại hoặc liên hệ hỗ trợ."],
    ["a full disk", "write: No space left on device",
      "Không đủ dung lượng để tải hoặc cài đặt bản cập nhật. Vui lòng giải phóng dung lượng ổ đĩa rồi thử lại."],
    ["not enough disk space", new Error("Not enough disk space"),
      "Không đủ dung lượng để tải hoặc cài đặt bản cập nhật. Vui lòng giải phóng dung lượng ổ đĩa rồi thử lại."],
    ["a refusal of the service, in its own words", "Máy chủ cập nhật trả lời mã 503 (máy chủ đang quá tải hoặc bảo trì, hãy thử lại sau); không lấy được thông tin bản phát hành.",
      "Máy chủ cập nhật trả lời mã 503 (máy chủ đang quá tải hoặc bảo trì, hãy thử lại sau); không lấy được thông tin bản phát hành."],
    ["another text", "HTTP 500", "HTTP 500"],
    ["an empty failure", "", "Không thể kiểm tra cập nhật."],
  ])("explains %s", (_name, error, text) => {
    expect(updateErrorText(error)).toBe(text);
  });

  it("counts downloaded bytes from the channel messages", () => {
    let c: { received: number; total?: number } = { received: 0 };
    c = applyDownloadEvent(c, { event: "Started", data: { contentLength: 4000 } });
    c = applyDownloadEvent(c, { event: "Progress", data: { chunkLength: 1000 } });
    c = applyDownloadEvent(c, { event: "Progress", data: { chunkLength: 1030 } });
    c = applyDownloadEvent(c, { event: "Finished" });
    expect(c).toEqual({ received: 2030, total: 4000 });
    expect(downloadPercent(c.received, c.total)).toBe(51);
    expect(downloadPercent(5000, 4000)).toBe(100);
    const unknown = applyDownloadEvent({ received: 0 }, { event: "Started", data: {} });
    expect(downloadPercent(applyDownloadEvent(unknown, { event: "Progress", data: { chunkLength: 10 } }).received, unknown.total)).toBeUndefined();
  });
});
