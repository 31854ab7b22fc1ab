// The document-assistant page in headless Chromium over `sokara --serve`, against the stand-in service backend: an
// answer streamed token by token when the backend has no plain query endpoint; a file picked on the documents tab
// imported, attached and found by the next question, and opened from its citation (a drop the page made up
// refused), and a picked PDF shown page by page; e-invoice XML files picked in the file dialog, shown as parsed invoices with the verdicts on their
// signatures.
import assert from "node:assert/strict";
import { copyFileSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import os from "node:os";
import path from "node:path";
import { test } from "node:test";

import { startSession } from "./app_model.mjs";
import { artifacts, eventually, expectCount, expectEqual, root } from "./support.mjs";

const WAIT = { timeout: 20000 };
const PAGE = "Trợ lý thuế";
const QUESTION_LABEL = "Nhập câu hỏi về thuế, hóa đơn, kê khai...";

const shot = async (page, name) => {
  mkdirSync(artifacts, { recursive: true });
  await page.screenshot({ path: path.join(artifacts, `assistant-${name}.png`), fullPage: true });
};

async function openAssistant(t, options = {}) {
  const session = await startSession(t, { name: "assistant-page", ...options });
  await session.app.openPage(PAGE);
  await session.app.heading(PAGE).waitFor(WAIT);
  return session;
}

/** A folder for the shell's stand-ins (the dialogs' answers), removed after the test. */
function standInShell(t) {
  const shell = mkdtempSync(path.join(os.tmpdir(), "sokara-e2e-shell-"));
  t.after(() => rmSync(shell, { recursive: true, force: true }));
  return shell;
}

/** The user picks `paths` in the open dialog of the documents tab (the shell's stand-in answers it). */
async function pickFiles(page, shell, paths) {
  writeFileSync(path.join(shell, "dialog-answers.json"), JSON.stringify([paths]));
  await page.getByRole("button", { name: /Kéo thả file vào đây/ }).click();
}

/** A drop event the page hears without the desktop window having seen one: a page (or a script in it) made it up. */
async function forgedDrop(app, paths) {
  const payload = { type: "drop", paths, position: { x: 200, y: 300 } };
  const sent = await app.invoke("plugin:event|emit", { event: "sokara://drag-drop", payload });
  assert.equal(sent.ok, true, JSON.stringify(sent));
}

/** A small PDF file with one line of text on each page, written as a PDF writer would. */
function pdfWithPages(lines) {
  const objects = ["<< /Type /Catalog /Pages 2 0 R >>", ""];
  const kids = [];
  for (const line of lines) {
    const page = objects.length + 1;
    kids.push(`${page} 0 R`);
    const stream = `BT /F1 24 Tf 72 700 Td (${line}) Tj ET`;
    objects.push(`<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents ${page + 1} 0 R /Resources << /Font << /F1 ${2 + lines.length * 2 + 1} 0 R >> >> >>`);
    objects.push(`<< /Length ${stream.length} >>\nstream\n${stream}\nendstream`);
  }
  objects[1] = `<< /Type /Pages /Kids [${kids.join(" ")}] /Count ${lines.length} >>`;
  objects.push("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  let out = "%PDF-1.4\n";
  const offsets = [];
  objects.forEach((body, i) => {
    offsets.push(out.length);
    out += `${i + 1} 0 obj\n${body}\nendobj\n`;
  });
  const xref = out.length;
  out += `xref\n0 ${objects.length + 1}\n0000000000 65535 f \n`;
  for (const o of offsets) out += `${String(o).padStart(10, "0")} 00000 n \n`;
  out += `trailer\n<< /Size ${objects.length + 1} /Root 1 0 R >>\nstartxref\n${xref}\n%%EOF\n`;
  return out;
}

const lastAnswer = (page) => page.locator(".rag-message.rag-assistant .rag-answer").last();

test("an answer of a backend without the plain query endpoint is streamed into the bubble token by token", async (t) => {
  const { app, standIns } = await openAssistant(t, { assistantOptions: { plainQuery: false, tokenDelayMs: 250 } });
  const { page } = app;
  await page.getByText("Chưa có lịch sử trên máy. Tạo phiên mới để bắt đầu.").waitFor(WAIT);
  await shot(page, "empty");

  await page.getByLabel(QUESTION_LABEL).fill("Thuế GTGT đầu vào khấu trừ khi nào?");
  await page.getByLabel(QUESTION_LABEL).press("Enter");

  // Every text the bubble showed on the way: each one a longer prefix of the next.
  const full = "Theo tài liệu của bạn: 0 đoạn liên quan.";
  const seen = [];
  const deadline = Date.now() + 20000;
  while (Date.now() < deadline) {
    const text = (await lastAnswer(page).count()) ? (await lastAnswer(page).innerText()).trim() : "";
    if (text && text !== seen[seen.length - 1]) seen.push(text);
    if (text === full) break;
    await page.waitForTimeout(50);
  }
  assert.equal(seen[seen.length - 1], full, `the bubble showed ${JSON.stringify(seen)}`);
  assert.ok(seen.length >= 3, `the answer came in pieces: ${JSON.stringify(seen)}`);
  for (let i = 1; i < seen.length; i++) assert.ok(seen[i].startsWith(seen[i - 1].replace(/\s+$/, "")), JSON.stringify(seen));
  assert.equal(standIns.assistant.queries.length, 1, "one question reached the backend, through the stream");

  // The session the question created lists the stored exchange, and the send button is back.
  await page.locator(".rag-session-title", { hasText: "Thuế GTGT đầu vào khấu trừ khi nào?" }).waitFor(WAIT);
  await app.button("Gửi").waitFor(WAIT);
  await shot(page, "streamed");
});

// A question whose ask fails (the service answers 500 or 404, or its stream breaks off before its end) stays in the
// conversation, stored and marked unanswered, also after the user went to another page and came back; "Hỏi lại"
// asks that same question again and its answer is stored after it, with no second copy of the question.
for (const { name, options, fail } of [
  { name: "a server error", options: {}, fail: 500 },
  { name: "a missing endpoint", options: {}, fail: 404 },
  { name: "a stream cut before its end", options: { plainQuery: false }, fail: "cut" },
]) {
  test(`a question whose ask fails with ${name} is kept and asked again in place`, async (t) => {
    const { app, standIns } = await openAssistant(t, { assistantOptions: options });
    const { page } = app;
    standIns.assistant.failQueries = fail;
    const asked = "Hóa đơn điện tử sai MST xử lý thế nào?";
    await page.getByLabel(QUESTION_LABEL).fill(asked);
    await app.button("Gửi").click();
    const unanswered = page.locator(".rag-message.rag-user", { hasText: asked }).locator(".rag-unanswered");
    await unanswered.getByText("Câu hỏi này chưa có câu trả lời.").waitFor(WAIT);
    await expectEqual(() => page.getByLabel(QUESTION_LABEL).inputValue(), "", "the question is in the conversation, not the input");

    await app.openPage("Tổng quan");
    await app.openPage(PAGE);
    await unanswered.getByRole("button", { name: "Hỏi lại" }).waitFor(WAIT);
    await shot(page, `unanswered-${fail}`);

    standIns.assistant.failQueries = null;
    await unanswered.getByRole("button", { name: "Hỏi lại" }).click();
    await lastAnswer(page).getByText("Theo tài liệu của bạn: 0 đoạn liên quan.").waitFor(WAIT);
    await page.locator(".rag-unanswered").waitFor({ state: "detached", ...WAIT });
    const sessions = await app.invoke("rag_list_chat_sessions", {});
    const id = sessions.value.data.items[0].id;
    const stored = (await app.invoke("rag_list_chat_messages", { sessionId: id })).value.data.items;
    assert.deepEqual(
      stored.map((m) => [m.role, m.content.trim(), m.unanswered]),
      [
        ["user", asked, false],
        ["assistant", "Theo tài liệu của bạn: 0 đoạn liên quan.", false],
      ],
    );
    assert.ok(standIns.assistant.queries.every((q) => q.question === asked), "the same question was asked again");
  });
}

test("a file picked on the documents tab is imported, attached, found by the next question and opened from its citation", async (t) => {
  const shell = standInShell(t);
  const { app, user, standIns } = await openAssistant(t, { env: { SOKARA_TEST_SHELL: shell } });
  const { page } = app;
  const file = path.join(user.home, "quy-dinh-khau-tru.txt");
  const body = "Thuế GTGT đầu vào được khấu trừ khi có hóa đơn hợp pháp và chứng từ thanh toán không dùng tiền mặt.";
  writeFileSync(file, body + "\n");

  await page.getByRole("tab", { name: "Tài liệu (trên máy)" }).click();
  await page.getByText("Kéo thả file vào đây").waitFor(WAIT);
  // A drop the user never made is refused by the back end, and the page says why.
  await forgedDrop(app, [file]);
  await page.getByText(/chỉ nhập được file bạn đã chọn trong hộp thoại mở file/).waitFor(WAIT);
  assert.equal(standIns.assistant.registered.length, 0, "nothing was imported");
  await pickFiles(page, shell, [file]);
  const row = page.locator("table tbody tr", { hasText: "quy-dinh-khau-tru" });
  await row.waitFor(WAIT);
  await shot(page, "imported");
  await expectEqual(() => standIns.assistant.registered.length, 1, "the document was registered with the backend");

  await page.getByRole("tab", { name: "Lịch sử chat (trên máy)" }).click();
  await page.getByText(/Đang đính kèm 1 tài liệu/).waitFor(WAIT);
  await page.getByLabel(QUESTION_LABEL).fill("Khi nào được khấu trừ thuế GTGT đầu vào?");
  await app.button("Gửi").click();
  await lastAnswer(page).getByText(/Theo tài liệu của bạn: [1-9]\d* đoạn liên quan\./).waitFor(WAIT);
  const sent = standIns.assistant.queries.at(-1);
  assert.ok(
    (sent.local_context ?? []).some((c) => c.text.includes("khấu trừ khi có hóa đơn hợp pháp")),
    "the dropped file's text went with the question",
  );

  const citation = page.locator("button.rag-citation").first();
  await citation.getByText(/^\[1\] Trên máy · /).waitFor(WAIT);
  await citation.click();
  const viewer = page.getByRole("dialog");
  await viewer.locator("pre").getByText(body).waitFor(WAIT);
  await shot(page, "citation-viewer");
  await page.keyboard.press("Escape");
  await expectCount(viewer, 0, "Escape closed the viewer");

  // A PDF picked next opens page by page, with the page's text laid over it.
  const pdf = path.join(user.home, "to-khai.pdf");
  writeFileSync(pdf, pdfWithPages(["Trang mot to khai", "Trang hai to khai"]));
  await page.getByRole("tab", { name: "Tài liệu (trên máy)" }).click();
  await pickFiles(page, shell, [pdf]);
  const pdfRow = page.locator("table tbody tr", { hasText: "to-khai" });
  await pdfRow.waitFor(WAIT);
  await pdfRow.getByRole("button", { name: "Xem file (PDF / Word / text)" }).click();
  await viewer.getByText("1 / 2").waitFor(WAIT);
  await viewer.locator(".rag-viewer-pdf").getByText("Trang mot to khai").waitFor(WAIT);
  await viewer.getByRole("button", { name: "Trang sau" }).click();
  await viewer.getByText("2 / 2").waitFor(WAIT);
  await viewer.locator(".rag-viewer-pdf").getByText("Trang hai to khai").waitFor(WAIT);
  await expectEqual(() => viewer.getByRole("button", { name: "Trang sau" }).isDisabled(), true, "no page after the last");
  await shot(page, "pdf-viewer");
  await viewer.getByRole("button", { name: "Đóng" }).click();
});

test("e-invoice XML files picked in the file dialog show as parsed invoices with their signature verdicts", async (t) => {
  const shell = standInShell(t);
  const { app, user } = await openAssistant(t, { env: { SOKARA_TEST_SHELL: shell } });
  const { page } = app;
  const fixtures = path.join(root, "tests/fixtures/einvoice_xml");
  const signed = path.join(user.home, "hoa-don-ky-so.xml");
  const tampered = path.join(user.home, "hoa-don-bi-sua.xml");
  copyFileSync(path.join(fixtures, "signed_sha256.xml"), signed);
  copyFileSync(path.join(fixtures, "tampered_data.xml"), tampered);
  await page.getByRole("tab", { name: "Tài liệu (trên máy)" }).click();
  await pickFiles(page, shell, [signed, tampered]);
  for (const name of ["hoa-don-ky-so", "hoa-don-bi-sua"]) {
    await page.locator("table tbody tr", { hasText: name }).waitFor(WAIT);
  }
  const request = JSON.parse(readFileSync(path.join(shell, "dialogs.jsonl"), "utf8").trim().split("\n")[0]);
  assert.deepEqual(request.options.filters, [
    { name: "Documents", extensions: ["txt", "md", "csv", "json", "xml", "pdf", "docx"] },
  ]);

  // The invoice view of one file, once it shows every one of `patterns`.
  const verdicts = async (name, patterns) => {
    await page.locator("table tbody tr", { hasText: name }).getByRole("button", { name: "Xem file (PDF / Word / text)" }).click();
    const viewer = page.getByRole("dialog");
    await viewer.locator("pre").waitFor(WAIT);
    await viewer.getByRole("button", { name: "Xem hóa đơn" }).click();
    await viewer.getByText("Chữ ký số").waitFor(WAIT);
    await eventually(async () => {
      const text = await viewer.locator(".rag-invoice").innerText();
      for (const pattern of patterns) assert.match(text, pattern, name);
    });
    await shot(page, `invoice-${name}`);
    await viewer.getByRole("button", { name: "Xem XML gốc" }).click();
    await viewer.locator("pre").waitFor(WAIT);
    await viewer.getByRole("button", { name: "Đóng" }).click();
  };

  await verdicts("hoa-don-ky-so", [
    /Số hóa đơn: 1234/,
    /Người bán\s+Công ty TNHH Mẫu Sokara · MST 0312345678/,
    /Cấu trúc: Đạt/,
    /Toán học: chữ ký khớp dữ liệu hóa đơn/,
  ]);
  await verdicts("hoa-don-bi-sua", [/Toán học: chữ ký không khớp/]);
});

test("with the service backend unreachable, a question fails with a reason in Vietnamese and stays to be asked again", async (t) => {
  const { app, standIns } = await openAssistant(t);
  const { page } = app;
  await page.getByText("Chưa có lịch sử trên máy. Tạo phiên mới để bắt đầu.").waitFor(WAIT);
  standIns.setBackendOnline(false);
  const question = "Hóa đơn điện tử sai MST xử lý thế nào?";
  await page.getByLabel(QUESTION_LABEL).fill(question);
  await app.button("Gửi").click();
  const warning = page.locator(".rag-composer .rag-warning");
  await warning.waitFor(WAIT);
  await eventually(async () => assert.match(await warning.innerText(), /Không kết nối được máy chủ trợ lý thuế/, "the failure says why"));
  const said = await warning.innerText();
  assert.doesNotMatch(said, /backend|Empty reply|server|\bBE\b/i, `said in Vietnamese: ${said}`);
  // The question was stored before it was sent: it stays in the conversation with "Hỏi lại", not in the input.
  const asked = page.locator(".rag-message.rag-user", { hasText: question });
  await asked.getByRole("button", { name: "Hỏi lại" }).waitFor(WAIT);
  await expectEqual(() => page.getByLabel(QUESTION_LABEL).inputValue(), "", "the question is not typed again");
  await expectCount(page.locator(".rag-message"), 1, "the question alone, no placeholder left behind");
  await shot(page, "backend-down");
});
