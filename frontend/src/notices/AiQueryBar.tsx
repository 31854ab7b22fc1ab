// The invoice question bar of the top bar and its answer panel.
import { Sparkles, X } from "lucide-react";
import { useState } from "react";
import Markdown from "react-markdown";

import { callApi } from "../ipc/call";
import type { DynamicIslandApi } from "../island/DynamicIsland";
import { formatMoney } from "../shared/format";
import type { AiResult } from "../frame/useActiveCompany";

interface Props {
  mst: string;
  query: string;
  setQuery: (q: string) => void;
  result: AiResult | null;
  setResult: (r: AiResult | null) => void;
  island: DynamicIslandApi;
}

const ISLAND_ID = "topbar-ai-query";

export function AiQueryBar({ mst, query, setQuery, result, setResult, island }: Props) {
  const [asking, setAsking] = useState(false);

  const ask = async () => {
    const question = query.trim();
    if (!mst || !question || asking) return;
    setAsking(true);
    island.show({
      id: ISLAND_ID,
      title: "Trợ lý AI",
      message: "Đang phân tích dữ liệu hóa đơn...",
      variant: "loading",
      progress: { kind: "indeterminate" },
      duration: null,
      dismissible: false,
    });
    const outcome = await callApi("ai_query_hoa_don", { params: { mst, question } });
    if (outcome.kind === "ok") {
      setResult({ answer: outcome.data?.answer ?? "", items: outcome.data?.items ?? [] });
      island.succeed(ISLAND_ID, "Đã có kết quả truy vấn.");
    } else {
      const text = outcome.error || "Không truy vấn được dữ liệu";
      setResult({ answer: text });
      island.fail(ISLAND_ID, text);
    }
    setAsking(false);
  };

  return (
    <div className="ai-bar">
      <div className="ai-input">
        <input
          type="text"
          value={query}
          placeholder="Hỏi AI: tổng doanh thu, tìm số HĐ, tên đối tác..."
          aria-label="Hỏi AI"
          onChange={(e) => setQuery(e.target.value)}
          onKeyDown={(e) => {
            if (e.key === "Enter") void ask();
            if (e.key === "Escape") setResult(null);
          }}
        />
        <button type="button" className="btn btn-primary" disabled={asking || !mst} onClick={() => void ask()}>
          <Sparkles size={14} aria-hidden="true" /> {asking ? "Đang hỏi..." : "Trợ lý AI"}
        </button>
      </div>
      {result && (
        <div className="ai-panel">
          <div className="ai-panel-header">
            <strong>Kết quả truy vấn</strong>
            <button type="button" className="btn small" onClick={() => setResult(null)}>
              <X size={12} aria-hidden="true" /> Đóng
            </button>
          </div>
          <div className="markdown">
            <Markdown>{result.answer}</Markdown>
          </div>
          {(result.items ?? []).slice(0, 5).map((it, i) => {
            const partner = (it.chieu === "ban_ra" ? it.ten_nguoi_mua : it.ten_nguoi_ban) || "Không rõ đối tác";
            return (
              <div key={it.id ?? i} className="ai-invoice">
                <strong>
                  {it.ky_hieu_hd ?? ""}-{it.so_hd ?? ""}
                </strong>{" "}
                {partner} · {formatMoney(it.tong_tien)} ₫
              </div>
            );
          })}
        </div>
      )}
    </div>
  );
}
