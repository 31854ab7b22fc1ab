// The rules of the document-assistant page that need no screen: cleaning an error text, the time and citation
// labels, which picked or dropped files are imported, the viewer's kind of a file, the question record and when an
// ask falls back to the streamed one.
import type { RagCitation, RagQueryParams } from "../../ipc/commands.generated";
import { utcDateISO } from "../../shared/format";
import { errorText } from "../../shared/text";
import { T } from "./texts";

/** The supported extensions, in the order the picker's filter lists them. */
export const SUPPORTED_EXTENSIONS = ["txt", "md", "csv", "json", "xml", "pdf", "docx"] as const;

export type PrivacyMode = "private_mask" | "cloud" | "strict_local";
export type QueryMode = "quick_lookup" | "deep_research";

const PRIVACY_ORDER: PrivacyMode[] = ["private_mask", "cloud", "strict_local"];

/** The privacy mode after one click: private_mask → cloud → strict_local → private_mask. */
export const nextPrivacy = (mode: PrivacyMode): PrivacyMode =>
  PRIVACY_ORDER[(PRIVACY_ORDER.indexOf(mode) + 1) % PRIVACY_ORDER.length];

/**
 * The text shown for a failure: a leading "RAG API lỗi" goes, the backend's query path becomes "hỏi trợ lý", a
 * stream that broke off ("Lỗi đọc SSE") says so, the service named by its developers' words ("RAG backend", "BE")
 * becomes "máy chủ trợ lý thuế" and every other whole word "RAG" "Trợ lý thuế" (any letter case); the network
 * library's own words in brackets ("(Empty reply from server)"), which follow its Vietnamese account of the failure,
 * go. The path goes first: its "rag" is a whole word too, and once replaced the path could no longer be recognised.
 */
export function cleanErrorText(error: unknown): string {
  const raw = error instanceof Error ? error.message : typeof error === "string" ? error : errorText(error);
  const text = (raw || T.fallbackError)
    .replace(/^\s*RAG API lỗi\s*/iu, "")
    .replace(/\/api\/v1\/rag\/query/giu, "hỏi trợ lý")
    .replace(/Lỗi đọc SSE:\s*/gu, "Câu trả lời bị ngắt giữa chừng: ")
    .replace(/\bRAG\s+backend\b/giu, "máy chủ trợ lý thuế")
    .replace(/\bbackend\b|\bBE\b/gu, "máy chủ trợ lý thuế")
    .replace(/\bRAG\b/giu, "Trợ lý thuế")
    // Brackets of plain ASCII holding a word: the transport's English, never a Vietnamese explanation.
    .replace(/\s*\((?=[^()]*[A-Za-z])[\x20-\x27\x2A-\x7E]*\)/g, "")
    .trim();
  return text || T.fallbackError;
}

/** The first line and the rest of a multi-line text (the rest null when there is none). */
export function splitFirstLine(text: string): { first: string; rest: string | null } {
  const at = text.indexOf("\n");
  if (at < 0) return { first: text, rest: null };
  const rest = text.slice(at + 1);
  return { first: text.slice(0, at), rest: rest.trim() ? rest : null };
}

const TIME_FORMAT = new Intl.DateTimeFormat("vi-VN", {
  day: "2-digit",
  month: "2-digit",
  year: "numeric",
  hour: "2-digit",
  minute: "2-digit",
  hour12: false,
});

/** A stored time for the screen: "—" when empty, the text as it came when it cannot be read. */
export function formatTime(value: string | null | undefined): string {
  if (!value) return T.dash;
  const time = new Date(value);
  return Number.isNaN(time.getTime()) ? value : TIME_FORMAT.format(time);
}

/** A source's address when it is a web address (http or https); any other scheme gets no link. */
export function webAddress(url: string | null | undefined): string | null {
  const text = (url ?? "").trim();
  return /^https?:\/\//i.test(text) ? text : null;
}

/** Whether a citation points at a document of this computer ("local" in any letter case). */
export const isLocalCitation = (c: Pick<RagCitation, "source_type">): boolean =>
  (c.source_type ?? "").toLowerCase() === "local";

/** The label of a citation's button: "[id] kind · number-or-title-or-document · article · tr.page". */
export function citationLabel(c: RagCitation): string {
  const type = c.source_type ?? "";
  const kind = isLocalCitation(c) ? T.citationLocal : type === "official_legal" ? T.citationLegal : type || T.citationOther;
  let label = `[${c.id}] ${kind}`;
  const name = c.document_number || c.title || c.document_id;
  if (name) label += ` · ${name}`;
  if (c.article) label += ` · ${c.article}`;
  if (c.page !== null && c.page !== undefined) label += ` · tr.${c.page}`;
  return label;
}

/** The lower-case text after the last "." of a path ("" when there is none). */
export function extensionOf(path: string): string {
  const dot = path.lastIndexOf(".");
  return dot < 0 ? "" : path.slice(dot + 1).toLowerCase();
}

/** The last part of a path, after a slash or a backslash. */
export function fileNameOf(path: string): string {
  return path.split(/[\\/]/).pop() ?? path;
}

/**
 * The file name a viewed document is shown under: its title (the name the user gave the file) with the extension of
 * the stored copy when the title has none; the stored copy's own name (its id) only when there is no title.
 */
export function shownFileName(title: string, storedPath: string): string {
  const name = title.trim();
  if (!name) return fileNameOf(storedPath);
  const ext = extensionOf(storedPath);
  return !ext || extensionOf(name) === ext ? name : `${name}.${ext}`;
}

/** The paths an import run takes: trimmed, supported, and each file once whatever its letter case (first kept). */
export function importablePaths(paths: readonly string[]): string[] {
  const seen = new Set<string>();
  const out: string[] = [];
  for (const raw of paths) {
    const path = raw.trim();
    if (!path || !(SUPPORTED_EXTENSIONS as readonly string[]).includes(extensionOf(path))) continue;
    const key = path.toLowerCase();
    if (seen.has(key)) continue;
    seen.add(key);
    out.push(path);
  }
  return out;
}

/** The paths of one drop: trimmed, empty ones and repeats removed. */
export function droppedPaths(paths: readonly string[]): string[] {
  return [...new Set(paths.map((p) => p.trim()).filter(Boolean))];
}

/** How long the same drop is taken for a repeat of the one before. */
export const REPEAT_DROP_MS = 1500;

/** The key of a drop: its paths sorted, one a line, in lower case. */
export const dropKey = (paths: readonly string[]): string =>
  paths
    .map((p) => p.toLowerCase())
    .sort()
    .join("\n");

/** Whether a drop repeats the previous one: the same key within REPEAT_DROP_MS. */
export function isRepeatDrop(previous: { key: string; at: number } | null, key: string, now: number): boolean {
  return previous !== null && previous.key === key && now - previous.at < REPEAT_DROP_MS;
}

/** Whether a document can be exported as an invoice: its local path ends in ".pdf" or ".xml". */
export const isExportable = (path: string | null | undefined): boolean => /\.(pdf|xml)$/i.test(path ?? "");

export type ViewerKind = "pdf" | "word" | "text" | "unsupported";

const WORD_MIME = "application/vnd.openxmlformats-officedocument.wordprocessingml.document";
const TEXT_EXTENSIONS = ["txt", "md", "csv", "json", "xml"];

/** What the viewer shows a file as, from its extension and MIME type. */
export function viewerKind(path: string, mime: string | null | undefined): ViewerKind {
  const ext = extensionOf(path);
  const type = (mime ?? "").toLowerCase();
  if (ext === "pdf" || type === "application/pdf") return "pdf";
  if (ext === "docx" || type === WORD_MIME) return "word";
  if (TEXT_EXTENSIONS.includes(ext) || type === "application/xml" || type === "text/xml" || type.startsWith("text/")) {
    return "text";
  }
  return "unsupported";
}

/** The save dialog's proposal for a document's workbook: the title with unsafe runs as "_", else "tai-lieu". */
export function excelFileName(title: string): string {
  const name = title.replace(/[<>:"/\\|?*]+/g, "_").trim();
  return `${name || "tai-lieu"}.xlsx`;
}

export const ZOOM_START = 1.1;

/** The zoom one step (+1 or -1) on, by 0.1 between 0.6 and 2.2, rounded to one decimal. */
export function stepZoom(zoom: number, direction: 1 | -1): number {
  const next = Math.round((zoom + direction * 0.1) * 10) / 10;
  return Math.min(2.2, Math.max(0.6, next));
}

/** The title of a session created for a question: its first 48 characters, else the default title. */
export const sessionTitleFor = (question: string): string => question.slice(0, 48) || T.defaultSessionTitle;

/** The question record the three ask commands send. */
export function questionRecord(q: {
  question: string;
  mst: string;
  sessionId: string;
  attached: string[];
  privacy: PrivacyMode;
  mode: QueryMode;
  now?: Date;
}): RagQueryParams {
  return {
    question: q.question,
    mst: q.mst || null,
    session_id: q.sessionId,
    attached_doc_ids: q.attached,
    use_web_fallback: true,
    save_history: false,
    privacy_mode: q.privacy,
    use_public_legal_corpus: true,
    query_mode: q.mode,
    applicable_date: utcDateISO(q.now),
  };
}

/**
 * Whether a failed quick ask is retried as a streamed one: its error names an unknown command, "not found", or a
 * server that answered 404 or 405 (the back end's "mã 404 (…)", the status said in words).
 */
export const asksForStream = (error: string): boolean => /unknown command|not found|(^|\s)mã 40[45] \(/i.test(error);

/** The text of a status or progress event: `message` when it is a text, else `stage`, else `fallback`. */
export function progressText(payload: { message?: unknown; stage?: unknown }, fallback: string): string {
  if (typeof payload.message === "string" && payload.message) return payload.message;
  if (typeof payload.stage === "string" && payload.stage) return payload.stage;
  return fallback;
}
