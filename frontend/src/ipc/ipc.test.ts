import { describe, expect, it, vi } from "vitest";

import {
  type Carrier,
  CODE_INVALID_ARGS,
  CODE_INVALID_VALUE,
  createIpc,
  detectCarrier,
  DRAG_DROP_EVENT,
  type DragDropEvent,
  httpCarrier,
  type IpcEvent,
  type IpcScope,
  TEXT_INVALID_ARGS,
  invalidArgsReason,
  windowCarrier,
} from "./index";

/** An in-memory back end: commands are functions, events are pushed by the test. */
function memoryCarrier(commands: Record<string, (args: Record<string, unknown>) => unknown>) {
  const watching = new Map<string, Set<(p: unknown) => void>>();
  const carrier: Carrier = {
    async invoke(cmd, args) {
      const body = commands[cmd];
      if (!body) throw `Command ${cmd} not found`;
      return { value: await body(args), code: null };
    },
    watch(event, deliver) {
      if (!watching.has(event)) watching.set(event, new Set());
      watching.get(event)!.add(deliver);
      return () => watching.get(event)!.delete(deliver);
    },
  };
  const emit = (event: string, payload: unknown) => [...(watching.get(event) ?? [])].forEach((d) => d(payload));
  const watchCount = (event: string) => watching.get(event)?.size ?? 0;
  return { carrier, emit, watchCount };
}

describe("call layer", () => {
  it.each([
    ["a resolved value", () => ({ success: true, data: { status: "ok" } }), { ok: { success: true, data: { status: "ok" } } }],
    ["a rejected text", () => Promise.reject("thiếu tham số mst"), { err: "thiếu tham số mst" }],
    ["a thrown Error becomes its message", () => { throw new Error("hỏng"); }, { err: "hỏng" }],
    ["an unknown name", undefined, { err: "Command khong_co not found" }],
  ])("invoke with %s", async (_name, body, expected) => {
    const cmd = body ? "lenh_thu" : "khong_co";
    const ipc = createIpc(memoryCarrier(body ? { lenh_thu: body } : {}).carrier);
    const result = ipc.invoke(cmd, { mst: "0101" });
    if ("ok" in expected) await expect(result).resolves.toEqual(expected.ok);
    else await expect(result).rejects.toBe(expected.err);
  });

  it("passes the arguments as given and defaults them to an empty object", async () => {
    const seen: unknown[] = [];
    const ipc = createIpc(memoryCarrier({ echo: (a) => (seen.push(a), null) }).carrier);
    await ipc.invoke("echo", { tuNgay: "2024-01-01", params: { mst_cty: "01" } });
    await ipc.invoke("echo");
    expect(seen).toEqual([{ tuNgay: "2024-01-01", params: { mst_cty: "01" } }, {}]);
  });

  it("delivers events to every listener until each unlistens, sharing one carrier subscription", async () => {
    const mem = memoryCarrier({});
    const ipc = createIpc(mem.carrier);
    const a: IpcEvent<unknown>[] = [];
    const b: unknown[] = [];
    const stopA = await ipc.listen("rag-stream", (e) => a.push(e));
    await ipc.listen("rag-stream", (e) => {
      b.push(e.payload);
      ipc.unlisten(e.event, e.id);
    });
    expect(mem.watchCount("rag-stream")).toBe(1);

    mem.emit("rag-stream", { event: "token", delta: "Xin" });
    mem.emit("rag-stream", { event: "done" });
    mem.emit("ocr-progress", { stage: "x" });
    expect(a.map((e) => [e.event, e.payload])).toEqual([
      ["rag-stream", { event: "token", delta: "Xin" }],
      ["rag-stream", { event: "done" }],
    ]);
    expect(b).toEqual([{ event: "token", delta: "Xin" }]);

    stopA();
    expect(mem.watchCount("rag-stream")).toBe(0);
    mem.emit("rag-stream", {});
    expect(a).toHaveLength(2);
  });

  it("once hears only the next delivery", async () => {
    const mem = memoryCarrier({});
    const ipc = createIpc(mem.carrier);
    const got: unknown[] = [];
    await ipc.once("gdt-company-redirect", (e) => got.push(e.payload));
    mem.emit("gdt-company-redirect", { redirected_mst: "0312" });
    mem.emit("gdt-company-redirect", { redirected_mst: "0400" });
    expect(got).toEqual([{ redirected_mst: "0312" }]);
    expect(mem.watchCount("gdt-company-redirect")).toBe(0);
  });

  it("reports file drag-and-drop with its kind and paths", async () => {
    const mem = memoryCarrier({});
    const ipc = createIpc(mem.carrier);
    const got: DragDropEvent[] = [];
    await ipc.onDragDrop((e) => got.push(e));
    const drop: DragDropEvent = { type: "drop", paths: ["/home/a/hoa don.xml"], position: { x: 3, y: 4 } };
    mem.emit(DRAG_DROP_EVENT, drop);
    mem.emit(DRAG_DROP_EVENT, { type: "leave" });
    expect(got).toEqual([drop, { type: "leave" }]);
  });
});

/** A window whose host answers what the page posts, as the desktop window does. */
function fakeWindow() {
  const posted: string[] = [];
  const scope: IpcScope = { webkit: { messageHandlers: { sokara: { postMessage: (m) => posted.push(m as string) } } } };
  const host = () => scope.__sokara_ipc!;
  const last = () => JSON.parse(posted[posted.length - 1]) as { id: number; cmd: string; args: unknown };
  return { scope, posted, host, last };
}

describe("window channel", () => {
  it.each([
    ["a JSON value", true, '{"success":true,"data":[1,"hai"]}', { ok: { success: true, data: [1, "hai"] } }],
    ["a JSON text value", true, '"0.1.16"', { ok: "0.1.16" }],
    ["a rejection text", false, "invalid args `mst` for command `x`", { err: "invalid args `mst` for command `x`" }],
    ["a reply that is not JSON", true, "{oops", { err: "Phản hồi không hợp lệ từ Sokara" }],
  ])("posts {id, cmd, args} as JSON text and settles with %s", async (_n, ok, text, expected) => {
    const w = fakeWindow();
    const ipc = createIpc(detectCarrier(w.scope));
    const call = ipc.invoke("health_check", { a: 1 });
    const sent = w.last();
    expect(typeof w.posted[0]).toBe("string");
    expect(sent).toEqual({ id: sent.id, cmd: "health_check", args: { a: 1 } });
    w.host().resolve(sent.id + 1000, true, "1"); // an id nobody waits for is ignored
    w.host().resolve(sent.id, ok, text);
    if ("ok" in expected) await expect(call).resolves.toEqual(expected.ok);
    else await expect(call).rejects.toBe(expected.err);
  });

  it("matches concurrent replies by id, in any order", async () => {
    const w = fakeWindow();
    const ipc = createIpc(windowCarrier(w.scope));
    const first = ipc.invoke("a");
    const second = ipc.invoke("b");
    const [idA, idB] = w.posted.map((m) => JSON.parse(m).id);
    expect(idA).not.toBe(idB);
    w.host().resolve(idB, true, '"B"');
    w.host().resolve(idA, true, '"A"');
    await expect(Promise.all([first, second])).resolves.toEqual(["A", "B"]);
  });

  it("delivers events sent as a name and a JSON text", async () => {
    const w = fakeWindow();
    const ipc = createIpc(windowCarrier(w.scope));
    const got: unknown[] = [];
    await ipc.listen("detail-backfill-progress", (e) => got.push(e.payload));
    w.host().event("detail-backfill-progress", '{"running":true,"fetched":3}');
    w.host().event("other", "{}");
    w.host().event("detail-backfill-progress", "not json");
    expect(got).toEqual([{ running: true, fetched: 3 }]);
  });

  it("gives the stable code beside a rejection's text, and never in the text", async () => {
    const w = fakeWindow();
    const ipc = createIpc(windowCarrier(w.scope));
    const settled = ipc.invokeSettled("thong_ke", { mst: "0101" });
    w.host().resolve(w.last().id, false, "Lệnh thong_ke chưa có trong phiên bản này của Sokara.", "not_in_this_build");
    await expect(settled).resolves.toEqual({
      ok: false,
      error: "Lệnh thong_ke chưa có trong phiên bản này của Sokara.",
      code: "not_in_this_build",
    });
    const plain = ipc.invoke("thong_ke");
    w.host().resolve(w.last().id, false, "Lệnh thong_ke chưa có trong phiên bản này của Sokara.", "not_in_this_build");
    await expect(plain).rejects.toBe("Lệnh thong_ke chưa có trong phiên bản này của Sokara.");
    const noCode = ipc.invokeSettled("x");
    w.host().resolve(w.last().id, false, "Sai", "");
    await expect(noCode).resolves.toEqual({ ok: false, error: "Sai", code: null });
  });

  it("gives the code of a failure's kind beside a reply envelope that holds one", async () => {
    const w = fakeWindow();
    const ipc = createIpc(windowCarrier(w.scope));
    const envelope = '{"success":false,"data":null,"error":"Kỳ 2024-03 đã khóa sổ","message":null}';
    const failed = ipc.invokeSettled("ke_toan_sinh_but_toan_tu_hoa_don");
    w.host().resolve(w.last().id, true, envelope, "locked");
    await expect(failed).resolves.toEqual({ ok: true, value: JSON.parse(envelope), code: "locked" });
    const plain = ipc.invokeSettled("health_check");
    w.host().resolve(w.last().id, true, "null", "");
    await expect(plain).resolves.toEqual({ ok: true, value: null, code: null });
  });

  it("shows the user a sentence in place of an argument rejection's developer text, which goes to the console", async () => {
    const w = fakeWindow();
    const ipc = createIpc(windowCarrier(w.scope));
    const logged: unknown[][] = [];
    const error = vi.spyOn(console, "error").mockImplementation((...args: unknown[]) => void logged.push(args));
    const developerText = "invalid args `tuNgay` for command `ke_toan_list_chung_tu`: invalid value: string \"\"";
    const settled = ipc.invokeSettled("ke_toan_list_chung_tu", { mst: "0101", tuNgay: "" });
    w.host().resolve(w.last().id, false, developerText, CODE_INVALID_ARGS);
    await expect(settled).resolves.toEqual({ ok: false, error: TEXT_INVALID_ARGS, code: CODE_INVALID_ARGS });
    const plain = ipc.invoke("ke_toan_list_chung_tu", { mst: "0101", tuNgay: "" });
    w.host().resolve(w.last().id, false, developerText, CODE_INVALID_ARGS);
    await expect(plain).rejects.toBe(TEXT_INVALID_ARGS);
    expect(logged).toEqual([
      ["[ipc]", developerText],
      ["[ipc]", developerText],
    ]);
    error.mockRestore();
  });

  it.each([
    ["a reason worded for the user", "invalid args `params` for command `ke_toan_save_chung_tu`: Trường `so_ct` dài hơn 50 ký tự cho phép", CODE_INVALID_VALUE, invalidArgsReason("Trường `so_ct` dài hơn 50 ký tự cho phép")],
    ["a date refused in words", 'invalid args `tuNgay` for command `ke_toan_chay_thanh_tra_thue_ao`: Ngày "2025-02-30" không hợp lệ: cần một ngày có thật theo dạng YYYY-MM-DD', CODE_INVALID_VALUE, invalidArgsReason('Ngày "2025-02-30" không hợp lệ: cần một ngày có thật theo dạng YYYY-MM-DD')],
    ["a reason for the user in plain letters", "invalid args `mst` for command `thong_ke`: MST can 10 chu so", CODE_INVALID_VALUE, invalidArgsReason("MST can 10 chu so")],
    ["the reader's description of a mismatch", "invalid args `mst` for command `thong_ke`: invalid type: integer `5`, expected a string", CODE_INVALID_ARGS, TEXT_INVALID_ARGS],
    ["a developer's text with Vietnamese letters", "invalid args `ten` for command `thong_ke`: missing field `tên`", CODE_INVALID_ARGS, TEXT_INVALID_ARGS],
    ["a missing key", "invalid args `mst` for command `thong_ke`: command thong_ke missing required key mst", CODE_INVALID_ARGS, TEXT_INVALID_ARGS],
  ])("shows of an argument rejection %s what its code says", async (_name, developerText, code, shown) => {
    const w = fakeWindow();
    const ipc = createIpc(windowCarrier(w.scope));
    const error = vi.spyOn(console, "error").mockImplementation(() => undefined);
    const settled = ipc.invokeSettled("x");
    w.host().resolve(w.last().id, false, developerText, code);
    await expect(settled).resolves.toEqual({ ok: false, error: shown, code });
    expect(error).toHaveBeenCalledWith("[ipc]", developerText);
    error.mockRestore();
  });

  it("rejects with a text when the handler refuses the message", async () => {
    const scope: IpcScope = {
      webkit: { messageHandlers: { sokara: { postMessage: () => { throw new Error("gone"); } } } },
    };
    const warn = vi.spyOn(console, "warn").mockImplementation(() => undefined);
    await expect(createIpc(windowCarrier(scope)).invoke("x")).rejects.toBe("Không kết nối được với Sokara");
    // The web view's own words are the developer's.
    expect(warn).toHaveBeenCalledWith("[ipc]", "Không kết nối được với Sokara", "gone");
    warn.mockRestore();
  });
});

/** A stand-in EventSource that records its listeners and whether it was closed. */
class FakeEventSource {
  static last: FakeEventSource | undefined;
  listeners = new Map<string, (e: MessageEvent) => void>();
  closed = false;
  constructor(
    public url: string,
    public init?: EventSourceInit,
  ) {
    FakeEventSource.last = this;
  }
  addEventListener(name: string, fn: (e: MessageEvent) => void) {
    this.listeners.set(name, fn);
  }
  removeEventListener(name: string) {
    this.listeners.delete(name);
  }
  close() {
    this.closed = true;
  }
  send(name: string, data: string) {
    this.listeners.get(name)?.({ data } as MessageEvent);
  }
}

function bridgeScope(reply: (body: unknown) => Response | Promise<Response>) {
  const fetch = vi.fn(async (url: string, init: RequestInit) => {
    expect(url).toBe("/__ipc/invoke");
    expect(init.method).toBe("POST");
    expect(init.credentials).toBe("same-origin");
    return reply(JSON.parse(init.body as string));
  });
  return { fetch: fetch as unknown as typeof globalThis.fetch, EventSource: FakeEventSource as unknown as typeof EventSource };
}

describe("bridge carrier", () => {
  const json = (v: unknown, status = 200) => new Response(JSON.stringify(v), { status });
  it.each([
    ["a value", () => json({ ok: true, value: { success: true } }), { ok: { success: true } }],
    ["a null value", () => json({ ok: true, value: null }), { ok: null }],
    ["an error text", () => json({ ok: false, error: "Command x not found" }), { err: "Command x not found" }],
    ["a refusal of the bridge", () => new Response("Không có quyền truy cập cầu nối Sokara.\n", { status: 403 }),
      { err: "Không có quyền truy cập cầu nối Sokara." }],
    ["a body that is no envelope", () => new Response("<html>", { status: 200 }), { err: "Phản hồi không hợp lệ từ Sokara" }],
    ["a network failure", () => Promise.reject(new TypeError("Failed to fetch")),
      { err: "Không kết nối được với Sokara" }],
  ])("posts {cmd, args} and settles with %s", async (_n, reply, expected) => {
    let sent: unknown;
    const scope = bridgeScope((body) => ((sent = body), reply()));
    const call = createIpc(detectCarrier(scope)).invoke("lay_thong_bao_app", { page: 1, size: 10 });
    if ("ok" in expected) await expect(call).resolves.toEqual(expected.ok);
    else await expect(call).rejects.toBe(expected.err);
    expect(sent).toEqual({ cmd: "lay_thong_bao_app", args: { page: 1, size: 10 } });
  });

  it("takes the code beside a resolved envelope from the reply", async () => {
    const envelope = { success: false, data: null, error: "Hết phiên", message: null };
    const ipc = createIpc(detectCarrier(bridgeScope(() => json({ ok: true, value: envelope, code: "session_expired" }))));
    await expect(ipc.invokeSettled("dong_bo_gdt")).resolves.toEqual({ ok: true, value: envelope, code: "session_expired" });
  });

  it("takes the stable code of a rejection from the reply", async () => {
    const ipc = createIpc(
      detectCarrier(bridgeScope(() => json({ ok: false, error: "Command watch not found", code: "not_in_this_build" }))),
    );
    await expect(ipc.invokeSettled("plugin:fs|watch")).resolves.toEqual({
      ok: false,
      error: "Command watch not found",
      code: "not_in_this_build",
    });
  });

  it("hears named events on one stream and closes it when the last listener goes", async () => {
    const ipc = createIpc(httpCarrier(bridgeScope(() => json({ ok: true, value: null }))));
    const got: [string, unknown][] = [];
    const stopA = await ipc.listen("ocr-progress", (e) => got.push([e.event, e.payload]));
    const stopB = await ipc.listen("research-progress", (e) => got.push([e.event, e.payload]));
    const source = FakeEventSource.last!;
    expect(source.url).toBe("/__ipc/events");
    source.send("ocr-progress", '{"stage":"ocr"}');
    source.send("research-progress", '"bước 2"');
    expect(got).toEqual([
      ["ocr-progress", { stage: "ocr" }],
      ["research-progress", "bước 2"],
    ]);
    stopA();
    expect(source.closed).toBe(false);
    expect(source.listeners.has("ocr-progress")).toBe(false);
    stopB();
    expect(source.closed).toBe(true);
  });
});
