// Loopback stand-ins for what Sokara reaches outside the machine in these tests: the connectivity probes and the
// service backend (with its Zalo bot relay), plus a resource folder whose installation.json points Sokara at them.
import { existsSync, mkdtempSync, rmSync, symlinkSync, writeFileSync, copyFileSync } from "node:fs";
import { createServer } from "node:http";
import { tmpdir } from "node:os";
import path from "node:path";

import { root } from "./support.mjs";

function listen(handler) {
  return new Promise((resolve) => {
    const server = createServer(handler);
    server.listen(0, "127.0.0.1", () => resolve(server));
  });
}

const base = (server) => `http://127.0.0.1:${server.address().port}`;

/** Notices the stand-in service backend publishes. */
export const NOTICES = [
  { id: "n-1", title: "Lịch bảo trì cổng GDT", body: "Cổng hóa đơn bảo trì từ 22:00.", severity: "warning", published_at: "2024-05-02T08:00:00Z" },
];

/** Reads a request's body as JSON (null when empty or not JSON). */
function jsonBody(req) {
  return new Promise((resolve) => {
    let text = "";
    req.setEncoding("utf8");
    req.on("data", (d) => (text += d));
    req.on("end", () => {
      try {
        resolve(text ? JSON.parse(text) : null);
      } catch {
        resolve(null);
      }
    });
  });
}

/**
 * The document assistant's part of the backend: documents registered and listed, deleted, questions answered (a
 * plain answer, or the same streamed as events), with what was received kept in `state`.
 */
async function answerAssistant(req, res, url, state, json) {
  const p = url.pathname;
  if (req.method === "POST" && p === "/api/v1/rag/documents/local/register") {
    const body = await jsonBody(req);
    state.registered.push(body);
    return json(200, { doc_id: body?.doc_id, status: "registered" });
  }
  if (req.method === "GET" && p === "/api/v1/rag/documents/local") {
    const items = state.registered.map((d) => ({
      id: d.doc_id,
      doc_id: d.doc_id,
      title: d.title,
      status: "registered",
      storage_scope: "local",
      local_path: d.local_path,
      mime_type: d.mime_type,
    }));
    return json(200, { items, total: items.length });
  }
  if (req.method === "DELETE" && p.startsWith("/api/v1/rag/documents/local/")) {
    const id = decodeURIComponent(p.slice("/api/v1/rag/documents/local/".length));
    state.registered = state.registered.filter((d) => d?.doc_id !== id);
    res.writeHead(204);
    return res.end();
  }
  if (req.method === "POST" && (p === "/api/v1/rag/query" || p === "/api/v1/rag/query/stream")) {
    // A backend that only answers questions streamed: its plain endpoint is not there.
    if (p === "/api/v1/rag/query" && !state.plainQuery) return json(404, { detail: "Not Found" });
    const body = await jsonBody(req);
    state.queries.push(body);
    // A backend that fails every question: with an error status, or by cutting its stream after a first token.
    if (state.failQueries === "cut" && p === "/api/v1/rag/query/stream") {
      res.writeHead(200, { "Content-Type": "text/event-stream" });
      res.write(`event: token\ndata: ${JSON.stringify({ delta: "Theo " })}\n\n`);
      return setTimeout(() => res.destroy(), 50);
    }
    if (typeof state.failQueries === "number") return json(state.failQueries, { detail: "Lỗi máy chủ" });
    const answer = {
      answer: "Theo tài liệu của bạn: " + (body?.local_context?.length ?? 0) + " đoạn liên quan.",
      confidence: 0.9,
      sources: [],
      citations: (body?.local_context ?? []).slice(0, 3).map((c, i) => ({
        id: i + 1,
        source_type: "local",
        document_id: c.document_id,
        chunk_id: c.chunk_id,
        quote: c.text.slice(0, 80),
      })),
      intent: "tra_cuu",
    };
    if (p === "/api/v1/rag/query") return json(200, answer);
    res.writeHead(200, { "Content-Type": "text/event-stream" });
    for (const word of answer.answer.split(" ")) {
      res.write(`event: token\ndata: ${JSON.stringify({ delta: word + " " })}\n\n`);
      if (state.tokenDelayMs) await new Promise((r) => setTimeout(r, state.tokenDelayMs));
    }
    res.write(`event: done\ndata: ${JSON.stringify(answer)}\n\n`);
    return res.end();
  }
  return false;
}

/** A daily digest of the stand-in service backend: no news by default, so the news menu stays closed over pages. */
export const NO_NEWS = { items: [], total: 0, digest_date: "2024-05-02" };

/**
 * Starts the stand-ins. `online` decides what the connectivity probe answers (204 or 503) and can be changed with
 * `setOnline`; `news` is the daily digest the backend answers; `setBackendOnline(false)` makes the service backend
 * drop every connection unanswered. Every request to the backend is recorded, and the body of every message to its
 * Zalo bot relay, which takes them all (204); what the document assistant sent is kept in `assistant`.
 * `assistantOptions`: `plainQuery` false makes the backend answer only streamed questions (its plain query
 * endpoint answers 404), `tokenDelayMs` spaces the streamed tokens; `assistant.failQueries` set to a status makes
 * every question answer it, set to "cut" makes every streamed answer break off after its first token.
 */
export async function startStandIns({ online = true, news = NO_NEWS, assistantOptions = {} } = {}) {
  let probeOnline = online;
  const probe = await listen((req, res) => {
    res.writeHead(probeOnline ? 204 : 503);
    res.end();
  });
  const requests = [];
  const assistant = { registered: [], queries: [], plainQuery: true, tokenDelayMs: 0, failQueries: null, ...assistantOptions };
  const zaloMessages = [];
  let backendOnline = true;
  const backend = await listen(async (req, res) => {
    if (!backendOnline) return req.socket.destroy();
    requests.push(req.url);
    if (req.method === "POST" && req.url === "/api/v1/webhooks/zalo") {
      const chunks = [];
      req.on("data", (c) => chunks.push(c));
      req.on("end", () => {
        zaloMessages.push(Buffer.concat(chunks).toString("utf8"));
        res.writeHead(204);
        res.end();
      });
      return;
    }
    const url = new URL(req.url, "http://stand-in");
    const json = (status, body) => {
      res.writeHead(status, { "Content-Type": "application/json" });
      res.end(JSON.stringify(body));
    };
    if (url.pathname === "/api/v1/notifications") return json(200, { items: NOTICES });
    if (url.pathname === "/api/v1/rag/updates") return json(200, news);
    if (url.pathname === "/api/v1/apps/sokara/updates/latest") {
      res.writeHead(204);
      return res.end();
    }
    if ((await answerAssistant(req, res, url, assistant, json)) !== false) return;
    json(404, { detail: "not found" });
  });

  const resourceDir = mkdtempSync(path.join(tmpdir(), "sokara-e2e-resources-"));
  writeFileSync(
    path.join(resourceDir, "installation.json"),
    JSON.stringify({
      service_backend_url: base(backend),
      portal_probe_url: `${base(probe)}/portal`,
      public_probe_url: `${base(probe)}/generate_204`,
      zalo_default_secret: "e2e-secret",
    }),
  );
  // The installed resources besides the addresses (the tax-portal sidecar stand-in, default settings) come from the
  // source tree, as they do in a build.
  const sources = path.join(root, "resources");
  for (const name of ["gdt-sidecar"]) {
    if (existsSync(path.join(sources, name))) symlinkSync(path.join(sources, name), path.join(resourceDir, name));
  }
  if (existsSync(path.join(sources, "default_settings.json"))) {
    copyFileSync(path.join(sources, "default_settings.json"), path.join(resourceDir, "default_settings.json"));
  }

  return {
    resourceDir,
    backendRequests: requests,
    assistant,
    zaloMessages,
    setOnline(value) {
      probeOnline = value;
    },
    setBackendOnline(value) {
      backendOnline = value;
    },
    async close() {
      await Promise.all([probe, backend].map((s) => new Promise((r) => s.close(r))));
      rmSync(resourceDir, { recursive: true, force: true });
    },
  };
}
