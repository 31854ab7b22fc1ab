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

/** A daily digest of the stand-in service backend: no news by default, so the news menu stays closed over pages. */
export const NO_NEWS = { items: [], total: 0, digest_date: "2024-05-02" };

/**
 * Starts the stand-ins. `online` decides what the connectivity probe answers (204 or 503) and can be changed with
 * `setOnline`; `news` is the daily digest the backend answers. Every request to the backend is recorded, and the
 * body of every message to its Zalo bot relay, which takes them all (204).
 */
export async function startStandIns({ online = true, news = NO_NEWS } = {}) {
  let probeOnline = online;
  const probe = await listen((req, res) => {
    res.writeHead(probeOnline ? 204 : 503);
    res.end();
  });
  const requests = [];
  const zaloMessages = [];
  const backend = await listen((req, res) => {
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
    zaloMessages,
    setOnline(value) {
      probeOnline = value;
    },
    async close() {
      await Promise.all([probe, backend].map((s) => new Promise((r) => s.close(r))));
      rmSync(resourceDir, { recursive: true, force: true });
    },
  };
}
