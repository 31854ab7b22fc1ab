// The front end's one door to the back end: commands, events and file drag-and-drop.
//
// Pages call `invoke`, `listen`, `once`, `unlisten` and `onDragDrop` and never learn how the call travels. At the
// first use the module picks its carrier from what the page finds around it:
// - inside the desktop window, the WebKit script-message handler "sokara" (the window channel, see README.md);
// - in a browser opened on the loopback bridge, HTTP on the page's own origin (POST /__ipc/invoke and the event
//   stream /__ipc/events; the bridge's token travels in the cookie that visiting /?k=TOKEN set).
//
// A call resolves with the command's JSON value and rejects with a plain text (a string), whatever the carrier.
// `invokeSettled` gives the same call as a value, with the stable code the back end may set beside a rejection's
// text (CODE_NOT_IN_THIS_BUILD, a kind of failure) or beside a reply envelope that holds a failure, so that the call
// layer never has to read the text to know what happened. The codes come with the generated command map.

import { CODE_INVALID_ARGS, CODE_INVALID_VALUE, type EventName, type EventPayloads } from "./commands.generated";

export { CODE_INVALID_ARGS, CODE_INVALID_VALUE, CODE_NOT_IN_THIS_BUILD } from "./commands.generated";
/** What the user reads in place of an argument rejection's text, which goes to the console. */
export const TEXT_INVALID_ARGS = "Dữ liệu gửi đi chưa hợp lệ, vui lòng kiểm tra lại các ô đã nhập.";
/** What the user reads of an argument rejection whose reason the back end wrote for the user. */
export const invalidArgsReason = (reason: string) => `Dữ liệu gửi đi chưa hợp lệ: ${reason}`;

// An argument rejection is "invalid args `{key}` for command `{name}`: " and then why. The prefix is fixed by the
// dispatcher; what follows is the user's to read when the code says so (CODE_INVALID_VALUE: a date that is no day, a
// text longer than its field allows), else the developer's description of a value of the wrong shape.
const ARGS_PREFIX = /^invalid args `[^`]*` for command `[^`]*`: ([\s\S]+)$/;

/** The user's text of an argument rejection: the back end's reason when it wrote one for the user, else a sentence. */
export function invalidArgsText(text: string, code: string | null): string {
  const reason = ARGS_PREFIX.exec(text.trim())?.[1]?.trim() ?? "";
  return code === CODE_INVALID_VALUE && reason ? invalidArgsReason(reason) : TEXT_INVALID_ARGS;
}

/**
 * How a call settled: its value with the code the back end set beside it (a reply envelope's failure of a kind), or
 * the rejection's text and the stable code beside it (null when none).
 */
export type Settled = { ok: true; value: unknown; code?: string | null } | { ok: false; error: string; code: string | null };

/** What a carrier resolves with: the value and the code beside it (null when none). */
export interface Resolved {
  value: unknown;
  code: string | null;
}

/** What a carrier rejects with: the text and, when the back end set one, its stable code. */
export interface CallFailure {
  text: string;
  code: string | null;
}

/** How one carrier moves calls and events. `invoke` rejects with a CallFailure; `watch` returns its stop function. */
export interface Carrier {
  invoke(cmd: string, args: Record<string, unknown>): Promise<Resolved>;
  watch(event: string, deliver: (payload: unknown) => void): () => void;
}

/** One delivery to a listener: the event name, the listener's id and the payload the back end sent. */
export interface IpcEvent<T> {
  event: string;
  id: number;
  payload: T;
}

export type EventCallback<T> = (event: IpcEvent<T>) => void;
export type UnlistenFn = () => void;

/** The window's file drag-and-drop, as the window host reports it (paths of the dragged files, window position). */
export type DragDropEvent =
  | { type: "enter"; paths: string[]; position: { x: number; y: number } }
  | { type: "over"; position: { x: number; y: number } }
  | { type: "drop"; paths: string[]; position: { x: number; y: number } }
  | { type: "leave" };

/** The event name under which the window host sends drag-and-drop. */
export const DRAG_DROP_EVENT = "sokara://drag-drop";

/** The name of the WebKit script-message handler of the window channel. */
export const WINDOW_HANDLER = "sokara";

const TEXT_NO_BACKEND = "Không kết nối được với Sokara";
const TEXT_BAD_REPLY = "Phản hồi không hợp lệ từ Sokara";

export interface IpcClient {
  invoke<T = unknown>(cmd: string, args?: Record<string, unknown>): Promise<T>;
  invokeSettled(cmd: string, args?: Record<string, unknown>): Promise<Settled>;
  listen<T = unknown>(event: string, handler: EventCallback<T>): Promise<UnlistenFn>;
  once<T = unknown>(event: string, handler: EventCallback<T>): Promise<UnlistenFn>;
  unlisten(event: string, eventId: number): void;
  onDragDrop(handler: (event: DragDropEvent) => void): Promise<UnlistenFn>;
}

/** The plain text of anything a carrier or a page may throw. */
function errorText(error: unknown): string {
  if (typeof error === "string") return error;
  if (error instanceof Error) return error.message;
  return String(error);
}

const failure = (text: string, code: string | null = null): CallFailure => ({ text, code });

/** A call that never reached the back end: the user reads that, the web view's own words go to the console. */
function unreachable(error: unknown): CallFailure {
  console.warn("[ipc]", TEXT_NO_BACKEND, errorText(error));
  return failure(TEXT_NO_BACKEND);
}

/** A carrier's rejection as a CallFailure (anything else a carrier may throw has no code). */
function failureOf(error: unknown): CallFailure {
  if (error !== null && typeof error === "object" && typeof (error as CallFailure).text === "string") {
    const { text, code } = error as CallFailure;
    return failure(text, typeof code === "string" ? code : null);
  }
  return failure(errorText(error));
}

/** A call layer over one carrier; listeners of one event share one subscription of the carrier. */
export function createIpc(carrier: Carrier): IpcClient {
  const listeners = new Map<string, { handlers: Map<number, EventCallback<unknown>>; stop: () => void }>();
  let nextId = 1;

  function unlisten(event: string, eventId: number): void {
    const entry = listeners.get(event);
    if (!entry || !entry.handlers.delete(eventId)) return;
    if (entry.handlers.size === 0) {
      listeners.delete(event);
      entry.stop();
    }
  }

  function subscribe(event: string, handler: EventCallback<unknown>): UnlistenFn {
    const id = nextId++;
    let entry = listeners.get(event);
    if (!entry) {
      const handlers = new Map<number, EventCallback<unknown>>();
      // A handler may unlisten while we deliver, so deliver to a copy.
      const stop = carrier.watch(event, (payload) => {
        for (const [hid, h] of [...handlers]) h({ event, id: hid, payload });
      });
      entry = { handlers, stop };
      listeners.set(event, entry);
    }
    entry.handlers.set(id, handler);
    return () => unlisten(event, id);
  }

  async function invokeSettled(cmd: string, args: Record<string, unknown> = {}): Promise<Settled> {
    try {
      const { value, code } = await carrier.invoke(cmd, args);
      return { ok: true, value, code };
    } catch (error) {
      const { text, code } = failureOf(error);
      if (code === CODE_INVALID_ARGS || code === CODE_INVALID_VALUE) {
        // A page sent what the command cannot take: the developer reads which key and why, the user the back end's
        // reason when it wrote one for the user, else a sentence.
        console.error("[ipc]", text);
        return { ok: false, error: invalidArgsText(text, code), code };
      }
      return { ok: false, error: text, code };
    }
  }

  const client: IpcClient = {
    async invoke<T>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
      const settled = await invokeSettled(cmd, args);
      if (!settled.ok) throw settled.error;
      return settled.value as T;
    },
    invokeSettled,
    async listen<T>(event: string, handler: EventCallback<T>): Promise<UnlistenFn> {
      return subscribe(event, handler as EventCallback<unknown>);
    },
    async once<T>(event: string, handler: EventCallback<T>): Promise<UnlistenFn> {
      const stop = subscribe(event, (e) => {
        stop();
        (handler as EventCallback<unknown>)(e);
      });
      return stop;
    },
    unlisten,
    onDragDrop(handler) {
      return client.listen<DragDropEvent>(DRAG_DROP_EVENT, (e) => handler(e.payload));
    },
  };
  return client;
}

/** Events by name, fanned out to the deliverers that watch them. */
class Watchers {
  private byName = new Map<string, Set<(payload: unknown) => void>>();

  add(event: string, deliver: (payload: unknown) => void): { first: boolean; stop: () => boolean } {
    let set = this.byName.get(event);
    const first = !set;
    if (!set) this.byName.set(event, (set = new Set()));
    set.add(deliver);
    const own = set;
    return {
      first,
      // True when this was the last deliverer of the event.
      stop: () => {
        own.delete(deliver);
        if (own.size > 0 || this.byName.get(event) !== own) return false;
        this.byName.delete(event);
        return true;
      },
    };
  }

  deliver(event: string, payload: unknown): void {
    for (const d of [...(this.byName.get(event) ?? [])]) d(payload);
  }

  get size(): number {
    return this.byName.size;
  }
}

/** The globals the carriers use; `globalThis` in a page, a stand-in in tests. */
export interface IpcScope {
  webkit?: { messageHandlers?: Record<string, { postMessage(message: unknown): void } | undefined> };
  __sokara_ipc?: WindowChannelCallbacks;
  fetch?: typeof fetch;
  EventSource?: typeof EventSource;
}

/** What the window host calls in the page (see README.md). Arguments are values, never script text. */
export interface WindowChannelCallbacks {
  resolve(id: number, ok: boolean, text: string, code?: string): void;
  event(name: string, payloadJson: string): void;
}

/** The window channel: post {id, cmd, args} as JSON text, take replies and events through `__sokara_ipc`. */
export function windowCarrier(scope: IpcScope): Carrier {
  const handler = scope.webkit?.messageHandlers?.[WINDOW_HANDLER];
  if (!handler) throw new Error("window channel not present");
  const pending = new Map<number, { resolve: (v: Resolved) => void; reject: (e: CallFailure) => void }>();
  const watchers = new Watchers();
  let nextId = 1;

  scope.__sokara_ipc = {
    resolve(id, ok, text, code) {
      const call = pending.get(id);
      if (!call) return;
      pending.delete(id);
      const given = typeof code === "string" && code ? code : null;
      if (!ok) return call.reject(failure(String(text), given));
      try {
        call.resolve({ value: JSON.parse(text), code: given });
      } catch {
        call.reject(failure(TEXT_BAD_REPLY));
      }
    },
    event(name, payloadJson) {
      let payload: unknown;
      try {
        payload = JSON.parse(payloadJson);
      } catch {
        return;
      }
      watchers.deliver(name, payload);
    },
  };

  return {
    invoke(cmd, args) {
      return new Promise((resolve, reject) => {
        const id = nextId++;
        pending.set(id, { resolve, reject });
        try {
          handler.postMessage(JSON.stringify({ id, cmd, args }));
        } catch (error) {
          pending.delete(id);
          reject(unreachable(error));
        }
      });
    },
    watch(event, deliver) {
      return watchers.add(event, deliver).stop;
    },
  };
}

/** The loopback bridge: calls as POST /__ipc/invoke, events from one EventSource on /__ipc/events. */
export function httpCarrier(scope: IpcScope): Carrier {
  if (!scope.fetch || !scope.EventSource) throw new Error("HTTP carrier needs fetch and EventSource");
  // A page's fetch must be called on its window, or the browser refuses it.
  const doFetch: typeof fetch = scope.fetch.bind(scope);
  const Source: typeof EventSource = scope.EventSource;
  const watchers = new Watchers();
  let source: EventSource | undefined;
  const relays = new Map<string, (e: MessageEvent) => void>();

  async function invoke(cmd: string, args: Record<string, unknown>): Promise<Resolved> {
    let response: Response;
    try {
      response = await doFetch("/__ipc/invoke", {
        method: "POST",
        headers: { "Content-Type": "application/json" },
        credentials: "same-origin",
        body: JSON.stringify({ cmd, args }),
      });
    } catch (error) {
      throw unreachable(error);
    }
    const body = await response.text();
    // Refusals of the bridge itself (token, origin, malformed call) come as plain text with an error status.
    if (!response.ok) throw failure(body.trim() || `${TEXT_NO_BACKEND} (HTTP ${response.status})`);
    let reply: { ok?: unknown; value?: unknown; error?: unknown; code?: unknown };
    try {
      reply = JSON.parse(body);
    } catch {
      throw failure(TEXT_BAD_REPLY);
    }
    const code = typeof reply.code === "string" && reply.code ? reply.code : null;
    if (reply.ok === true) return { value: reply.value, code };
    if (reply.ok === false) throw failure(String(reply.error), code);
    throw failure(TEXT_BAD_REPLY);
  }

  function watch(event: string, deliver: (payload: unknown) => void): () => void {
    const { first, stop } = watchers.add(event, deliver);
    if (!source) source = new Source("/__ipc/events", { withCredentials: true });
    if (first) {
      const relay = (e: MessageEvent) => {
        let payload: unknown;
        try {
          payload = JSON.parse(String(e.data));
        } catch {
          return;
        }
        watchers.deliver(event, payload);
      };
      relays.set(event, relay);
      source.addEventListener(event, relay as EventListener);
    }
    return () => {
      if (!stop()) return;
      const relay = relays.get(event);
      relays.delete(event);
      if (relay) source?.removeEventListener(event, relay as EventListener);
      // Each open stream holds a connection of the bridge; give it back when nobody listens.
      if (watchers.size === 0) {
        source?.close();
        source = undefined;
      }
    };
  }

  return { invoke, watch };
}

/** The carrier this page has: the window channel when the window host installed it, else the bridge's HTTP. */
export function detectCarrier(scope: IpcScope): Carrier {
  if (scope.webkit?.messageHandlers?.[WINDOW_HANDLER]) return windowCarrier(scope);
  return httpCarrier(scope);
}

let defaultClient: IpcClient | undefined;

function ipc(): IpcClient {
  defaultClient ??= createIpc(detectCarrier(globalThis as unknown as IpcScope));
  return defaultClient;
}

/** Calls a back-end command (or a "plugin:" service) by name with one object of named arguments. */
export function invoke<T = unknown>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  return ipc().invoke<T>(cmd, args);
}

/** The same call as `invoke`, settled as a value: never rejects; a rejection carries its stable code. */
export function invokeSettled(cmd: string, args: Record<string, unknown> = {}): Promise<Settled> {
  return ipc().invokeSettled(cmd, args);
}

/** Hears every delivery of the back end's event `event` until the returned function is called. */
export function listen<E extends EventName>(event: E, handler: EventCallback<EventPayloads[E]>): Promise<UnlistenFn> {
  return ipc().listen<EventPayloads[E]>(event, handler);
}

/** Hears the next delivery of the back end's event `event` only. */
export function once<E extends EventName>(event: E, handler: EventCallback<EventPayloads[E]>): Promise<UnlistenFn> {
  return ipc().once<EventPayloads[E]>(event, handler);
}

/** Removes the listener `eventId` of `event` (the id each delivery carries). */
export function unlisten(event: string, eventId: number): void {
  ipc().unlisten(event, eventId);
}

/** Hears the window's file drag-and-drop (enter, over, drop with the paths, leave). */
export function onDragDrop(handler: (event: DragDropEvent) => void): Promise<UnlistenFn> {
  return ipc().onDragDrop(handler);
}

let nextChannel = 1;

/**
 * A one-call message channel for a shell service that reports progress (the updater's download): its `name` goes in
 * the call's arguments (`onEvent`), and the service sends each message as an event of that name. `close` stops
 * listening; call it when the call has settled.
 */
export async function openChannel(onMessage: (message: unknown) => void): Promise<{ name: string; close: UnlistenFn }> {
  const name = `sokara-channel:${nextChannel++}`;
  const close = await ipc().listen(name, (e) => onMessage(e.payload));
  return { name, close };
}
