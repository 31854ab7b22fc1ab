// The documents of the assistant page: the local and indexed lists, the OCR providers, the offline model, import
// runs from the picker or a drop (one run at a time), re-index, delete, and the Excel exports.
import { useCallback, useRef, useState } from "react";

import type { RagEmbedStatus, RagIndexedDocument, RagLocalDocument, RagOcrProvider } from "../../ipc/commands.generated";
import { callApi, callShellSettled, failureText } from "../../ipc/call";
import { useDynamicIsland } from "../../island/DynamicIsland";
import {
  droppedPaths,
  dropKey,
  excelFileName,
  fileNameOf,
  importablePaths,
  isRepeatDrop,
  type PrivacyMode,
  SUPPORTED_EXTENSIONS,
} from "./assistantRules";
import { T } from "./texts";
import type { PageCore } from "./usePageCore";

export const BATCH_ITEM = "rag-invoice-batch-export";
const EXCEL_FILTER = [{ name: "Excel", extensions: ["xlsx"] }];

/** The document the viewer shows. Without `doc_id` it has neither Markdown nor invoice view, nor an export. */
export interface ViewedDocument {
  doc_id?: string;
  title: string;
  local_path: string;
  mime_type?: string;
  initial_page?: number;
}

/** The paths a dialog answered: one text, a list of texts, or none. */
function pickedPaths(value: unknown): string[] {
  if (typeof value === "string") return [value];
  return Array.isArray(value) ? value.filter((p): p is string => typeof p === "string") : [];
}

/** A save dialog: the chosen path, null when cancelled; a failure is an error text. */
async function chooseSavePath(defaultPath: string): Promise<{ path: string | null } | { error: string }> {
  const r = await callShellSettled<unknown>("plugin:dialog|save", { options: { defaultPath, filters: EXCEL_FILTER } });
  if (r.kind !== "ok") return { error: r.error };
  return { path: typeof r.value === "string" && r.value ? r.value : null };
}

export function useDocuments(core: PageCore, opts: { online: boolean; privacy: PrivacyMode }) {
  const island = useDynamicIsland();
  const [localDocs, setLocalDocs] = useState<RagLocalDocument[]>([]);
  const [indexed, setIndexed] = useState<RagIndexedDocument[]>([]);
  const [docsNote, setDocsNote] = useState("");
  const [healthNote, setHealthNote] = useState("");
  const [ocrNote, setOcrNote] = useState("");
  const [providers, setProviders] = useState<RagOcrProvider[]>([]);
  const [provider, setProvider] = useState("");
  const [model, setModel] = useState<RagEmbedStatus | null>(null);
  const [downloading, setDownloading] = useState(false);
  const [exporting, setExporting] = useState(false);
  const [ticked, setTicked] = useState<string[]>([]);
  const [dragOver, setDragOver] = useState(false);
  const importGuard = useRef(false);
  const lastDrop = useRef<{ key: string; at: number } | null>(null);
  const providerRef = useRef("");
  const { setBusy, setWarning, status, setAttached, sessionIdRef } = core;

  const chooseProvider = useCallback((id: string) => {
    providerRef.current = id;
    setProvider(id);
  }, []);

  /** The local list (and its note), then the indexed list; the failure text of the local list, or "". */
  const loadDocuments = useCallback(async (): Promise<string> => {
    const r = await callApi("rag_list_local_documents", {}, T.localDocsFailed);
    if (r.kind !== "ok") return failureText(r, T.localDocsFailed) || T.localDocsFailed;
    // A listed document without an id cannot be opened, attached or deleted.
    const items = (r.data?.items ?? []).filter((d) => d.doc_id);
    setLocalDocs(items);
    // The service's note is written for its developers; the page says the same in the user's words.
    setDocsNote(r.data?.note ? T.docsNote : "");
    setTicked((t) => t.filter((id) => items.some((d) => d.doc_id === id)));
    const idx = await callApi("rag_list_indexed_documents", {});
    setIndexed(idx.kind === "ok" ? (idx.data ?? []) : []);
    return "";
  }, []);

  const loadProviders = useCallback(async () => {
    const r = await callApi("rag_ocr_providers", {});
    if (r.kind !== "ok") return setProviders([]);
    setProviders(r.data?.providers ?? []);
    const defaultProvider = r.data?.default_provider ?? "";
    if (!providerRef.current && defaultProvider) chooseProvider(defaultProvider);
  }, [chooseProvider]);

  const loadModel = useCallback(async () => {
    const r = await callApi("rag_embed_status", {});
    setModel(r.kind === "ok" ? r.data : null);
  }, []);

  /** The health check's warning about the backend's queue, kept beside the list's own note. */
  const noteHealth = useCallback((redisOk: boolean | null) => setHealthNote(redisOk === false ? T.redisWarning : ""), []);

  const importPaths = useCallback(
    async (paths: readonly string[], fromChat: boolean) => {
      if (importGuard.current) return;
      const kept = importablePaths(paths);
      if (kept.length === 0) return setWarning(T.onlySupported);
      importGuard.current = true;
      setBusy(true);
      setWarning("");
      status("");
      const ids: string[] = [];
      const notes: string[] = [];
      try {
        for (const path of kept) {
          const r = await callApi(
            "rag_import_local_document",
            {
              params: {
                source_path: path,
                index_private_rag: false,
                session_id: sessionIdRef.current ?? null,
                ocr_provider: providerRef.current || null,
                force_local_extract: false,
                // What the service learns of the file (its name, its path) follows the page's privacy mode.
                privacy_mode: opts.privacy,
              },
            },
            T.importFailed,
          );
          if (r.kind !== "ok") {
            notes.push(`${fileNameOf(path)}: ${failureText(r, T.importFailed) || T.importFailed}`);
            continue;
          }
          const docId = r.data?.doc_id ?? "";
          const meta = r.data?.extract_meta;
          if (docId) ids.push(docId);
          if (meta?.warning) notes.push(`${docId || "file"}: ${meta.warning}`);
          if (meta?.source) {
            status(T.importSource(docId, meta.source) + (meta.indexed === true ? T.importChunks(meta.chunk_count ?? 0) : ""), 4500);
          }
        }
        await loadDocuments();
        setAttached((a) => [...a, ...ids.filter((id) => !a.includes(id))]);
        // A run in which nothing came in does not say that something was imported.
        if (ids.length === 1) status(T.importedOne(ids[0]));
        else if (ids.length > 1) status(T.importedMany(ids.length));
        if (fromChat) core.setTab("chat");
        setWarning(notes.join("\n"));
      } finally {
        importGuard.current = false;
        setBusy(false);
        setDragOver(false);
        setOcrNote("");
      }
    },
    [core, opts.privacy, setBusy, setWarning, status, setAttached, sessionIdRef, loadDocuments],
  );

  /** The file picker ("Đính kèm file" from the chat, the drop zone from the documents tab). */
  const pickAndImport = useCallback(
    async (fromChat: boolean) => {
      const r = await callShellSettled<unknown>("plugin:dialog|open", {
        options: { multiple: true, filters: [{ name: "Documents", extensions: [...SUPPORTED_EXTENSIONS] }] },
      });
      if (r.kind !== "ok") return setWarning(r.error || T.pickerFailed);
      const paths = pickedPaths(r.value);
      if (paths.length > 0) await importPaths(paths, fromChat);
    },
    [importPaths, setWarning],
  );

  /** A drop on the window (the caller acts only while the documents tab is open). */
  const dropFiles = useCallback(
    (raw: readonly string[]) => {
      setDragOver(false);
      const paths = droppedPaths(raw);
      if (paths.length === 0) return;
      const key = dropKey(paths);
      const now = Date.now();
      if (isRepeatDrop(lastDrop.current, key, now)) return;
      lastDrop.current = { key, at: now };
      void importPaths(paths, false);
    },
    [importPaths],
  );

  const reindex = useCallback(
    async (doc: RagLocalDocument) => {
      setBusy(true);
      setWarning("");
      status("");
      const r = await callApi("rag_reindex_local_document", { params: { doc_id: doc.doc_id } }, T.reindexFailed);
      if (r.kind === "ok") {
        const x = r.data;
        const title = doc.title || doc.doc_id;
        status(
          r.message ||
            (x?.indexed ? T.reindexed(title, x.chunk_count, x.parser, x.used_ocr) : T.reindexTooLittle(title)),
        );
        await loadDocuments();
      } else setWarning(failureText(r, T.reindexFailed));
      setBusy(false);
    },
    [setBusy, setWarning, status, loadDocuments],
  );

  const remove = useCallback(
    async (doc: RagLocalDocument) => {
      if (!window.confirm(T.confirmDeleteDoc(doc.title || doc.doc_id))) return;
      setBusy(true);
      setWarning("");
      const r = await callApi("rag_delete_local_document", { params: { doc_id: doc.doc_id } }, T.deleteDocFailed);
      if (r.kind === "ok") {
        setAttached((a) => a.filter((id) => id !== doc.doc_id));
        setLocalDocs((ds) => ds.filter((d) => d.doc_id !== doc.doc_id));
        setTicked((t) => t.filter((id) => id !== doc.doc_id));
        status(r.message || T.docDeleted);
        await loadDocuments();
      } else setWarning(failureText(r, T.deleteDocFailed));
      setBusy(false);
    },
    [setBusy, setWarning, setAttached, status, loadDocuments],
  );

  /** "Hỏi ngay với file này": attach (or detach) and go to the chat. */
  const askWith = useCallback(
    (doc: RagLocalDocument) => {
      setAttached((a) => (a.includes(doc.doc_id) ? a.filter((id) => id !== doc.doc_id) : [...a, doc.doc_id]));
      core.setTab("chat");
      status(T.attachChosen(doc.doc_id));
    },
    [core, setAttached, status],
  );

  const exportDocument = useCallback(
    async (doc: ViewedDocument) => {
      if (!doc.doc_id) return setWarning(T.noDocToExport);
      const chosen = await chooseSavePath(excelFileName(doc.title));
      if ("error" in chosen) return setWarning(chosen.error || T.exportExcelFailed);
      if (!chosen.path) return;
      setExporting(true);
      const r = await callApi(
        "rag_export_local_document_excel",
        { params: { doc_id: doc.doc_id, destination_path: chosen.path } },
        T.exportExcelFailed,
      );
      if (r.kind === "ok") status(r.message || T.exportedExcel(chosen.path), 5000);
      else setWarning(failureText(r, T.exportExcelFailed));
      setExporting(false);
    },
    [setWarning, status],
  );

  const exportTicked = useCallback(async () => {
    const ids = ticked;
    if (ids.length === 0) return;
    const chosen = await chooseSavePath(`tong-hop-${ids.length}-hoa-don.xlsx`);
    if ("error" in chosen) return setWarning(chosen.error || T.batchFailed);
    if (!chosen.path) return;
    setExporting(true);
    island.show({
      id: BATCH_ITEM,
      title: T.batchTitle,
      message: T.batchRunning(ids.length),
      variant: "loading",
      progress: { kind: "indeterminate" },
      duration: null,
      dismissible: false,
    });
    const r = await callApi(
      "rag_export_invoice_documents_excel",
      { params: { doc_ids: ids, destination_path: chosen.path } },
      T.batchFailed,
    );
    if (r.kind === "ok") {
      const warnings = r.data?.warnings ?? [];
      island.succeed(BATCH_ITEM, r.message || T.batchDone, warnings.length ? warnings.join("\n") : undefined);
    } else {
      const text = failureText(r, T.batchFailed) || T.batchFailed;
      island.fail(BATCH_ITEM, text);
      setWarning(text);
    }
    setExporting(false);
  }, [ticked, island, setWarning]);

  const downloadModel = useCallback(async () => {
    if (!opts.online) return setWarning(T.modelOffline);
    setDownloading(true);
    setWarning("");
    status(T.modelLoading, 0);
    const r = await callApi("rag_embed_ensure_model", {}, T.modelFailed);
    if (r.kind === "ok") {
      if (r.data) setModel(r.data);
      else await loadModel();
      status(T.modelDone, 8000);
    } else {
      setWarning(failureText(r, T.modelFailed) || T.modelFailed);
      status("");
    }
    setDownloading(false);
  }, [opts.online, setWarning, status, loadModel]);

  return {
    localDocs,
    indexed,
    docsNote,
    healthNote,
    noteHealth,
    ocrNote,
    setOcrNote,
    providers,
    provider,
    chooseProvider,
    model,
    downloading,
    exporting,
    ticked,
    setTicked,
    dragOver,
    setDragOver,
    loadDocuments,
    loadProviders,
    loadModel,
    importPaths,
    pickAndImport,
    dropFiles,
    reindex,
    remove,
    askWith,
    exportDocument,
    exportTicked,
    downloadModel,
  };
}

export type Documents = ReturnType<typeof useDocuments>;
