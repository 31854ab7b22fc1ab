// What the assistant page reads from free JSON, each read once here into the record the page works with: the
// backend's own answer object of a stream's "done" event, and a parsed e-invoice (read with a default for every part
// a reply leaves out).
import type { RagAnswer, RagChatMessage, RagCitation, RagSource } from "../../ipc/commands.generated";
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
