// The document viewer: a modal over the whole window that shows a PDF page by page, a Word document, a text file,
// the Markdown the back end extracted from a document, or an e-invoice read from its XML file.
//
// Every read or conversion remembers which opening of the viewer asked for it, and its result is dropped when
// another document was opened (or the viewer closed) meanwhile. A PDF's object address and a Word rendering are
// released when the document changes or the viewer closes.
import { ChevronLeft, ChevronRight, FileSpreadsheet, FileText, Loader2, Receipt, X, ZoomIn, ZoomOut } from "lucide-react";
import { lazy, Suspense, useCallback, useEffect, useRef, useState } from "react";
import { createPortal } from "react-dom";
import Markdown from "react-markdown";
import remarkGfm from "remark-gfm";

import { callApi, callShell, failureText } from "../../ipc/call";
import type { ParsedInvoice } from "../../ipc/commands.generated";
import { Dialog } from "../../shared/Dialog";
import { errorText } from "../../shared/text";
import { extensionOf, shownFileName, stepZoom, viewerKind, ZOOM_START } from "./assistantRules";
import { InvoiceView } from "./InvoiceView";
import { T, V } from "./texts";
import type { ViewedDocument } from "./useDocuments";

const DocumentPdfView = lazy(() => import("../../shared/DocumentPdfView"));

interface Props {
  doc: ViewedDocument | null;
  onClose(): void;
  onExportExcel?(doc: ViewedDocument): void;
  exporting: boolean;
}

/** The bytes of a file through the shell's file-system service (an array of numbers on the wire). */
async function readBytes(path: string): Promise<Uint8Array> {
  const value = await callShell<unknown>("plugin:fs|read_file", { path });
  if (value instanceof ArrayBuffer) return new Uint8Array(value);
  if (Array.isArray(value)) return Uint8Array.from(value as number[]);
  throw new Error(V.pdfReadFailed);
}

const WORD_MIME = "application/vnd.openxmlformats-officedocument.wordprocessingml.document";

export function DocumentViewerDialog({ doc, onClose, onExportExcel, exporting }: Props) {
  if (!doc) return null;
  return createPortal(
    <Viewer key={`${doc.doc_id ?? ""}|${doc.local_path}|${doc.initial_page ?? ""}`} doc={doc} onClose={onClose} onExportExcel={onExportExcel} exporting={exporting} />,
    document.body,
  );
}

function Viewer({ doc, onClose, onExportExcel, exporting }: Props & { doc: ViewedDocument }) {
  const kind = viewerKind(doc.local_path, doc.mime_type);
  const isXml = extensionOf(doc.local_path) === "xml";
  const start = doc.initial_page && doc.initial_page > 0 ? doc.initial_page : 1;
  const [loading, setLoading] = useState(kind !== "unsupported");
  const [error, setError] = useState("");
  const [notice, setNotice] = useState("");
  const [page, setPage] = useState(start);
  const [count, setCount] = useState<number | null>(null);
  const [zoom, setZoom] = useState(ZOOM_START);
  const [pdfUrl, setPdfUrl] = useState<string | null>(null);
  const [text, setText] = useState<string | null>(null);
  const [markdown, setMarkdown] = useState<string | null>(null);
  const [showMarkdown, setShowMarkdown] = useState(false);
  const [invoice, setInvoice] = useState<ParsedInvoice | null>(null);
  const [showInvoice, setShowInvoice] = useState(false);
  const [converting, setConverting] = useState(false);
  const wordArea = useRef<HTMLDivElement>(null);
  // False once this opening is over: late results are dropped.
  const alive = useRef(true);

  useEffect(() => {
    alive.current = true;
    let objectUrl: string | null = null;
    const area = wordArea.current;
    const fail = (e: unknown) => {
      if (!alive.current) return;
      setError(errorText(e) || V.pdfReadFailed);
      setLoading(false);
    };
    if (kind === "pdf") {
      readBytes(doc.local_path)
        .then((bytes) => {
          if (!alive.current) return;
          objectUrl = URL.createObjectURL(new Blob([bytes as BlobPart], { type: "application/pdf" }));
          setPdfUrl(objectUrl);
        })
        .catch(fail);
    } else if (kind === "word") {
      readBytes(doc.local_path)
        .then(async (bytes) => {
          if (!alive.current) return;
          if (!area) throw new Error(V.noWordArea);
          const { renderAsync } = await import("docx-preview");
          if (!alive.current) return;
          await renderAsync(new Blob([bytes as BlobPart], { type: WORD_MIME }), area, undefined, {
            className: "rag-docx-preview",
            inWrapper: true,
            breakPages: true,
          });
          if (alive.current) setLoading(false);
        })
        .catch(fail);
    } else if (kind === "text") {
      callShell<unknown>("plugin:fs|read_text_file", { path: doc.local_path })
        .then((t) => {
          if (!alive.current) return;
          setText(typeof t === "string" ? t : "");
          setLoading(false);
        })
        .catch(fail);
    }
    return () => {
      alive.current = false;
      if (objectUrl) URL.revokeObjectURL(objectUrl);
      if (area) area.replaceChildren();
    };
  }, [doc.local_path, kind]);

  const onNumPages = useCallback(
    (n: number) => {
      setCount(n);
      setPage(Math.max(1, Math.min(start, n)));
      setLoading(false);
    },
    [start],
  );
  const onPdfError = useCallback((message: string) => {
    setError(message);
    setLoading(false);
  }, []);

  const toggleMarkdown = async () => {
    if (showMarkdown) return setShowMarkdown(false);
    setShowInvoice(false);
    if (markdown !== null) return setShowMarkdown(true);
    if (!doc.doc_id) return setError(V.noDocIdForMarkdown);
    setConverting(true);
    const r = await callApi("rag_extract_local_document_markdown", { docId: doc.doc_id }, V.markdownFailed);
    if (!alive.current) return;
    setConverting(false);
    if (r.kind === "ok") {
      setMarkdown(r.data ?? "");
      setShowMarkdown(true);
      setError("");
    } else setError(failureText(r, V.markdownFailed) || V.markdownFailed);
  };

  const toggleInvoice = async () => {
    if (showInvoice) return setShowInvoice(false);
    setShowMarkdown(false);
    if (invoice) return setShowInvoice(true);
    if (!doc.doc_id) return;
    setConverting(true);
    const r = await callApi("rag_parse_local_invoice_xml", { docId: doc.doc_id }, V.invoiceFailed);
    if (!alive.current) return;
    setConverting(false);
    const parsed = r.kind === "ok" ? r.data : null;
    if (parsed) {
      setInvoice(parsed);
      setShowInvoice(true);
      setError("");
    } else setError(failureText(r, V.invoiceFailed) || V.invoiceFailed);
  };

  const exportExcel = () => {
    if (!doc.doc_id) return setNotice(T.noDocToExport);
    setNotice("");
    onExportExcel?.(doc);
  };

  const original = !showMarkdown && !showInvoice;
  const toggleBusy = loading || converting;
  return (
    <Dialog label={doc.title} onClose={onClose} className="rag-viewer" backdropClassName="rag-viewer-backdrop">
      <header className="rag-viewer-head">
        <FileText size={20} aria-hidden="true" />
        <div className="rag-viewer-title">
          <h2>{doc.title}</h2>
          {/* The name the user knows the file by, never where the assistant keeps its copy. */}
          <span className="muted rag-path">{shownFileName(doc.title, doc.local_path)}</span>
        </div>
        <div className="toolbar">
          {isXml && doc.doc_id && (
            <button
              type="button"
              className="btn"
              title={showInvoice ? undefined : V.invoiceToggleTip}
              disabled={toggleBusy}
              onClick={() => void toggleInvoice()}
            >
              {converting ? <Loader2 size={16} className="spin" aria-hidden="true" /> : <Receipt size={16} aria-hidden="true" />}
              {showInvoice ? V.invoiceBack : V.invoiceToggle}
            </button>
          )}
          {doc.doc_id && kind !== "unsupported" && (
            <button
              type="button"
              className="btn"
              title={showMarkdown ? V.markdownBackTip : V.markdownToggleTip}
              disabled={toggleBusy}
              onClick={() => void toggleMarkdown()}
            >
              {converting ? <Loader2 size={16} className="spin" aria-hidden="true" /> : <FileText size={16} aria-hidden="true" />}
              {showMarkdown ? V.markdownBack : V.markdownToggle}
            </button>
          )}
          <button type="button" className="btn" title={V.exportExcelTip} disabled={exporting} onClick={exportExcel}>
            <FileSpreadsheet size={16} aria-hidden="true" />
            {exporting ? V.exporting : V.exportExcel}
          </button>
          {kind === "pdf" && original && count !== null && (
            <>
              <button
                type="button"
                className="icon-button small"
                title={V.prevPage}
                aria-label={V.prevPage}
                disabled={page <= 1}
                onClick={() => setPage((p) => Math.max(1, p - 1))}
              >
                <ChevronLeft size={16} />
              </button>
              <span className="rag-page-count">{V.pages(page, count)}</span>
              <button
                type="button"
                className="icon-button small"
                title={V.nextPage}
                aria-label={V.nextPage}
                disabled={page >= count}
                onClick={() => setPage((p) => Math.min(count, p + 1))}
              >
                <ChevronRight size={16} />
              </button>
              <button
                type="button"
                className="icon-button small"
                title={V.zoomOut}
                aria-label={V.zoomOut}
                onClick={() => setZoom((z) => stepZoom(z, -1))}
              >
                <ZoomOut size={16} />
              </button>
              <button
                type="button"
                className="icon-button small"
                title={V.zoomIn}
                aria-label={V.zoomIn}
                onClick={() => setZoom((z) => stepZoom(z, 1))}
              >
                <ZoomIn size={16} />
              </button>
            </>
          )}
          <button type="button" className="icon-button small" title={V.close} aria-label={V.close} onClick={onClose}>
            <X size={16} />
          </button>
        </div>
      </header>
      {notice && <div className="notice notice-warning">{notice}</div>}
      <div className="rag-viewer-body">
        {error && <div className="notice notice-warning" role="alert">{error}</div>}
        {loading && !error && <p className="muted">{V.opening}</p>}
        {kind === "unsupported" && <p className="muted">{V.unsupported}</p>}
        {showMarkdown && markdown !== null && (
          <div className="markdown rag-viewer-markdown">
            {/* Tables (an invoice's goods) are drawn as tables, not as the pipes of their source. */}
            <Markdown skipHtml remarkPlugins={[remarkGfm]}>
              {markdown}
            </Markdown>
          </div>
        )}
        {showInvoice && invoice && <InvoiceView invoice={invoice} />}
        <div hidden={!original}>
          {kind === "pdf" && pdfUrl && (
            <Suspense fallback={<p className="muted">{V.pdfLoading}</p>}>
              <DocumentPdfView fileUrl={pdfUrl} page={page} scale={zoom} onNumPages={onNumPages} onError={onPdfError} />
            </Suspense>
          )}
          {kind === "word" && <div ref={wordArea} className="rag-viewer-word" />}
          {kind === "text" && text !== null && <pre className="rag-viewer-text">{text}</pre>}
        </div>
      </div>
    </Dialog>
  );
}

