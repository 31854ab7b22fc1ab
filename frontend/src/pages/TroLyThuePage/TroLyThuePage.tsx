// The document-assistant page: questions to the tax assistant with their citations and sources, the chat history of
// this computer in local sessions, and the user's own documents (import, index, view, export). The page keeps
// nothing between visits; everything comes from the assistant's commands.
import { Bot, Download, Loader2, RefreshCw, ShieldCheck } from "lucide-react";
import { useCallback, useEffect, useRef, useState } from "react";

import { EVENTS, type RagCitation } from "../../ipc/commands.generated";
import { callApi, failureText } from "../../ipc/call";
import { listen, onDragDrop, type UnlistenFn } from "../../ipc/index";
import { isLocalCitation, progressText } from "./assistantRules";
import { ChatTab } from "./ChatTab";
import { DocumentsTab } from "./DocumentsTab";
import { DocumentViewerDialog } from "./DocumentViewerDialog";
import { T } from "./texts";
import "./TroLyThuePage.css";
import { useChat } from "./useChat";
import { useDocuments, type ViewedDocument } from "./useDocuments";
import { usePageCore } from "./usePageCore";

const READY_STATES = ["ok", "healthy", "ready"];
const URL_SHOWN = 180;

interface Props {
  activeMST: string;
  networkOnline?: boolean;
}

export default function TroLyThuePage({ activeMST, networkOnline = true }: Props) {
  const online = networkOnline;
  const core = usePageCore();
  const chat = useChat(core, { activeMST, online });
  const docs = useDocuments(core, { online, privacy: chat.privacy });
  const [loading, setLoading] = useState(false);
  const [viewed, setViewed] = useState<ViewedDocument | null>(null);
  const { status, showError, setWarning, tab, setTab, tabRef, busy } = core;

  const load = useCallback(async () => {
    setLoading(true);
    setWarning("");
    await chat.loadSessions();
    let failed = false;
    const health = await callApi("rag_health", {}, T.healthFailed);
    if (health.kind === "ok") {
      const h = health.data;
      const said = h?.status ?? "";
      const state = said.trim().toLowerCase();
      const redisOk = h?.redis_ok ?? null;
      if (READY_STATES.includes(state) && redisOk !== false) status(T.healthReady(h?.documents ?? 0), 3000);
      else status(T.healthNotReady + (said ? ` · ${T.healthState(said)}` : ""), 3000, "warning");
      docs.noteHealth(redisOk);
    } else {
      failed = true;
      showError(failureText(health, T.healthFailed));
    }
    const docsError = await docs.loadDocuments();
    if (docsError) {
      if (!failed) showError(docsError);
    } else {
      await docs.loadProviders();
      await docs.loadModel();
    }
    setLoading(false);
    // Loading runs on mount and on "Làm mới"; the functions it calls keep their identity for the page's life.
  }, []);

  const loadRef = useRef(load);
  loadRef.current = load;
  const chatRef = useRef(chat);
  chatRef.current = chat;
  const docsRef = useRef(docs);
  docsRef.current = docs;

  useEffect(() => {
    void loadRef.current();
    let stopped = false;
    const stops: UnlistenFn[] = [];
    const keep = (p: Promise<UnlistenFn>) =>
      p.then((stop) => (stopped ? stop() : stops.push(stop))).catch(() => undefined);
    keep(
      listen(EVENTS.ocrProgress, (e) => docsRef.current.setOcrNote(progressText(e.payload, T.ocrProgress))),
    );
    keep(
      listen(EVENTS.researchProgress, (e) =>
        chatRef.current.setTyping(progressText(e.payload, T.researchProgress)),
      ),
    );
    keep(
      onDragDrop((e) => {
        if (tabRef.current !== "documents") return;
        if (e.type === "enter" || e.type === "over") docsRef.current.setDragOver(true);
        else if (e.type === "leave") docsRef.current.setDragOver(false);
        else if (e.type === "drop") docsRef.current.dropFiles(e.paths ?? []);
      }),
    );
    return () => {
      stopped = true;
      for (const stop of stops) stop();
    };
  }, [tabRef]);

  const openCitation = useCallback(
    async (c: RagCitation) => {
      if (isLocalCitation(c) && c.document_id) {
        const id = c.document_id;
        const local = docs.localDocs.find((d) => d.doc_id === id);
        let path = local?.local_path ?? "";
        if (!path) {
          const r = await callApi("rag_resolve_local_doc_path", { docId: id });
          path = r.kind === "ok" ? (r.data ?? "") : "";
        }
        if (!path) return setWarning(T.noLocalFile(id));
        setViewed({
          title: c.title || local?.title || id,
          local_path: path,
          mime_type: local?.mime_type ?? undefined,
          initial_page: c.page ?? undefined,
        });
        return;
      }
      const url = (c.source_url || c.download_url || "").trim();
      if (!url) return setWarning(T.citationNoUrl);
      const r = await callApi("rag_open_external_url", { url }, T.openUrlFailed);
      if (r.kind === "ok") return;
      const text = r.kind === "failed" ? r.error || T.openUrlFailed : r.error || T.openSourceFailed;
      setWarning(`${text}\n${T.urlLine(url.slice(0, URL_SHOWN))}`);
    },
    [docs.localDocs, setWarning],
  );

  const ready = docs.model?.ready_on_disk === true;
  return (
    <section className="page rag-page">
      <header className="card rag-header">
        <div className="rag-header-title">
          <span className="rag-header-icon" aria-hidden="true">
            <Bot size={26} />
          </span>
          <div>
            <h1>{T.title}</h1>
            <p className="page-subtitle">
              {T.subtitle}
              <strong>{activeMST || T.noCompany}</strong>
            </p>
          </div>
        </div>
        <div className="toolbar">
          {ready ? (
            <span className="badge tone-green" title={T.modelReadyBadgeTip(docs.model?.model_id ?? "")}>
              <ShieldCheck size={14} aria-hidden="true" />
              {T.modelReadyBadge}
            </span>
          ) : (
            <button
              type="button"
              className="btn"
              title={T.modelDownloadTip}
              disabled={docs.downloading || busy || !online}
              onClick={() => void docs.downloadModel()}
            >
              {docs.downloading ? <Loader2 size={16} className="spin" aria-hidden="true" /> : <Download size={16} aria-hidden="true" />}
              {docs.downloading ? T.modelDownloading : T.modelDownload}
            </button>
          )}
          <button type="button" className="btn" disabled={loading || busy} onClick={() => void load()}>
            <RefreshCw size={16} className={loading ? "spin" : undefined} aria-hidden="true" />
            {T.refresh}
          </button>
        </div>
      </header>

      <div className="tab-bar rag-tabs" role="tablist">
        {(
          [
            ["chat", T.tabChat],
            ["documents", T.tabDocuments],
          ] as const
        ).map(([key, label]) => (
          <button
            key={key}
            type="button"
            role="tab"
            aria-selected={tab === key}
            className={`rag-tab${tab === key ? " active" : ""}`}
            onClick={() => setTab(key)}
          >
            {label}
          </button>
        ))}
      </div>

      {tab === "documents" && core.warning && (
        <div className="notice notice-warning rag-warning" role="alert">
          {core.warning}
        </div>
      )}

      {tab === "chat" ? (
        <ChatTab
          core={core}
          chat={chat}
          online={online}
          localDocs={docs.localDocs}
          model={docs.model}
          downloading={docs.downloading}
          onDownloadModel={() => void docs.downloadModel()}
          onAttachFile={() => void docs.pickAndImport(true)}
          onOpenCitation={(c) => void openCitation(c)}
        />
      ) : (
        <DocumentsTab core={core} docs={docs} online={online} onView={setViewed} />
      )}

      <DocumentViewerDialog
        doc={viewed}
        onClose={() => setViewed(null)}
        onExportExcel={(d) => void docs.exportDocument(d)}
        exporting={docs.exporting}
      />
    </section>
  );
}
