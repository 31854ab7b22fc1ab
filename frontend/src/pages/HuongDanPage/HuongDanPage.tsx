// The guide page: eight feature cards with a category filter and a text search, each able to open its page.
import { ArrowRight, Lightbulb, Search } from "lucide-react";
import { useState } from "react";

import { SUPPORT_EMAIL } from "../../buildSettings";
import { type PageKey } from "../../frame/pageKeys";
import { filterGuide, GUIDE_CATEGORIES, GUIDE_ITEMS } from "./guide";

export default function HuongDanPage({ onNavigatePage }: { onNavigatePage: (key: PageKey) => void }) {
  const [category, setCategory] = useState("all");
  const [search, setSearch] = useState("");
  const cards = filterGuide(GUIDE_ITEMS, category, search);
  return (
    <section className="page guide-page">
      <header className="guide-hero">
        <h1>Trung Tâm Hướng Dẫn &amp; Nghiệp Vụ</h1>
        <p>Khám phá chi tiết các chức năng thông minh, quy trình tự động hóa và mẹo kiểm toán thuế an toàn.</p>
        <div className="guide-search">
          <Search size={16} aria-hidden="true" />
          <input
            type="text"
            value={search}
            placeholder="Tìm kiếm tính năng, quy trình..."
            aria-label="Tìm kiếm tính năng, quy trình..."
            onChange={(e) => setSearch(e.target.value)}
          />
          {search && (
            <button type="button" className="link-button" aria-label="Xóa tìm kiếm" onClick={() => setSearch("")}>
              ✕
            </button>
          )}
        </div>
      </header>
      <div className="guide-categories" role="tablist">
        {GUIDE_CATEGORIES.map((c) => (
          <button
            type="button"
            role="tab"
            key={c.id}
            aria-selected={category === c.id}
            className={`chip${category === c.id ? " active" : ""}`}
            onClick={() => setCategory(c.id)}
          >
            {c.label}
          </button>
        ))}
      </div>
      {cards.length === 0 ? (
        <div className="empty-state">
          <strong>Không tìm thấy hướng dẫn phù hợp</strong>
          <p>Hãy thử tìm với từ khóa khác như "hóa đơn", "giá vốn", "thanh tra"...</p>
        </div>
      ) : (
        <div className="guide-grid">
          {cards.map((item) => (
            <article key={item.id} className="card guide-card" data-guide={item.id}>
              <div className="guide-card-head">
                <span className="chip small">{item.badge}</span>
                <button
                  type="button"
                  className="btn btn-primary small"
                  title="Đi thẳng đến màn hình chức năng này"
                  onClick={() => onNavigatePage(item.target)}
                >
                  Mở ngay <ArrowRight size={12} aria-hidden="true" />
                </button>
              </div>
              <h2>{item.title}</h2>
              <p>{item.summary}</p>
              <strong>Các bước thực hiện:</strong>
              <ol>
                {item.steps.map((s) => (
                  <li key={s}>{s}</li>
                ))}
              </ol>
              <p className="guide-tip">
                <Lightbulb size={14} aria-hidden="true" /> <strong>Lưu ý thuế: </strong>
                {item.tip}
              </p>
            </article>
          ))}
        </div>
      )}
      <footer className="guide-footer">
        <div>
          <strong>Phím tắt nhanh</strong>
          <p>
            <kbd>Ctrl + F</kbd> Tìm kiếm hóa đơn · <kbd>F5</kbd> Làm mới dữ liệu · <kbd>Ctrl + P</kbd> In báo cáo ·{" "}
            <kbd>Esc</kbd> Đóng hộp thoại
          </p>
        </div>
        <p>
          Hỗ trợ kỹ thuật 24/7 qua Zalo Bot hoặc Email: <strong>{SUPPORT_EMAIL}</strong>
        </p>
      </footer>
    </section>
  );
}
