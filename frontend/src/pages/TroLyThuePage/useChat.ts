// The chat of the assistant page: the local sessions and their messages, asking (quick, deep, and streamed when the
// quick ask is not there), "Hủy", and the sync of the chat to the backend.
//
// Every ask writes only into its own two placeholders, found by id, so a reply that comes after "Hủy" and a newer
// question never touches the newer answer; a streamed ask hears only the events of its own stream id. The back end
// stores a question before it asks: an ask that fails leaves it in the session, marked unanswered, and the page then
// offers to ask it again ("Hỏi lại"), which answers that stored question in place.
import { useCallback, useRef, useState } from "react";

import { EVENTS, type RagChatMessage, type RagChatSession } from "../../ipc/commands.generated";
import { callApi, failureText } from "../../ipc/call";
import { listen, type UnlistenFn } from "../../ipc/index";
import { useDraft } from "../../shared/drafts";
import {
  asksForStream,
  cleanErrorText,
  progressText,
  type PrivacyMode,
  type QueryMode,
  questionRecord,
  sessionTitleFor,
} from "./assistantRules";
import { fillFromAnswer, readStreamedAnswer } from "./replies";
import { T } from "./texts";
import type { PageCore } from "./usePageCore";

export const MIN_QUESTION = 3;

/** A chat message with nothing but its id, session, role, text, attachments and time. */
export function chatMessage(id: string, sessionId: string, role: string, content: string, attached: string[], at: string) {
  const m: RagChatMessage = {
    id,
    session_id: sessionId,
    role,
    content,
    sources: [],
    citations: [],
    confidence: null,
    intent: null,
    reasoning_summary: null,
    attached_doc_ids: attached,
    used_web_fallback: false,
    guard_passed: null,
    as_of_date: null,
    created_at: at,
    unanswered: false,
  };
  return m;
}

let streamSeq = 0;

/** The id of the newest stored question of the session with this text that has no answer; null when none. */
async function unansweredQuestionId(sessionId: string, question: string): Promise<string | null> {
  const r = await callApi("rag_list_chat_messages", { sessionId }, T.messagesFailed);
  if (r.kind !== "ok") return null;
  const waiting = (r.data?.items ?? []).filter((m) => m.role === "user" && m.unanswered && m.content === question);
  return waiting.length ? waiting[waiting.length - 1].id : null;
}

const blankQuestion = () => "";
const questionIsBlank = (q: string) => q === "";
const readQuestion = (stored: unknown) => (typeof stored === "string" ? stored : null);

export function useChat(core: PageCore, opts: { activeMST: string; online: boolean }) {
  const [sessions, setSessions] = useState<RagChatSession[]>([]);
  // Why the sessions could not be read ("" after a read that succeeded): the list then says so, never "no history".
  const [sessionsFailure, setSessionsFailure] = useState("");
  const [messages, setMessages] = useState<RagChatMessage[]>([]);
  // The question being typed is the company's draft: it outlives a visit to another page until it is asked.
  const [input, setInput] = useDraft("assistant-question", opts.activeMST, blankQuestion, questionIsBlank, readQuestion);
  const [typing, setTyping] = useState("");
  const [privacy, setPrivacy] = useState<PrivacyMode>("private_mask");
  const [mode, setMode] = useState<QueryMode>("quick_lookup");
  // The newest ask: only it may clear the typing label and the busy flag when it ends.
  const askRun = useRef(0);
  const { setBusy, busyRef, setWarning, sessionIdRef, setSessionId, showError, status } = core;

  const patchMessage = useCallback((id: string, patch: (m: RagChatMessage) => RagChatMessage) => {
    setMessages((ms) => ms.map((m) => (m.id === id ? patch(m) : m)));
  }, []);

  /**
   * Loads the messages of `id` without the busy flag and gives them; a failure is silent (null), a reply for another
   * session is dropped.
   */
  const loadMessagesQuietly = useCallback(
    async (id: string): Promise<RagChatMessage[] | null> => {
      const r = await callApi("rag_list_chat_messages", { sessionId: id }, T.messagesFailed);
      if (r.kind !== "ok") return null;
      const items = r.data?.items ?? [];
      if (sessionIdRef.current === id) setMessages(items);
      return items;
    },
    [sessionIdRef],
  );

  /** Loads the sessions and shows `named` (else the current one) when listed, else the first; false on failure. */
  const loadSessions = useCallback(
    async (named?: string | null): Promise<boolean> => {
      const r = await callApi("rag_list_chat_sessions", {}, T.sessionsFailed);
      if (r.kind !== "ok") {
        const why = failureText(r, T.sessionsFailed);
        setSessionsFailure(why === T.sessionsFailed ? why : `${T.sessionsFailed}: ${why}`);
        showError(why);
        return false;
      }
      setSessionsFailure("");
      const items = r.data?.items ?? [];
      setSessions(items);
      const want = named ?? sessionIdRef.current;
      const shown = items.find((s) => s.id === want) ?? items[0];
      if (!shown) {
        setSessionId(null);
        setMessages([]);
        return true;
      }
      setSessionId(shown.id);
      void loadMessagesQuietly(shown.id);
      return true;
    },
    [showError, sessionIdRef, setSessionId, loadMessagesQuietly],
  );

  const chooseSession = useCallback(
    async (id: string) => {
      setSessionId(id);
      setBusy(true);
      setWarning("");
      const r = await callApi("rag_list_chat_messages", { sessionId: id }, T.messagesFailed);
      if (sessionIdRef.current === id) {
        if (r.kind === "ok") setMessages(r.data?.items ?? []);
        else {
          setMessages([]);
          showError(failureText(r, T.messagesFailed));
        }
      }
      setBusy(false);
    },
    [setSessionId, setBusy, setWarning, sessionIdRef, showError],
  );

  const newSession = useCallback(async () => {
    setBusy(true);
    setWarning("");
    const r = await callApi("rag_create_chat_session", { params: { title: T.defaultSessionTitle } }, T.createSessionFailed);
    if (r.kind === "ok" && r.data) {
      const created = r.data;
      setSessions((s) => [created, ...s.filter((x) => x.id !== created.id)]);
      setSessionId(created.id);
      setMessages([]);
      core.setAttached(() => []);
    } else {
      setWarning(failureText(r, T.createSessionFailed) || T.createSessionFailed);
    }
    setBusy(false);
  }, [core, setBusy, setWarning, setSessionId]);

  const deleteSession = useCallback(
    async (id: string) => {
      if (!window.confirm(T.confirmDeleteSession)) return;
      setBusy(true);
      const r = await callApi("rag_delete_chat_session", { sessionId: id }, T.deleteSessionFailed);
      if (r.kind === "ok") await loadSessions();
      else setWarning(failureText(r, T.deleteSessionFailed));
      setBusy(false);
    },
    [setBusy, setWarning, loadSessions],
  );

  const syncChat = useCallback(async () => {
    if (!opts.online) return setWarning(T.syncOffline);
    status("");
    setBusy(true);
    const r = await callApi("rag_sync_chat", {}, T.syncFailed);
    if (r.kind === "ok") status(r.message || T.synced);
    else setWarning(failureText(r, T.syncFailed));
    setBusy(false);
  }, [opts.online, setWarning, status, setBusy]);

  /** Asks `given` (else the typed question), or asks again the stored question `again` that has no answer. */
  const send = useCallback(
    async (given: string | undefined, again: RagChatMessage | null) => {
      const question = (again ? again.content : (given ?? input)).trim();
      if (question.length < MIN_QUESTION) return setWarning(T.tooShort);
      if (busyRef.current) return setWarning(T.stillBusy);
      if (!opts.online) return setWarning(T.askOffline);

      const run = ++askRun.current;
      const isNewest = () => askRun.current === run;
      const restoreQuestion = () => {
        if (!again) setInput((typed) => (typed.trim() ? typed : question));
      };
      setBusy(true);
      setWarning("");
      status("");
      setTyping(T.sending);
      if (!again) setInput("");
      const taken = again ? again.attached_doc_ids : core.attachedRef.current;
      if (!again) core.setAttached(() => []);

      let sessionId = again ? again.session_id : sessionIdRef.current;
      if (!sessionId) {
        const created = await callApi(
          "rag_create_chat_session",
          { params: { title: sessionTitleFor(question) } },
          T.createSessionForAskFailed,
        );
        if (created.kind !== "ok" || !created.data) {
          showError(failureText(created, T.createSessionForAskFailed) || T.createSessionForAskFailed);
          if (isNewest()) {
            setTyping("");
            setBusy(false);
          }
          restoreQuestion();
          return;
        }
        const session = created.data;
        sessionId = session.id;
        setSessions((s) => [session, ...s.filter((x) => x.id !== session.id)]);
        setSessionId(session.id);
      }

      const now = Date.now();
      const at = new Date(now).toISOString();
      const userId = `tmp-user-${now}`;
      const assistantId = `tmp-assistant-${now}`;
      // Asked again, the question is already on screen as stored: only the answer's placeholder is added.
      setMessages((ms) => [
        ...(again ? ms.map((m) => (m.id === again.id ? { ...m, unanswered: false } : m)) : ms),
        ...(again ? [] : [chatMessage(userId, sessionId, "user", question, taken, at)]),
        chatMessage(assistantId, sessionId, "assistant", "", taken, at),
      ]);
      const record = {
        ...questionRecord({
          question,
          mst: opts.activeMST,
          sessionId,
          attached: taken,
          privacy,
          mode,
        }),
        ...(again ? { retry_message_id: again.id } : {}),
      };
      setTyping(mode === "deep_research" ? T.researching : T.asking);

      let stopStream: UnlistenFn | null = null;
      let placed = false;
      try {
        let reply =
          mode === "deep_research"
            ? await callApi("rag_research_ask", { params: record }, T.noAnswer)
            : await callApi("rag_ask", { params: record }, T.noAnswer);
        if (mode === "quick_lookup" && reply.kind === "failed" && asksForStream(reply.error)) {
          const streamId = `ask-${now}-${++streamSeq}`;
          stopStream = await listen(EVENTS.ragStream, (e) => {
            const ev = e.payload;
            if (ev.stream_id !== streamId) return;
            if (ev.event === "status") {
              if (isNewest()) setTyping(progressText(ev, T.streamStatus));
            } else if (ev.event === "token" && ev.delta) {
              const delta = ev.delta;
              patchMessage(assistantId, (m) => ({ ...m, content: m.content + delta }));
            } else if (ev.event === "done") {
              const answer = readStreamedAnswer(ev.data);
              if (answer) patchMessage(assistantId, (m) => fillFromAnswer(m, answer));
            }
          });
          // The plain ask stored the question before it failed: the streamed one answers that question in place.
          const stored = again ? again.id : await unansweredQuestionId(sessionId, question);
          const streamed = stored ? { ...record, retry_message_id: stored } : record;
          reply = await callApi("rag_ask_stream", { params: streamed, streamId }, T.noAnswer);
        }
        const answer = reply.kind === "ok" ? reply.data : null;
        if (!answer) throw failureText(reply, T.noAnswer) || T.noAnswer;

        if (answer.warnings.length) status(answer.warnings.join(" · "));
        if (answer.guard_passed === false) setWarning(T.guardFailed);
        patchMessage(assistantId, (m) => fillFromAnswer(m, answer));
        placed = true;
        const used = answer.session_id || sessionId;
        if (!(await loadSessions(used))) await loadMessagesQuietly(used);
      } catch (e) {
        if (!placed) {
          setMessages((ms) => ms.filter((m) => m.id !== userId && m.id !== assistantId));
          // The question was stored before it was asked: it shows as stored, with "Hỏi lại". Only one the store
          // does not hold goes back into the input.
          const stored = await loadMessagesQuietly(sessionId);
          const kept = stored?.some((m) => m.role === "user" && m.unanswered && m.content === question) ?? false;
          if (!kept) restoreQuestion();
        }
        showError(cleanErrorText(e));
      } finally {
        stopStream?.();
        if (isNewest()) {
          setTyping("");
          setBusy(false);
        }
      }
    },
    [input, opts.online, opts.activeMST, privacy, mode, core, busyRef, setBusy, setWarning, status, sessionIdRef, setSessionId, showError, patchMessage, loadSessions, loadMessagesQuietly],
  );
  const ask = useCallback((given?: string) => send(given, null), [send]);
  const askAgain = useCallback((m: RagChatMessage) => send(undefined, m), [send]);

  /** "Hủy": frees the send button; the pending ask still places its answer when it comes. */
  const cancel = useCallback(() => {
    if (!busyRef.current) return;
    askRun.current++;
    setBusy(false);
    setTyping("");
    setWarning(T.cancelled);
  }, [busyRef, setBusy, setWarning]);

  return {
    sessions,
    sessionsFailure,
    messages,
    input,
    setInput,
    typing,
    setTyping,
    privacy,
    cyclePrivacy: (next: PrivacyMode) => setPrivacy(next),
    mode,
    setMode,
    loadSessions,
    chooseSession,
    newSession,
    deleteSession,
    syncChat,
    ask,
    askAgain,
    cancel,
  };
}

export type Chat = ReturnType<typeof useChat>;
