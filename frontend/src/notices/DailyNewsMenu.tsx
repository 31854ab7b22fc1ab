// The daily news menu of the top bar: today's digest of the document assistant, opened by itself once a day when
// it has news, while the network is online. Dates are shown dd/mm/yyyy; a news item opens in the user's browser
// through the back end (`rag_open_external_url`), which resolves the address and opens web links only.
import { ExternalLink, Newspaper, RefreshCw, X } from "lucide-react";
import { useCallback, useEffect, useRef, useState } from "react";

import { callApi } from "../ipc/call";
import type { RagDailyUpdates } from "../ipc/commands.generated";
import { formatDateVN, utcDateISO } from "../shared/format";
import { useClickOutside } from "../shared/useClickOutside";
import { readStored, removeStored, STORAGE_KEYS, writeStored } from "../shared/storage";
import { badgeText } from "./notifications";

export const TEXT_OPEN_FAILED = "Không mở được URL";

interface NewsItem {
  id: string;
  title: string;
  summary: string;
  url: string;
  source_domain: string;
  published_at: string;
}

interface Props {
  online: boolean;
  open: boolean;
  setOpen: (open: boolean) => void;
}

// The digest is the service backend's reply relayed as it came: a key it left out or sent as another kind of value
// is absent from the typed reply, and reads here as empty.
function newsItems(data: RagDailyUpdates): NewsItem[] {
  return (data.items ?? []).map((it, i) => ({
    id: it.id || `news-${i}`,
    title: it.title ?? "",
    summary: it.summary ?? "",
    url: (it.url ?? "").trim(),
    source_domain: it.source_domain ?? "",
    published_at: it.published_at ?? "",
  }));
}

export function DailyNewsMenu({ online, open, setOpen }: Props) {
  const [items, setItems] = useState<NewsItem[]>([]);
  const [total, setTotal] = useState(0);
  const [digestDate, setDigestDate] = useState("");
  const [loading, setLoading] = useState(false);
  const [error, setError] = useState("");
  const [expanded, setExpanded] = useState(false);
  const openedByItself = useRef(false);
  const box = useRef<HTMLDivElement>(null);

  const load = useCallback(async () => {
    setLoading(true);
    setError("");
    const outcome = await callApi("rag_daily_updates", { date: "today", page: 1, size: 20 }, "Không tải được tin mới");
    setLoading(false);
    if (outcome.kind !== "ok" || outcome.data === null || outcome.data === undefined) {
      setError(outcome.kind === "ok" ? "Không tải được tin mới" : outcome.error);
      return null;
    }
    const data = outcome.data;
    const list = newsItems(data);
    const count = data.total ?? list.length;
    setItems(list);
    setTotal(count);
    setDigestDate(data.digest_date ?? "");
    return { list, count };
  }, []);

  // Loads once when the network comes online, and may open by itself once per window and day.
  useEffect(() => {
    if (!online) {
      setOpen(false);
      return;
    }
    let live = true;
    void load().then((r) => {
      if (!live || !r || openedByItself.current) return;
      if (r.count > 0 && r.list.length > 0 && readStored(STORAGE_KEYS.dailyUpdatesDismissed) !== utcDateISO()) {
        openedByItself.current = true;
        setOpen(true);
      }
    });
    return () => {
      live = false;
    };
  }, [online, load, setOpen]);

  const close = useCallback(() => setOpen(false), [setOpen]);
  // A click outside or Escape closes it, as it closes the other menus of the top bar.
  useClickOutside(box, open, close, { escape: true });

  if (!online) return null;

  const press = () => {
    if (open) {
      setOpen(false);
      return;
    }
    removeStored(STORAGE_KEYS.dailyUpdatesDismissed);
    void load();
    setOpen(true);
  };
  const dismiss = () => {
    writeStored(STORAGE_KEYS.dailyUpdatesDismissed, utcDateISO());
    setOpen(false);
  };
  const choose = async (item: NewsItem) => {
    if (!item.url) {
      setError("Tin này không có đường dẫn mở được.");
      return;
    }
    const opened = await callApi("rag_open_external_url", { url: item.url });
    if (opened.kind !== "ok") setError(opened.error || TEXT_OPEN_FAILED);
  };

  const badge = badgeText(total);
  const shown = items.slice(0, expanded ? 12 : 3);
  return (
    <div className="topbar-menu" ref={box}>
      <button type="button" className="icon-button" title="Tin mới hôm nay" aria-label="Tin mới hôm nay" onClick={press}>
        {loading && !open ? <RefreshCw size={18} className="spin" aria-hidden="true" /> : <Newspaper size={18} aria-hidden="true" />}
        {badge && <span className="badge">{badge}</span>}
      </button>
      {open && (
        <div className="dropdown news-menu" role="dialog" aria-label="Tin mới hôm nay">
          <div className="dropdown-header">
            <div>
              <strong>Tin mới hôm nay</strong>
              <span className="news-date">
                {formatDateVN(digestDate || utcDateISO())}
                {total > 0 ? ` · ${total} mục` : ""}
              </span>
            </div>
            <button type="button" className="icon-button small" title="Làm mới" aria-label="Làm mới" onClick={() => void load()}>
              <RefreshCw size={14} className={loading ? "spin" : undefined} aria-hidden="true" />
            </button>
            <button type="button" className="icon-button small" aria-label="Đóng tin mới" onClick={dismiss}>
              <X size={14} aria-hidden="true" />
            </button>
          </div>
          {error && <p className="dropdown-error">{error}</p>}
          {items.length === 0 ? (
            <p className="dropdown-empty">{loading ? "Đang tải digest..." : "Chưa có tin digest cho hôm nay."}</p>
          ) : (
            <>
              {shown.map((item) => (
                <button
                  type="button"
                  key={item.id}
                  className="news-item"
                  disabled={!item.url}
                  onClick={() => void choose(item)}
                >
                  <strong>
                    {item.title || "Không tiêu đề"} {item.url && <ExternalLink size={12} aria-hidden="true" />}
                  </strong>
                  {item.summary && <span className="news-summary">{item.summary}</span>}
                  <span className="news-meta">
                    {[item.source_domain, formatDateVN(item.published_at)].filter(Boolean).join(" · ")}
                  </span>
                </button>
              ))}
              {items.length > 3 && (
                <button type="button" className="link-button" onClick={() => setExpanded((x) => !x)}>
                  {expanded ? "Thu gọn" : `Xem thêm (${Math.min(items.length, 12) - 3})`}
                </button>
              )}
            </>
          )}
        </div>
      )}
    </div>
  );
}
