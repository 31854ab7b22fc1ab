// @vitest-environment happy-dom
// The assistant page over a back end in memory: asking (the streamed fallback token by token, stale stream events,
// failures that give the question back, "Hủy" with a late answer), importing dropped files, and opening citations.
import { act } from "react";
import { beforeEach, describe, expect, it, vi } from "vitest";

type Handler = (e: { event: string; id: number; payload: unknown }) => void;
const events = vi.hoisted(() => ({ handlers: new Map<string, Set<(e: unknown) => void>>() }));

vi.mock("../../ipc/index", async () => {
  const on = (event: string, h: (e: unknown) => void) => {
    const set = events.handlers.get(event) ?? new Set();
    set.add(h);
    events.handlers.set(event, set);
    return async () => () => set.delete(h);
  };
  return {
    ...(await import("../../shared/fakeBackend.test-support")).fakeIpcModule(),
    listen: (event: string, h: Handler) => on(event, h as (e: unknown) => void)(),
    onDragDrop: (h: (e: unknown) => void) => on("drag", (e) => h((e as { payload: unknown }).payload))(),
  };
});

import { DynamicIslandProvider, useDynamicIslandItems } from "../../island/DynamicIsland";
import { button, click, settle, type, useMountedRoot } from "../../shared/dom.test-support";
import { backend, fail, ok } from "../../shared/fakeBackend.test-support";
import { T } from "./texts";
import TroLyThuePage from "./TroLyThuePage";
import { chatMessage } from "./useChat";

const mounted = useMountedRoot();

async function emit(event: string, payload: unknown) {
  await act(async () => {
    for (const h of events.handlers.get(event) ?? []) h({ event, id: 1, payload });
  });
}

const SESSION = { id: "s1", title: "Phiên 1", created_at: "", updated_at: "2026-12-18T07:00:00Z", message_count: 0 };
const DOC = { doc_id: "doc_1", title: "Hợp đồng", local_path: "/d/doc_1.pdf", mime_type: "application/pdf", storage_scope: "local", status: "active" };

function baseBackend() {
  backend.reset();
  backend.set("rag_list_chat_sessions", () => ok({ total: 1, items: [SESSION] }));
  backend.set("rag_list_chat_messages", () => ok({ session_id: "s1", total: 0, items: [] }));
  backend.set("rag_health", () => ok({ status: "ok", redis_ok: true, documents: 2 }));
  backend.set("rag_list_local_documents", () => ok({ items: [DOC], note: "" }));
  backend.set("rag_list_indexed_documents", () => ok([]));
  backend.set("rag_ocr_providers", () => ok({ providers: [], default_provider: "" }));
  backend.set("rag_embed_status", () => ok({ cache_dir: "", dim: 384, loaded_in_memory: false, model_id: "e5", ready_on_disk: false }));
}

/** The island's items as variant and message, without its animated layer. */
function IslandItems() {
  const items = useDynamicIslandItems();
  return <output className="island-items">{items.map((i) => `${i.variant}: ${i.message ?? ""}`).join("\n")}</output>;
}

async function mount(online = true) {
  await act(async () =>
    mounted.root.render(
      <DynamicIslandProvider>
        <TroLyThuePage activeMST="0101234567" networkOnline={online} />
        <IslandItems />
      </DynamicIslandProvider>,
    ),
  );
  await settle();
}

const question = () => document.querySelector<HTMLInputElement>("input.rag-question")!;
const bubbles = () => [...document.querySelectorAll(".rag-message")].map((m) => m.querySelector(".rag-plain, .rag-answer, .rag-typing")?.textContent ?? "");

/** A promise the test settles by hand. */
function deferred<T>() {
  let resolve!: (v: T) => void;
  const promise = new Promise<T>((r) => (resolve = r));
  return { promise, resolve };
}

const answer = (text: string, over: Record<string, unknown> = {}) =>
  ok({ answer: text, sources: [], citations: [], confidence: 0.8, intent: "tra_cuu", session_id: "s1", warnings: [], ...over });

beforeEach(() => {
  localStorage.clear();
  events.handlers.clear();
  baseBackend();
});

describe("asking", () => {
  it("falls back to the streamed ask with the same record and shows the deltas as they come", async () => {
    const streamed = deferred<unknown>();
    backend.set("rag_ask", () => fail("Unknown command rag_ask"));
    backend.set("rag_ask_stream", () => streamed.promise);
    await mount();
    await type(question(), "Thuế GTGT là gì?");
    await click(button(T.send));

    const [stream] = backend.called("rag_ask_stream");
    expect(stream.params).toEqual(backend.called("rag_ask")[0].params);
    const streamId = stream.streamId as string;
    await emit("rag-stream", { event: "token", delta: "Xin", stream_id: streamId });
    await emit("rag-stream", { event: "token", delta: " chào", stream_id: streamId });
    await emit("rag-stream", { event: "token", delta: " LẠC", stream_id: "another-question" });
    expect(bubbles()).toEqual(["Thuế GTGT là gì?", "Xin chào"]);

    backend.set("rag_list_chat_messages", () =>
      ok({ session_id: "s1", total: 2, items: [
        msg("m1", "user", "Thuế GTGT là gì?"),
        msg("m2", "assistant", "Xin chào"),
      ] }),
    );
    streamed.resolve(answer("Xin chào"));
    await settle();
    expect(bubbles()).toEqual(["Thuế GTGT là gì?", "Xin chào"]);
    expect(events.handlers.get("rag-stream")?.size ?? 0).toBe(0);
    expect(button(T.send)).toBeTruthy();
  });

  it("streams the question the failed plain ask stored, not a second copy of it", async () => {
    backend.set("rag_ask", () => fail("Máy chủ trợ lý trả lời mã 404: Not Found"));
    backend.set("rag_ask_stream", () => answer("Xin chào"));
    await mount();
    backend.set("rag_list_chat_messages", () =>
      ok({ session_id: "s1", total: 1, items: [{ ...msg("m7", "user", "Thuế GTGT là gì?"), unanswered: true }] }),
    );
    await type(question(), "Thuế GTGT là gì?");
    await click(button(T.send));
    const [stream] = backend.called("rag_ask_stream");
    expect((stream.params as Record<string, unknown>).retry_message_id).toBe("m7");
  });

  it("shows any other failure at once, cleaned, and gives the question back", async () => {
    backend.set("rag_ask", () => fail("RAG API lỗi 502 khi gọi /api/v1/rag/query"));
    await mount();
    await type(question(), "Hóa đơn sai MST?");
    await click(button(T.send));
    expect(backend.called("rag_ask_stream")).toHaveLength(0);
    expect(bubbles()).toEqual([]);
    expect(question().value).toBe("Hóa đơn sai MST?");
    expect(document.querySelector(".rag-warning")?.textContent).toBe("502 khi gọi hỏi trợ lý");
  });

  it("leaves a failed question stored, unanswered, and asks that same question again in place", async () => {
    const asked = { ...msg("m1", "user", "Hóa đơn sai MST?"), unanswered: true };
    backend.set("rag_ask", () => fail("Cần kết nối mạng để hỏi mới. Máy chủ trợ lý trả lời mã 500"));
    await mount();
    backend.set("rag_list_chat_messages", () => ok({ session_id: "s1", total: 1, items: [asked] }));
    await type(question(), "Hóa đơn sai MST?");
    await click(button(T.send));
    // Stored before it was sent, the question stays in the conversation, not back in the input.
    expect(bubbles()).toEqual(["Hóa đơn sai MST?"]);
    expect(question().value).toBe("");
    expect(document.querySelector(".rag-unanswered")?.textContent).toContain(T.unanswered);

    backend.set("rag_ask", () => answer("Lập hóa đơn điều chỉnh."));
    backend.set("rag_list_chat_messages", () =>
      ok({ session_id: "s1", total: 2, items: [{ ...asked, unanswered: false }, msg("m2", "assistant", "Lập hóa đơn điều chỉnh.")] }),
    );
    await click(button(T.askAgain));
    const again = backend.called("rag_ask")[1].params as Record<string, unknown>;
    expect(again.retry_message_id).toBe("m1");
    expect(again.question).toBe("Hóa đơn sai MST?");
    expect(again.session_id).toBe("s1");
    expect(bubbles()).toEqual(["Hóa đơn sai MST?", "Lập hóa đơn điều chỉnh."]);
    expect(document.querySelector(".rag-unanswered")).toBeNull();
  });

  it("keeps a question being typed when the page goes and comes back, and lets it go once it is asked", async () => {
    backend.set("rag_ask", () => answer("Được khấu trừ khi có hóa đơn hợp lệ."));
    await mount();
    await type(question(), "Thuế GTGT đầu vào được khấu trừ khi nào?");
    await act(async () => mounted.root.render(<></>));
    await mount();
    expect(question().value).toBe("Thuế GTGT đầu vào được khấu trừ khi nào?");
    await click(button(T.send));
    expect(backend.called("rag_ask")).toHaveLength(1);
    await act(async () => mounted.root.render(<></>));
    await mount();
    expect(question().value).toBe("");
  });

  it("refuses a question under 3 characters and anything offline", async () => {
    await mount(false);
    expect(question().disabled).toBe(true);
    expect((button(T.suggestions[0]) as HTMLButtonElement).disabled).toBe(true);
    await mount();
    await type(question(), " ab ");
    expect(button(T.send).disabled).toBe(true);
    await act(async () => question().dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", bubbles: true })));
    await settle();
    expect(document.querySelector(".rag-warning")?.textContent).toBe(T.tooShort);
    expect(backend.called("rag_ask")).toHaveLength(0);
  });

  it("after Hủy, a late answer still fills its own bubble and the sessions reload", async () => {
    const first = deferred<unknown>();
    backend.set("rag_ask", () => first.promise);
    await mount();
    await click(button(T.suggestions[0]));
    await click(button(T.cancel));
    expect(document.querySelector(".rag-warning")?.textContent).toBe(T.cancelled);
    const listed = backend.called("rag_list_chat_sessions").length;
    // The stored messages cannot be read back, so the answer stays in the bubble it was written into.
    backend.set("rag_list_chat_messages", () => fail("tạm thời lỗi"));
    first.resolve(answer("Được khấu trừ khi có hóa đơn hợp lệ."));
    await settle();
    expect(bubbles()).toContain("Được khấu trừ khi có hóa đơn hợp lệ.");
    expect(backend.called("rag_list_chat_sessions").length).toBe(listed + 1);
  });
});

const msg = (id: string, role: string, content: string) => chatMessage(id, "s1", role, content, [], "2026-12-18T07:00:00Z");

describe("importing dropped files", () => {
  it("imports supported files once, lists the failed one, and ignores the same drop within 1.5 s", async () => {
    backend.set("rag_import_local_document", (args) => {
      const path = (args.params as { source_path: string }).source_path;
      return path.endsWith("hong.pdf") ? fail("File không tồn tại") : ok({ doc_id: `doc_${path.length}`, extract_meta: {} });
    });
    await mount();
    await click(button(T.tabDocuments));
    const drop = { type: "drop", paths: ["/t/a.pdf", "/t/A.PDF", "/t/x.png", "C:\\t\\hong.pdf", " /t/b.md "], position: { x: 0, y: 0 } };
    await emit("drag", drop);
    await settle();
    await emit("drag", drop);
    await settle();
    expect(backend.called("rag_import_local_document").map((a) => (a.params as { source_path: string }).source_path)).toEqual([
      "/t/a.pdf",
      "C:\\t\\hong.pdf",
      "/t/b.md",
    ]);
    expect(document.querySelector(".rag-warning")?.textContent).toBe("hong.pdf: File không tồn tại");
  });

  it("imports under the page's privacy mode, masked unless the user chose to send as is", async () => {
    backend.set("rag_import_local_document", () => ok({ doc_id: "doc_x", extract_meta: {} }));
    await mount();
    await click(button(T.tabDocuments));
    await emit("drag", { type: "drop", paths: ["/t/HD_0101234567.pdf"], position: { x: 0, y: 0 } });
    await settle();
    await click(button(T.tabChat));
    await click(document.querySelector<HTMLButtonElement>(`button[title="${T.privacyTip.private_mask}"]`)!);
    await click(button(T.tabDocuments));
    await emit("drag", { type: "drop", paths: ["/t/HD_0101234567.xml"], position: { x: 0, y: 0 } });
    await settle();
    const modes = backend.called("rag_import_local_document").map((a) => (a.params as { privacy_mode: string }).privacy_mode);
    expect(modes).toEqual(["private_mask", "cloud"]);
  });

  it("says which files are supported when none is, without a call", async () => {
    await mount();
    await click(button(T.tabDocuments));
    await emit("drag", { type: "drop", paths: ["/t/x.png"], position: { x: 0, y: 0 } });
    await settle();
    expect(backend.called("rag_import_local_document")).toHaveLength(0);
    expect(document.querySelector(".rag-warning")?.textContent).toBe(T.onlySupported);
  });
});

describe("the documents tab", () => {
  it("says where a document is kept in words, never the service's code", async () => {
    await mount();
    await click(button(T.tabDocuments));
    const row = [...document.querySelectorAll("tbody tr")].find((r) => r.textContent?.includes("doc_1"));
    expect([...(row?.querySelectorAll("td") ?? [])].map((c) => c.textContent)).toContain("Trên máy");
    expect(row?.textContent).not.toMatch(/\blocal\b/i);
  });

  it("names each document as the user did, its state in words, and no path of the machine", async () => {
    const stored = { ...DOC, doc_id: "doc_20250115_103000_5317c9a4", title: "Hợp đồng thuê kho.pdf", local_path: "/home/u/.local/share/sokara/rag-workspace/docs/files/doc_20250115_103000_5317c9a4.pdf" };
    const states = ["local_only", "registered", "active", "some_new_state"];
    backend.set("rag_list_local_documents", () =>
      ok({ items: states.map((status, i) => ({ ...stored, doc_id: `${stored.doc_id}${i}`, status })), note: "" }),
    );
    await mount();
    await click(button(T.tabDocuments));
    const rows = [...document.querySelectorAll(".rag-documents tbody tr")];
    expect(rows).toHaveLength(4);
    expect(rows.map((r) => r.querySelector(".badge")?.textContent)).toEqual([
      "Chỉ lưu trên máy", "Đã đăng ký với máy chủ", "Đang dùng", T.statusOther,
    ]);
    for (const r of rows) {
      expect(r.textContent).toContain("Hợp đồng thuê kho.pdf");
      expect(r.textContent).not.toMatch(/\/home\/|rag-workspace|local_only|registered|some_new_state/);
    }
  });
});

describe("the health check", () => {
  it("says in words that the service cannot be reached, as a warning, never the transport's reply", async () => {
    backend.set("rag_health", () => ok({ status: 'unreachable: HTTP 404 | detail={"detail":"not found"}', redis_ok: false, documents: 0 }));
    await mount();
    expect(document.querySelector(".island-items")?.textContent).toContain(
      "warning: Trợ lý thuế chưa sẵn sàng · không kết nối được máy chủ trợ lý",
    );
    expect(document.body.textContent).not.toMatch(/unreachable|HTTP 404|detail=/);
  });
});

describe("the sessions", () => {
  it("say their read failed with Thử lại, never that there is no history, and show the sessions once read", async () => {
    baseBackend();
    backend.set("rag_list_chat_sessions", () => fail("Không mở được chat.sqlite"));
    await mount();
    const failure = () => document.querySelector(".rag-sessions .list-failure, .list-failure") as HTMLElement | null;
    expect(failure()?.textContent).toContain(`${T.sessionsFailed}: Không mở được chat.sqlite`);
    expect(document.body.textContent).not.toContain(T.noSessions);
    backend.set("rag_list_chat_sessions", () => ok({ total: 1, items: [SESSION] }));
    await click(button("Thử lại", failure()!));
    expect(failure()).toBeNull();
    expect(document.body.textContent).toContain("Phiên 1");
  });
});

describe("citations", () => {
  it("opens a web citation through the back end, and says so when it has no address", async () => {
    backend.set("rag_ask", () =>
      answer("Xem nguồn.", {
        citations: [
          { id: 1, source_type: "official_legal", document_number: "78/2021", source_url: " https://x.test/78 " },
          { id: 2, source_type: "web", title: "Không địa chỉ" },
        ],
      }),
    );
    backend.set("rag_list_chat_messages", () => ok({ session_id: "s1", total: 0, items: [] }));
    backend.set("rag_list_chat_sessions", () => ok({ total: 1, items: [SESSION] }));
    backend.set("rag_open_external_url", () => fail("Không mở được trình duyệt"));
    // Keep the answer on screen: the stored messages come back empty only for the first load.
    await mount();
    backend.set("rag_list_chat_sessions", () => fail("tạm thời lỗi"));
    backend.set("rag_list_chat_messages", () => fail("tạm thời lỗi"));
    await type(question(), "Thông tư 78?");
    await click(button(T.send));
    const citations = [...document.querySelectorAll<HTMLButtonElement>("button.rag-citation")];
    expect(citations.map((c) => c.querySelector(".rag-citation-label")?.textContent)).toEqual([
      "[1] Văn bản · 78/2021",
      "[2] web · Không địa chỉ",
    ]);
    await click(citations[0]);
    expect(backend.called("rag_open_external_url")).toEqual([{ url: "https://x.test/78" }]);
    expect(document.querySelector(".rag-warning")?.textContent).toBe("Không mở được trình duyệt\nURL: https://x.test/78");
    await click(citations[1]);
    expect(document.querySelector(".rag-warning")?.textContent).toBe(T.citationNoUrl);
  });
});
