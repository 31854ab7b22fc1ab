// The replies of the assistant commands that answer free JSON (relayed from the service backend or built as
// objects), each read once here into the record the page works with.
import type { RagChatMessage, RagCitation, RagSource } from "../../ipc/commands.generated";
import { list, num, obj, optNum, optText, str, texts } from "../../shared/text";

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

/** The answer of the three ask commands (and of a stream's "done" event); absent lists stay absent (null). */
export interface RagAnswer {
  answer: string | null;
  sources: RagSource[] | null;
  citations: RagCitation[] | null;
  confidence: number | null;
  intent: string | null;
  reasoning_summary: string | null;
  attached_doc_ids_used: string[] | null;
  used_web_fallback: boolean;
  guard_passed: boolean | null;
  as_of_date: string | null;
  warnings: string[];
  session_id: string | null;
}

export function readAnswer(v: unknown): RagAnswer | null {
  if (v === null || typeof v !== "object" || Array.isArray(v)) return null;
  const o = obj(v);
  return {
    answer: optText(o.answer),
    sources: Array.isArray(o.sources) ? o.sources.map(readSource) : null,
    citations: Array.isArray(o.citations) ? o.citations.map(readCitation) : null,
    confidence: optNum(o.confidence),
    intent: optText(o.intent),
    reasoning_summary: optText(o.reasoning_summary),
    attached_doc_ids_used: Array.isArray(o.attached_doc_ids_used) ? texts(o.attached_doc_ids_used) : null,
    used_web_fallback: o.used_web_fallback === true,
    guard_passed: optBool(o.guard_passed),
    as_of_date: optText(o.as_of_date),
    warnings: texts(o.warnings),
    session_id: optText(o.session_id) || null,
  };
}

/** The assistant message `m` filled from an answer: text and lists kept when the answer has none. */
export function fillFromAnswer(m: RagChatMessage, a: RagAnswer): RagChatMessage {
  return {
    ...m,
    content: a.answer || m.content,
    sources: a.sources ?? m.sources,
    citations: a.citations ?? m.citations,
    confidence: a.confidence,
    intent: a.intent,
    reasoning_summary: a.reasoning_summary,
    attached_doc_ids: a.attached_doc_ids_used ?? m.attached_doc_ids,
    used_web_fallback: a.used_web_fallback,
    guard_passed: a.guard_passed,
    as_of_date: a.as_of_date,
  };
}

export interface RagLocalDocument {
  doc_id: string;
  title: string;
  local_path: string;
  mime_type: string;
  storage_scope: string;
  status: string;
}

export function readLocalDocuments(v: unknown): { items: RagLocalDocument[]; note: string } {
  const o = obj(v);
  const items = list(o.items).map((d) => {
    const x = obj(d);
    return {
      doc_id: str(x.doc_id),
      title: str(x.title),
      local_path: str(x.local_path),
      mime_type: str(x.mime_type),
      storage_scope: str(x.storage_scope),
      status: str(x.status),
    };
  });
  return { items: items.filter((d) => d.doc_id), note: str(o.note) };
}

export interface IndexedEntry {
  doc_id: string;
  title: string;
  status: string;
}

export function readIndexed(v: unknown): IndexedEntry[] {
  const items = Array.isArray(v) ? v : list(obj(v).items);
  return items.map((d) => {
    const x = obj(d);
    return { doc_id: str(x.doc_id) || str(x.id), title: str(x.title), status: str(x.status) };
  });
}

export function readHealth(v: unknown): { status: string; redisOk: boolean | null; documents: number } {
  const o = obj(v);
  return { status: str(o.status), redisOk: optBool(o.redis_ok), documents: num(o.documents) };
}

export interface OcrProvider {
  id: string;
  name: string;
  configured: boolean;
}

export function readProviders(v: unknown): { providers: OcrProvider[]; defaultProvider: string } {
  const o = obj(v);
  const providers = list(o.providers)
    .map((p) => {
      const x = obj(p);
      return { id: str(x.id), name: str(x.name) || str(x.id), configured: x.configured === true };
    })
    .filter((p) => p.id);
  return { providers, defaultProvider: str(o.default_provider) };
}

export interface ImportResult {
  docId: string;
  warning: string;
  source: string;
  indexed: boolean;
  chunkCount: number;
}

export function readImport(v: unknown): ImportResult {
  const o = obj(v);
  const meta = obj(o.extract_meta);
  return {
    docId: str(o.doc_id),
    warning: str(meta.warning),
    source: str(meta.source),
    indexed: meta.indexed === true,
    chunkCount: num(meta.chunk_count),
  };
}

export function readReindex(v: unknown): { indexed: boolean; chunkCount: number; parser: string; usedOcr: boolean } {
  const o = obj(v);
  return { indexed: o.indexed === true, chunkCount: num(o.chunk_count), parser: str(o.parser), usedOcr: o.used_ocr === true };
}

/** The `warnings` of a reply's data, one a line. */
export const readWarnings = (v: unknown): string[] => texts(obj(v).warnings);

/** A reply's data when it is a text (a path, a Markdown document); "" otherwise. */
export const readText = (v: unknown): string => str(v);

// The parsed e-invoice of the viewer's invoice view.
export interface InvoiceParty {
  name: string;
  tax_code: string;
  address: string;
}
export interface InvoiceItem {
  line_no: string;
  code: string;
  name: string;
  unit: string;
  quantity: string;
  unit_price: string;
  amount: string;
  tax_rate: string;
}
export interface InvoiceSignature {
  role: string;
  subject: string;
  signing_time: string;
  mathematical_status: string;
  trust_status: string;
  warnings: string[];
}
export interface ParsedInvoice {
  invoice_type: string;
  template_code: string;
  serial: string;
  invoice_no: string;
  issue_date: string;
  tax_authority_code: string;
  seller: InvoiceParty;
  buyer: InvoiceParty;
  items: InvoiceItem[];
  subtotal: string;
  tax_total: string;
  grand_total: string;
  currency: string;
  amount_in_words: string;
  validation: { structurally_valid: boolean; business_valid: boolean; errors: string[]; warnings: string[] };
  signatures: InvoiceSignature[];
}

/** A value written as text or as a number, as text. */
const shown = (v: unknown): string => (typeof v === "number" && Number.isFinite(v) ? String(v) : str(v));

const party = (v: unknown): InvoiceParty => {
  const o = obj(v);
  return { name: shown(o.name), tax_code: shown(o.tax_code), address: shown(o.address) };
};

export function readParsedInvoice(v: unknown): ParsedInvoice | null {
  if (v === null || typeof v !== "object" || Array.isArray(v)) return null;
  const o = obj(v);
  const val = obj(o.validation);
  return {
    invoice_type: shown(o.invoice_type),
    template_code: shown(o.template_code),
    serial: shown(o.serial),
    invoice_no: shown(o.invoice_no),
    issue_date: shown(o.issue_date),
    tax_authority_code: shown(o.tax_authority_code),
    seller: party(o.seller),
    buyer: party(o.buyer),
    items: list(o.items).map((i) => {
      const x = obj(i);
      return {
        line_no: shown(x.line_no),
        code: shown(x.code),
        name: shown(x.name),
        unit: shown(x.unit),
        quantity: shown(x.quantity),
        unit_price: shown(x.unit_price),
        amount: shown(x.amount),
        tax_rate: shown(x.tax_rate),
      };
    }),
    subtotal: shown(o.subtotal),
    tax_total: shown(o.tax_total),
    grand_total: shown(o.grand_total),
    currency: shown(o.currency),
    amount_in_words: shown(o.amount_in_words),
    validation: {
      structurally_valid: val.structurally_valid === true,
      business_valid: val.business_valid === true,
      errors: texts(val.errors),
      warnings: texts(val.warnings),
    },
    signatures: list(o.signatures).map((s) => {
      const x = obj(s);
      return {
        role: str(x.role),
        subject: str(x.subject),
        signing_time: str(x.signing_time),
        mathematical_status: str(x.mathematical_status),
        trust_status: str(x.trust_status),
        warnings: texts(x.warnings),
      };
    }),
  };
}

/** One "rag-stream" event as the page reads it. */
export interface StreamEvent {
  event: string;
  streamId: string | null;
  message: unknown;
  stage: unknown;
  delta: string | null;
  data: unknown;
}

export function readStreamEvent(v: unknown): StreamEvent {
  const o = obj(v);
  return {
    event: str(o.event),
    streamId: optText(o.stream_id),
    message: o.message,
    stage: o.stage,
    delta: typeof o.delta === "string" ? o.delta : null,
    data: o.data ?? null,
  };
}
