// The chat tab: the local sessions on the left; the conversation (answers on the left, the user's messages on the
// right, citations and sources under each answer) with the composer on the right.
import {
  Bot,
  BrainCircuit,
  Cpu,
  Download,
  EyeOff,
  MessageSquarePlus,
  MoreHorizontal,
  Paperclip,
  RotateCcw,
  Send,
  Shield,
  ShieldCheck,
  UploadCloud,
  X,
  Zap,
} from "lucide-react";
import { useEffect, useRef, useState } from "react";
import Markdown from "react-markdown";

import type { RagChatMessage, RagCitation, RagEmbedStatus } from "../../ipc/commands.generated";
import { FailureNotice } from "../../shared/listKit";
import { citationLabel, formatTime, nextPrivacy, webAddress } from "./assistantRules";
import type { RagLocalDocument } from "../../ipc/commands.generated";
import { T } from "./texts";
import type { Chat } from "./useChat";
import { MIN_QUESTION } from "./useChat";
import type { PageCore } from "./usePageCore";

const ATTACH_CHIPS = 8;

interface Props {
  core: PageCore;
  chat: Chat;
  online: boolean;
  localDocs: RagLocalDocument[];
  model: RagEmbedStatus | null;
  downloading: boolean;
  onDownloadModel(): void;
  onAttachFile(): void;
  onOpenCitation(c: RagCitation): void;
}

function Typing({ label }: { label: string }) {
  return (
    <span className="rag-typing" role="status">
      <span className="rag-dots" aria-hidden="true">
        <i />
        <i />
        <i />
      </span>
      {label || T.typingDefault}
    </span>
  );
}

function AnswerDetails({ m, onOpenCitation }: { m: RagChatMessage; onOpenCitation(c: RagCitation): void }) {
  return (
    <>
      {m.reasoning_summary && <p className="rag-reasoning">{m.reasoning_summary}</p>}
      {(typeof m.confidence === "number" || (m.intent && T.intents[m.intent]) || m.used_web_fallback) && (
        <div className="rag-badges">
          {typeof m.confidence === "number" && (
            <span className="badge">{T.confidence(Math.round(m.confidence * 100))}</span>
          )}
          {m.intent && T.intents[m.intent] && <span className="badge">{T.intents[m.intent]}</span>}
          {m.used_web_fallback && <span className="badge tone-amber">{T.webFallback}</span>}
        </div>
      )}
      {m.citations.length > 0 && (
        <div className="rag-citations">
          <div className="rag-block-label">{T.citations}</div>
          {m.citations.map((c, i) => (
            <button key={`${c.id}-${i}`} type="button" className="rag-citation" onClick={() => onOpenCitation(c)}>
              <span className="rag-citation-label">{citationLabel(c)}</span>
              {c.quote && <span className="rag-quote">{c.quote}</span>}
              <span className="rag-citation-foot">{T.citationOpen}</span>
            </button>
          ))}
        </div>
      )}
      {m.sources.length > 0 && (
        <div className="rag-sources">
          {m.sources.map((s, i) => (
            <div key={i} className="rag-source">
              <div className="rag-source-title">
                {s.title}
                {s.article ? ` · ${s.article}` : ""}
              </div>
              {s.quote && <div className="rag-quote">{s.quote}</div>}
              <div className="rag-source-foot">
                <span>{T.score(s.score)}</span>
                {webAddress(s.url) && (
                  <a href={webAddress(s.url) ?? undefined} target="_blank" rel="noopener noreferrer">
                    {T.openSource}
                  </a>
                )}
              </div>
            </div>
          ))}
        </div>
      )}
    </>
  );
}

function Message({
  m,
  last,
  busy,
  online,
  typing,
  titleOf,
  onOpenCitation,
  onAskAgain,
}: {
  m: RagChatMessage;
  last: boolean;
  busy: boolean;
  online: boolean;
  typing: string;
  titleOf(id: string): string;
  onOpenCitation(c: RagCitation): void;
  onAskAgain(m: RagChatMessage): void;
}) {
  const mine = m.role === "user";
  const pending = !mine && last && busy;
  return (
    <div className={`rag-message ${mine ? "rag-user" : "rag-assistant"}`} data-message-id={m.id}>
      {!mine && (
        <span className={`rag-avatar${busy && last ? " pulsing" : ""}`} aria-hidden="true">
          <Bot size={16} />
        </span>
      )}
      <div className="rag-bubble">
        <div className="rag-bubble-head">
          <strong>{mine ? T.you : T.assistant}</strong>
          <span className="muted">{formatTime(m.created_at)}</span>
        </div>
        {m.attached_doc_ids.length > 0 && (
          <div className="rag-pills">
            {m.attached_doc_ids.map((id) => (
              <span key={id} className="chip small">
                {titleOf(id)}
              </span>
            ))}
          </div>
        )}
        {mine ? (
          <div className="rag-plain">{m.content}</div>
        ) : pending && !m.content ? (
          <Typing label={typing} />
        ) : (
          <div className="markdown rag-answer">
            <Markdown skipHtml>{m.content}</Markdown>
            {pending && <span className="rag-caret" aria-hidden="true" />}
          </div>
        )}
        {!mine && !(pending && !m.content) && <AnswerDetails m={m} onOpenCitation={onOpenCitation} />}
        {mine && m.unanswered && (
          <div className="rag-unanswered">
            <span className="muted">{T.unanswered}</span>
            <button
              type="button"
              className="btn small"
              title={T.askAgainTip}
              disabled={busy || !online}
              onClick={() => onAskAgain(m)}
            >
              <RotateCcw size={14} aria-hidden="true" />
              {T.askAgain}
            </button>
          </div>
        )}
      </div>
    </div>
  );
}

export function ChatTab({
  core,
  chat,
  online,
  localDocs,
  model,
  downloading,
  onDownloadModel,
  onAttachFile,
  onOpenCitation,
}: Props) {
  const { busy, sessionId, attached, warning } = core;
  const [menuFor, setMenuFor] = useState<string | null>(null);
  const end = useRef<HTMLDivElement>(null);

  useEffect(() => {
    end.current?.scrollIntoView?.({ behavior: "smooth", block: "end" });
  }, [chat.messages, busy, chat.typing]);

  // Any click outside an open session menu closes it.
  useEffect(() => {
    if (!menuFor) return;
    const close = () => setMenuFor(null);
    const t = setTimeout(() => document.addEventListener("click", close), 0);
    return () => {
      clearTimeout(t);
      document.removeEventListener("click", close);
    };
  }, [menuFor]);

  const current = chat.sessions.find((s) => s.id === sessionId);
  const titleOf = (id: string) => localDocs.find((d) => d.doc_id === id)?.title || id;
  const last = chat.messages[chat.messages.length - 1];
  const ready = model?.ready_on_disk === true;
  const toggleAttach = (id: string) =>
    core.setAttached((a) => (a.includes(id) ? a.filter((x) => x !== id) : [...a, id]));

  return (
    <div className="rag-chat">
      <aside className="card rag-sessions">
        <div className="rag-sessions-head">
          <h2>{T.sessionsHeading}</h2>
          <div className="toolbar">
            <button
              type="button"
              className="icon-button small"
              title={T.syncTip}
              aria-label={T.syncTip}
              disabled={busy || !online}
              onClick={() => void chat.syncChat()}
            >
              <UploadCloud size={16} />
            </button>
            <button
              type="button"
              className="btn"
              title={T.newSessionTip}
              disabled={busy}
              onClick={() => void chat.newSession()}
            >
              <MessageSquarePlus size={16} aria-hidden="true" />
              {T.newSession}
            </button>
          </div>
        </div>
        {chat.sessionsFailure && (
          <FailureNotice failure={{ text: chat.sessionsFailure, retry: () => void chat.loadSessions() }} />
        )}
        {chat.sessions.length === 0 ? (
          !chat.sessionsFailure && <p className="muted">{T.noSessions}</p>
        ) : (
          <ul className="rag-session-list">
            {chat.sessions.map((s) => (
              <li key={s.id} className={`rag-session${s.id === sessionId ? " active" : ""}`}>
                <button
                  type="button"
                  className="rag-session-main"
                  aria-current={s.id === sessionId ? "true" : undefined}
                  onClick={() => {
                    setMenuFor(null);
                    void chat.chooseSession(s.id);
                  }}
                >
                  <span className="rag-session-title">{s.title}</span>
                  <span className="muted">{T.sessionMeta(s.message_count, formatTime(s.updated_at))}</span>
                </button>
                <button
                  type="button"
                  className="icon-button small"
                  title={T.moreTip}
                  aria-label={T.moreTip}
                  aria-expanded={menuFor === s.id}
                  onClick={() => setMenuFor(menuFor === s.id ? null : s.id)}
                >
                  <MoreHorizontal size={16} />
                </button>
                {menuFor === s.id && (
                  <div className="dropdown rag-session-menu" role="menu">
                    <button
                      type="button"
                      role="menuitem"
                      className="link-button"
                      onClick={() => {
                        setMenuFor(null);
                        void chat.deleteSession(s.id);
                      }}
                    >
                      {T.deleteSession}
                    </button>
                  </div>
                )}
              </li>
            ))}
          </ul>
        )}
      </aside>

      <section className="card rag-conversation">
        <div className="rag-conversation-head">
          <div>
            <h2>{current?.title ?? T.noSessionChosen}</h2>
            <p className="muted">
              {T.sides}
              {busy ? T.sidesBusy : ""}
              {!online ? T.sidesOffline : ""}
            </p>
          </div>
          <button type="button" className="btn" title={T.attachFileTip} disabled={busy} onClick={onAttachFile}>
            <Paperclip size={16} aria-hidden="true" />
            {T.attachFile}
          </button>
        </div>

        <div className="rag-log" aria-live="polite">
          {chat.messages.length === 0 && !busy ? (
            <div className="rag-empty">
              <Bot size={32} aria-hidden="true" />
              <p>{T.emptyChat}</p>
              <div className="rag-suggestions">
                {T.suggestions.map((q) => (
                  <button key={q} type="button" className="chip" disabled={!online} onClick={() => void chat.ask(q)}>
                    {q}
                  </button>
                ))}
              </div>
            </div>
          ) : (
            chat.messages.map((m) => (
              <Message
                key={m.id}
                m={m}
                last={m === last}
                busy={busy}
                online={online}
                typing={chat.typing}
                titleOf={titleOf}
                onOpenCitation={onOpenCitation}
                onAskAgain={(q) => void chat.askAgain(q)}
              />
            ))
          )}
          {busy && last?.role === "user" && (
            <div className="rag-message rag-assistant">
              <span className="rag-avatar pulsing" aria-hidden="true">
                <Bot size={16} />
              </span>
              <div className="rag-bubble">
                <div className="rag-bubble-head">
                  <strong>{T.assistant}</strong>
                  <span className="muted">{T.replying}</span>
                </div>
                <Typing label={chat.typing} />
              </div>
            </div>
          )}
          <div ref={end} />
        </div>

        <div className="rag-composer">
          {warning && <div className="notice notice-warning rag-warning">{warning}</div>}
          {localDocs.length > 0 && (
            <div className="rag-attach-bar">
              <span className="muted">{T.attachBar}</span>
              {localDocs.slice(0, ATTACH_CHIPS).map((d) => {
                const on = attached.includes(d.doc_id);
                return (
                  <button
                    key={d.doc_id}
                    type="button"
                    className={`chip${on ? " active" : ""}`}
                    title={d.doc_id}
                    aria-pressed={on}
                    disabled={busy || !online}
                    onClick={() => toggleAttach(d.doc_id)}
                  >
                    {d.title || d.doc_id}
                    {on && <X size={12} aria-hidden="true" />}
                  </button>
                );
              })}
            </div>
          )}
          {attached.length > 0 && <p className="muted rag-attached-note">{T.attachedNote(attached.length)}</p>}
          <div className="rag-input-row">
            <div className="rag-tools" role="group" aria-label={T.askOptions}>
              <button
                type="button"
                className="icon-button small"
                title={T.privacyTip[chat.privacy]}
                aria-label={T.privacyTip[chat.privacy]}
                disabled={busy}
                onClick={() => chat.cyclePrivacy(nextPrivacy(chat.privacy))}
              >
                {chat.privacy === "private_mask" ? <Shield size={16} /> : chat.privacy === "cloud" ? <EyeOff size={16} /> : <ShieldCheck size={16} />}
              </button>
              <button
                type="button"
                className={`icon-button small${chat.mode === "deep_research" ? " active" : ""}`}
                title={chat.mode === "deep_research" ? T.modeDeepTip : T.modeQuickTip}
                aria-label={chat.mode === "deep_research" ? T.modeDeepTip : T.modeQuickTip}
                aria-pressed={chat.mode === "deep_research"}
                disabled={busy}
                onClick={() => chat.setMode(chat.mode === "deep_research" ? "quick_lookup" : "deep_research")}
              >
                {chat.mode === "deep_research" ? <BrainCircuit size={16} /> : <Zap size={16} />}
              </button>
              {ready ? (
                <span className="rag-model-ready" title={T.modelReadyTip(model?.model_id ?? "")}>
                  <Cpu size={16} aria-label={T.modelReadyTip(model?.model_id ?? "")} />
                </span>
              ) : (
                <button
                  type="button"
                  className="icon-button small"
                  title={T.modelComposerTip}
                  aria-label={T.modelComposerTip}
                  disabled={downloading || busy || !online}
                  onClick={onDownloadModel}
                >
                  <Download size={16} />
                </button>
              )}
            </div>
            <input
              className="rag-question"
              aria-label={T.placeholder}
              placeholder={online ? T.placeholder : T.placeholderOffline}
              value={chat.input}
              disabled={busy || !online}
              onChange={(e) => chat.setInput(e.target.value)}
              onKeyDown={(e) => {
                if (e.key === "Enter" && !e.shiftKey && !e.nativeEvent.isComposing) {
                  e.preventDefault();
                  void chat.ask();
                }
              }}
            />
            {busy ? (
              <button type="button" className="btn btn-danger" title={T.cancelTip} onClick={chat.cancel}>
                <X size={16} aria-hidden="true" />
                {T.cancel}
              </button>
            ) : (
              <button
                type="button"
                className="btn btn-primary"
                disabled={!online || chat.input.trim().length < MIN_QUESTION}
                onClick={() => void chat.ask()}
              >
                <Send size={16} aria-hidden="true" />
                {T.send}
              </button>
            )}
          </div>
        </div>
      </section>
    </div>
  );
}
