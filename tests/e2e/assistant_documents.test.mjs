// The document assistant's own documents over the loopback bridge, with the service backend stand-in: a text file, a
// DOCX, a PDF with a text layer and a scanned PDF (made here: Vietnamese text rendered by LibreOffice, the scan's
// page by pdftoppm) are picked in the open dialog and imported (a file never picked is refused), read locally (the
// scan by OCR), indexed and registered; a question about each brings that document's passage to the backend first;
// one is deleted while the backend is offline, and is gone from the files, the list and the answers.
import assert from "node:assert/strict";
import { existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { test } from "node:test";
import { deflateSync } from "node:zlib";

import { startSession } from "./app_model.mjs";
import { run } from "./support.mjs";

// Each document speaks of its own matter, and each question uses words of its document only: the full-text search
// matches any word of a question but does not rank its matches.
const DOCUMENTS = {
  text: {
    file: "hop_dong_thue.txt",
    body: "Hợp đồng thuê văn phòng tại quận Cầu Giấy.\nTiền thuê mỗi tháng là 15.000.000 đồng, trả vào ngày mùng năm.\n",
    question: "Tiền thuê văn phòng Cầu Giấy?",
  },
  docx: {
    file: "khau_hao.docx",
    body: "Báo cáo khấu hao tài sản cố định năm 2024.\nMáy phát điện được khấu hao theo đường thẳng trong tám năm.\n",
    question: "Máy phát điện khấu hao?",
  },
  pdf: {
    file: "quy_che_luong.pdf",
    body: "Quy chế lương thưởng của công ty.\nNhân viên được thưởng Tết bằng một tháng lương cơ bản.\n",
    question: "Thưởng Tết nhân viên?",
  },
  scan: {
    file: "bien_ban_kiem_ke.pdf",
    body: "BIÊN BẢN KIỂM KÊ KHO\n\nKiểm kê kho nguyên liệu ngày 31/12/2024.\nSố bao xi măng thực tế khớp với sổ sách.\n",
    question: "Kiểm kê kho xi măng",
  },
};

/** Runs a program and fails the test with its output when it does not end well. */
async function mustRun(program, args) {
  const done = await run(program, args, { env: process.env, timeoutMs: 60000 });
  assert.equal(done.code, 0, `${program} ${args.join(" ")}:\n${done.stdout}\n${done.stderr}`);
}

/** Converts UTF-8 text files with one LibreOffice run in a profile of its own. */
function libreOffice(inputs, target, outDir, profile) {
  return mustRun("soffice", [
    `-env:UserInstallation=file://${profile}`,
    "--headless",
    "--norestore",
    "--infilter=Text (encoded):UTF8,LF,,,",
    "--convert-to",
    target,
    "--outdir",
    outDir,
    ...inputs,
  ]);
}

/** A PDF whose one page is the grey image `pgm` (a binary PGM) at `dpi`, with no text layer: a scan. */
function imagePdf(pgm, dpi) {
  const header = /^P5\s+(\d+)\s+(\d+)\s+(\d+)\s/.exec(pgm.subarray(0, 64).toString("latin1"));
  assert.ok(header && header[3] === "255", "pdftoppm wrote an 8-bit grey image");
  const [width, height] = [Number(header[1]), Number(header[2])];
  const pixels = pgm.subarray(header[0].length, header[0].length + width * height);
  const w = (width * 72) / dpi;
  const h = (height * 72) / dpi;
  const content = Buffer.from(`q ${w} 0 0 ${h} 0 0 cm /Im0 Do Q`);
  const image = deflateSync(pixels);
  const objects = [
    Buffer.from("<< /Type /Catalog /Pages 2 0 R >>"),
    Buffer.from("<< /Type /Pages /Kids [3 0 R] /Count 1 >>"),
    Buffer.from(`<< /Type /Page /Parent 2 0 R /MediaBox [0 0 ${w} ${h}] /Resources << /XObject << /Im0 5 0 R >> >> /Contents 4 0 R >>`),
    Buffer.concat([Buffer.from(`<< /Length ${content.length} >>\nstream\n`), content, Buffer.from("\nendstream")]),
    Buffer.concat([
      Buffer.from(
        `<< /Type /XObject /Subtype /Image /Width ${width} /Height ${height} /ColorSpace /DeviceGray ` +
          `/BitsPerComponent 8 /Filter /FlateDecode /Length ${image.length} >>\nstream\n`,
      ),
      image,
      Buffer.from("\nendstream"),
    ]),
  ];
  const parts = [Buffer.from("%PDF-1.4\n")];
  const offsets = [];
  let at = parts[0].length;
  objects.forEach((body, i) => {
    const object = Buffer.concat([Buffer.from(`${i + 1} 0 obj\n`), body, Buffer.from("\nendobj\n")]);
    offsets.push(at);
    parts.push(object);
    at += object.length;
  });
  const xref = offsets.map((o) => `${String(o).padStart(10, "0")} 00000 n \n`).join("");
  parts.push(
    Buffer.from(
      `xref\n0 ${objects.length + 1}\n0000000000 65535 f \n${xref}trailer\n<< /Size ${objects.length + 1} /Root 1 0 R >>\n` +
        `startxref\n${at}\n%%EOF\n`,
    ),
  );
  return Buffer.concat(parts);
}

/** Makes the four documents in `dir`; gives their paths by kind. */
async function makeDocuments(dir) {
  const sources = path.join(dir, "sources");
  mkdirSync(sources, { recursive: true });
  const text = (kind) => path.join(sources, DOCUMENTS[kind].file.replace(/\.\w+$/, ".txt"));
  for (const kind of Object.keys(DOCUMENTS)) writeFileSync(text(kind), DOCUMENTS[kind].body);
  // Two LibreOffice runs at once, each in its own profile.
  await Promise.all([
    libreOffice([text("docx")], "docx:MS Word 2007 XML", dir, path.join(dir, "profile-docx")),
    libreOffice([text("pdf"), text("scan")], "pdf:writer_pdf_Export", sources, path.join(dir, "profile-pdf")),
  ]);
  const scanPages = path.join(dir, "scan");
  mkdirSync(scanPages);
  const dpi = 200;
  await mustRun("pdftoppm", ["-gray", "-r", String(dpi), "-f", "1", "-l", "1", path.join(sources, "bien_ban_kiem_ke.pdf"), path.join(scanPages, "page")]);
  const [page] = readdirSync(scanPages).filter((f) => f.endsWith(".pgm"));
  assert.ok(page, "pdftoppm rendered the page");
  writeFileSync(path.join(dir, DOCUMENTS.scan.file), imagePdf(readFileSync(path.join(scanPages, page)), dpi));
  return {
    text: text("text"),
    docx: path.join(dir, DOCUMENTS.docx.file),
    pdf: path.join(sources, DOCUMENTS.pdf.file),
    scan: path.join(dir, DOCUMENTS.scan.file),
  };
}

/** The reply of a command that must succeed with `success` true; its data. */
function succeeded(reply, what) {
  assert.equal(reply.ok, true, `${what}: ${JSON.stringify(reply)}`);
  assert.equal(reply.value.success, true, `${what}: ${JSON.stringify(reply.value)}`);
  return reply.value.data;
}

test("documents imported over the bridge are found by a question, and one is deleted offline", async (t) => {
  const shell = mkdtempSync(path.join(os.tmpdir(), "sokara-e2e-shell-"));
  t.after(() => rmSync(shell, { recursive: true, force: true }));
  const { app, standIns, user } = await startSession(t, { name: "assistant-docs", env: { SOKARA_TEST_SHELL: shell } });
  const files = await makeDocuments(user.home);

  // A file the user never picked is not taken in, whatever path the page sends.
  const secret = path.join(user.home, ".ssh", "id_decoy");
  mkdirSync(path.dirname(secret), { recursive: true });
  writeFileSync(secret, "-----BEGIN OPENSSH PRIVATE KEY-----\n");
  const unpicked = await app.invoke("rag_import_local_document", { params: { source_path: secret } });
  assert.equal(unpicked.ok, false, JSON.stringify(unpicked));
  assert.match(unpicked.error, /chỉ nhập được file bạn đã chọn trong hộp thoại mở file/);
  assert.deepEqual(standIns.assistant.registered, []);

  // The user picks the four documents in the open dialog (the shell's stand-in answers it).
  writeFileSync(path.join(shell, "dialog-answers.json"), JSON.stringify([Object.values(files)]));
  const picked = await app.invoke("plugin:dialog|open", { options: { multiple: true } });
  assert.deepEqual(picked, { ok: true, value: Object.values(files) });

  // Imports: every document read locally (the scan through OCR), indexed and registered with the backend.
  const ids = {};
  for (const [kind, source_path] of Object.entries(files)) {
    const data = succeeded(await app.invoke("rag_import_local_document", { params: { source_path } }), kind);
    assert.equal(data.extract_meta.source, "local_extract", kind);
    assert.equal(data.extract_meta.indexed, true, `${kind}: ${JSON.stringify(data.extract_meta)}`);
    assert.equal(data.extract_meta.used_ocr, kind === "scan", `${kind}: ${JSON.stringify(data.extract_meta)}`);
    assert.match(data.doc_id, /^doc_\d{8}_\d{6}_[0-9a-f]{8}$/);
    ids[kind] = data.doc_id;
  }
  assert.deepEqual(
    standIns.assistant.registered.map((r) => [r.doc_id, r.title]),
    Object.keys(files).map((kind) => [ids[kind], DOCUMENTS[kind].file.replace(/\.\w+$/, "")]),
  );
  assert.ok(
    standIns.assistant.registered.every((r) => r.text === null),
    "no document's text leaves the machine unless private indexing is asked for",
  );
  assert.ok(
    standIns.assistant.registered.every((r) => r.local_path === null),
    "no path of this machine leaves it under the default privacy mode",
  );

  const listed = succeeded(await app.invoke("rag_list_local_documents"), "list");
  assert.deepEqual(listed.items.map((d) => d.doc_id).sort(), Object.values(ids).sort());

  // A question about each document: its passages, and only its, go to the backend, and the answer cites them.
  for (const kind of Object.keys(files)) {
    const answer = succeeded(await app.invoke("rag_query", { params: { question: DOCUMENTS[kind].question } }), kind);
    const sent = standIns.assistant.queries.at(-1).local_context;
    assert.ok(sent.length > 0 && sent.every((c) => c.document_id === ids[kind]), `${kind}: ${JSON.stringify(sent)}`);
    assert.equal(answer.citations[0]?.document_id, ids[kind], `${kind}: ${JSON.stringify(answer.citations)}`);
  }
  const scanText = standIns.assistant.queries.at(-1).local_context[0].text;
  assert.match(scanText.normalize("NFC"), /kho nguyên liệu.*\n.*xi măng/iu, "the scan's words came from OCR");

  // Deleting while the backend is offline removes the stored file and the index rows, and says the backend did not.
  standIns.setBackendOnline(false);
  const deleted = succeeded(
    await app.invoke("rag_delete_local_document", { params: { doc_id: ids.docx } }),
    "delete offline",
  );
  assert.equal(deleted.be_deleted, false);
  assert.ok(deleted.be_error, JSON.stringify(deleted));
  assert.ok(deleted.local_removed >= 1, JSON.stringify(deleted));
  const stored = path.join(user.dataDir, "rag-workspace", "docs", "files");
  assert.deepEqual(
    readdirSync(stored).filter((f) => f.startsWith(ids.docx)),
    [],
    "the stored copy is gone",
  );
  assert.equal(existsSync(path.join(stored, `${ids.text}.txt`)), true, "the other documents stay");
  const offline = succeeded(await app.invoke("rag_list_local_documents"), "list offline");
  assert.deepEqual(
    offline.items.map((d) => d.doc_id).sort(),
    [ids.text, ids.pdf, ids.scan].sort(),
  );

  standIns.setBackendOnline(true);
  succeeded(await app.invoke("rag_query", { params: { question: DOCUMENTS.docx.question } }), "after delete");
  const after = standIns.assistant.queries.at(-1).local_context;
  assert.ok(
    after.every((c) => c.document_id !== ids.docx),
    `the deleted document is no longer searched: ${JSON.stringify(after)}`,
  );
});
