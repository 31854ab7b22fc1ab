// The documents tab: the local documents (import by click or drop, view, re-index, ask with, delete, tick for the
// invoice export) and the knowledge the backend has indexed.
import { Eye, FileSpreadsheet, MessageCircleQuestion, RefreshCcw, Trash2, Upload } from "lucide-react";

import { isExportable } from "./assistantRules";
import type { RagLocalDocument } from "../../ipc/commands.generated";
import { T } from "./texts";
import type { Documents, ViewedDocument } from "./useDocuments";
import type { PageCore } from "./usePageCore";

interface Props {
  core: PageCore;
  docs: Documents;
  online: boolean;
  onView(doc: ViewedDocument): void;
}

/** A document's state in words, green when it is in use; the service's own code only as the tooltip. */
const StatusBadge = ({ status }: { status: string }) => (
  <span className={`badge ${status === "active" ? "tone-green" : "tone-amber"}`} title={T.statuses[status] ? undefined : status}>
    {T.statuses[status] ?? T.statusOther}
  </span>
);

export function DocumentsTab({ core, docs, online, onView }: Props) {
  const { busy } = core;
  const exportable = docs.localDocs.filter((d) => isExportable(d.local_path));
  const allTicked = exportable.length > 0 && exportable.every((d) => docs.ticked.includes(d.doc_id));
  const tick = (id: string, on: boolean) =>
    docs.setTicked((t) => (on ? (t.includes(id) ? t : [...t, id]) : t.filter((x) => x !== id)));
  const ready = docs.model?.ready_on_disk === true;
  const view = (d: RagLocalDocument) => {
    if (!d.local_path) return core.setWarning(T.noPath);
    onView({ doc_id: d.doc_id, title: d.title || d.doc_id, local_path: d.local_path, mime_type: d.mime_type ?? undefined });
  };

  return (
    <div className="rag-documents">
      <section className="card">
        <div className="card-header rag-docs-head">
          <h2>{T.localDocsTitle}</h2>
          <div className="toolbar">
            {docs.providers.length > 0 && (
              <select
                title={T.ocrProviderTip}
                aria-label={T.ocrProviderTip}
                value={docs.provider}
                disabled={busy}
                onChange={(e) => docs.chooseProvider(e.target.value)}
              >
                {docs.providers.map((p) => (
                  <option key={p.id} value={p.id} disabled={!p.configured}>
                    {T.ocrOption(p.name || p.id)}
                    {p.configured ? "" : T.ocrNotConfigured}
                  </option>
                ))}
              </select>
            )}
            <button
              type="button"
              className="btn btn-primary"
              disabled={docs.ticked.length === 0 || docs.exporting || busy}
              onClick={() => void docs.exportTicked()}
            >
              <FileSpreadsheet size={16} aria-hidden="true" />
              {docs.exporting ? T.exporting : T.exportInvoices(docs.ticked.length)}
            </button>
          </div>
        </div>
        {docs.docsNote && <p className="muted rag-note">{docs.docsNote}</p>}
        {docs.healthNote && <p className="muted rag-note">{docs.healthNote}</p>}
        {docs.ocrNote && <p className="muted rag-note">{docs.ocrNote}</p>}
        <p className="muted rag-note">
          {ready ? (
            T.modelNoteReady
          ) : (
            <>
              {T.modelNoteMissing}{" "}
              {online ? (
                <button
                  type="button"
                  className="link-button"
                  disabled={docs.downloading || busy}
                  onClick={() => void docs.downloadModel()}
                >
                  {docs.downloading ? T.modelNoteLinkBusy : T.modelNoteLink}
                </button>
              ) : (
                T.modelNoteOffline
              )}
            </>
          )}
        </p>

        <button
          type="button"
          className={`rag-drop-zone${docs.dragOver ? " over" : ""}`}
          disabled={busy}
          onClick={() => void docs.pickAndImport(false)}
          onDragEnter={(e) => {
            e.preventDefault();
            if (!busy) docs.setDragOver(true);
          }}
          onDragOver={(e) => {
            e.preventDefault();
            if (!busy) docs.setDragOver(true);
          }}
          onDragLeave={(e) => {
            e.preventDefault();
            if (e.currentTarget === e.target) docs.setDragOver(false);
          }}
          onDrop={(e) => {
            e.preventDefault();
            docs.setDragOver(false);
          }}
        >
          <Upload size={24} aria-hidden="true" />
          <strong>{docs.dragOver ? T.dropActive : T.dropHere}</strong>
          <span>
            {T.dropOr}
            <u>{T.dropPick}</u>
          </span>
          <span className="muted">{T.dropHint}</span>
        </button>

        {docs.localDocs.length === 0 ? (
          <p className="muted">{T.noDocuments}</p>
        ) : (
          <div className="rag-table-wrap">
            <table className="table">
              <thead>
                <tr>
                  <th>
                    <input
                      type="checkbox"
                      aria-label={T.selectAllPdf}
                      checked={allTicked}
                      disabled={exportable.length === 0 || docs.exporting}
                      onChange={(e) => docs.setTicked(() => (e.target.checked ? exportable.map((d) => d.doc_id) : []))}
                    />
                  </th>
                  {T.docHeaders.map((h, i) => (
                    <th key={i}>{h}</th>
                  ))}
                </tr>
              </thead>
              <tbody>
                {docs.localDocs.map((d) => {
                  const on = docs.ticked.includes(d.doc_id);
                  return (
                    <tr key={d.doc_id} className={on ? "rag-ticked" : undefined}>
                      <td>
                        {isExportable(d.local_path) && (
                          <input
                            type="checkbox"
                            aria-label={T.selectDoc(d.title || d.doc_id)}
                            checked={on}
                            disabled={docs.exporting}
                            onChange={(e) => tick(d.doc_id, e.target.checked)}
                          />
                        )}
                      </td>
                      <td>
                        <strong>{d.title || d.doc_id}</strong>
                      </td>
                      <td>
                        <code>{d.doc_id}</code>
                      </td>
                      <td>{T.scopes[d.storage_scope] ?? d.storage_scope}</td>
                      <td>
                        <StatusBadge status={d.status} />
                      </td>
                      <td>
                        <div className="toolbar">
                          <button
                            type="button"
                            className="icon-button small"
                            title={T.viewTip}
                            aria-label={T.viewTip}
                            disabled={busy || !d.local_path}
                            onClick={() => view(d)}
                          >
                            <Eye size={16} />
                          </button>
                          <button
                            type="button"
                            className="icon-button small"
                            title={T.reindexTip}
                            aria-label={T.reindexTip}
                            disabled={busy}
                            onClick={() => void docs.reindex(d)}
                          >
                            <RefreshCcw size={16} />
                          </button>
                          <button
                            type="button"
                            className="icon-button small"
                            title={T.askWithTip}
                            aria-label={T.askWithTip}
                            disabled={busy}
                            onClick={() => docs.askWith(d)}
                          >
                            <MessageCircleQuestion size={16} />
                          </button>
                          <button
                            type="button"
                            className="icon-button small"
                            title={T.deleteDocTip}
                            aria-label={T.deleteDocTip}
                            disabled={busy}
                            onClick={() => void docs.remove(d)}
                          >
                            <Trash2 size={16} />
                          </button>
                        </div>
                      </td>
                    </tr>
                  );
                })}
              </tbody>
            </table>
          </div>
        )}
      </section>

      <section className="card">
        <div className="card-header">
          <h2>{T.indexedTitle}</h2>
          <span className="badge">{T.indexedCount(docs.indexed.length)}</span>
        </div>
        {docs.indexed.length === 0 ? (
          <p className="muted">{T.indexedEmpty}</p>
        ) : (
          <table className="table">
            <thead>
              <tr>
                {T.indexedHeaders.map((h) => (
                  <th key={h}>{h}</th>
                ))}
              </tr>
            </thead>
            <tbody>
              {docs.indexed.map((d, i) => (
                <tr key={`${d.doc_id}-${i}`}>
                  <td>{d.title}</td>
                  <td>
                    <code>{d.doc_id}</code>
                  </td>
                  <td>
                    <StatusBadge status={d.status} />
                  </td>
                </tr>
              ))}
            </tbody>
          </table>
        )}
      </section>
    </div>
  );
}
