// What the assistant page reads from free JSON, read once here into the record the page works with: the backend's
// own answer object of a stream's "done" event.
import type { RagAnswer, RagChatMessage, RagCitation, RagSource } from "../../ipc/commands.generated";
import { num, obj, optNum, optText, str, texts } from "../../shared/text";

const optBool = (v: unknown): boolean | null => (typeof v === "boolean" ? v : null);

export function readSource(v: unknown): RagSource {
  const o = obj(v);
  return { title: str(o.title), article: optText(o.article), url: optText(o.url), quote: str(o.quote), score: num(o.score) };
}

export function readCitation(v: unknown): RagCitation {
  const o = obj(v);
  return {
    id: num(o.id),
    source_type: str(o.source_type),
    document_id: optText(o.document_id),
    chunk_id: optText(o.chunk_id),
    page: optNum(o.page),
    quote: optText(o.quote),
    title: optText(o.title),
    document_number: optText(o.document_number),
    article: optText(o.article),
    source_url: optText(o.source_url),
    download_url: optText(o.download_url),
    effective_status: optText(o.effective_status),
  };
}

/**
 * The fields a stream's "done" event carried, read from the backend's own answer object as it came (a list it left
 * out stays out, so the pending answer keeps what it streamed); null when the event carried no object.
 */
export function readStreamedAnswer(v: unknown): Partial<RagAnswer> | null {
  if (v === null || typeof v !== "object" || Array.isArray(v)) return null;
  const o = obj(v);
  return {
    answer: optText(o.answer) ?? undefined,
    sources: Array.isArray(o.sources) ? o.sources.map(readSource) : undefined,
    citations: Array.isArray(o.citations) ? o.citations.map(readCitation) : undefined,
    confidence: optNum(o.confidence) ?? undefined,
    intent: optText(o.intent) ?? undefined,
    reasoning_summary: optText(o.reasoning_summary),
    attached_doc_ids_used: Array.isArray(o.attached_doc_ids_used) ? texts(o.attached_doc_ids_used) : null,
    used_web_fallback: o.used_web_fallback === true,
    guard_passed: optBool(o.guard_passed),
    as_of_date: optText(o.as_of_date),
  };
}

/** The assistant message `m` filled from an answer: text and lists kept when the answer has none. */
export function fillFromAnswer(m: RagChatMessage, a: Partial<RagAnswer>): RagChatMessage {
  return {
    ...m,
    content: a.answer || m.content,
    sources: a.sources ?? m.sources,
    citations: a.citations ?? m.citations,
    confidence: a.confidence ?? null,
    intent: a.intent ?? null,
    reasoning_summary: a.reasoning_summary ?? null,
    attached_doc_ids: a.attached_doc_ids_used ?? m.attached_doc_ids,
    used_web_fallback: a.used_web_fallback === true,
    guard_passed: a.guard_passed ?? null,
    as_of_date: a.as_of_date ?? null,
  };
}
