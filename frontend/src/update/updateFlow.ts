// The update flow's plain rules: the states, the release notes shown, the texts of failures and the download
// progress.
import { errorText } from "../shared/text";

export type UpdateState =
  | { status: "idle" }
  | { status: "checking" }
  | { status: "available"; version: string; currentVersion: string; notes: string }
  | { status: "upToDate" }
  | {
      status: "downloading";
      version: string;
      notes: string;
      progress?: number;
      downloadedBytes: number;
      totalBytes?: number;
    }
  | { status: "installing"; version: string; notes: string; progress: 100 }
  | { status: "error"; error: string; version?: string; notes?: string };

export const TEXT_SESSION_LOST = "Phiên cập nhật không còn hiệu lực. Vui lòng kiểm tra lại.";

/** The release notes: the body without "Co-authored-by:" lines (any letter case), trimmed. */
export function releaseNotes(body: unknown): string {
  if (typeof body !== "string") return "";
  return body
    .split(/\r?\n/)
    .filter((line) => !/^co-authored-by:/i.test(line.trim()))
    .join("\n")
    .trim();
}

const NO_SPACE = /no space left|not enough (disk )?space|insufficient (disk )?space|disk (is )?full/i;

/** The text shown for a failure of the check, download or install. */
export function updateErrorText(error: unknown): string {
  const text = errorText(error);
  if (text.includes("signature verification failed")) {
    return "Không thể xác minh chữ ký bản cập nhật. Vui lòng thử lại hoặc liên hệ hỗ trợ.";
  }
  if (NO_SPACE.test(text)) {
    return "Không đủ dung lượng để tải hoặc cài đặt bản cập nhật. Vui lòng giải phóng dung lượng ổ đĩa rồi thử lại.";
  }
  return text || "Không thể kiểm tra cập nhật.";
}

/** Received ÷ total × 100, rounded and capped at 100; none while the total is unknown. */
export function downloadPercent(received: number, total: number | undefined): number | undefined {
  if (!total || total <= 0) return undefined;
  return Math.min(100, Math.round((received / total) * 100));
}

/** One message of the download channel applied to the received and total byte counts. */
export function applyDownloadEvent(
  counts: { received: number; total?: number },
  message: unknown,
): { received: number; total?: number } {
  const m = message && typeof message === "object" ? (message as { event?: unknown; data?: Record<string, unknown> }) : {};
  if (m.event === "Started") {
    const total = m.data?.contentLength;
    return { ...counts, total: typeof total === "number" && total > 0 ? total : undefined };
  }
  if (m.event === "Progress") {
    const chunk = m.data?.chunkLength;
    return { ...counts, received: counts.received + (typeof chunk === "number" && chunk > 0 ? chunk : 0) };
  }
  return counts;
}
