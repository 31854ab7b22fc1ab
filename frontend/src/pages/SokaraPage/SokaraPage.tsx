// The accounting page: the bookkeeping workbench of the active company. A header with the two oversight dialogs, the
// tab bar, the page's notice (an error or a warning stays until it is closed) and the active tab; only the active tab is mounted,
// so switching tabs loads it afresh.
import {
  BookOpen,
  Boxes,
  Building2,
  ClipboardList,
  FileSpreadsheet,
  Landmark,
  Lock,
  Sparkles,
  Users,
} from "lucide-react";
import { type ReactNode, useState } from "react";

import { Notice } from "../../shared/Notice";
import { useBanner } from "../../shared/useBanner";
import { PageHeader } from "../../shared/PageHeader";
import type { Notify } from "./pageKit";
import { AccountsTab } from "./AccountsTab";
import { BooksTab } from "./BooksTab";
import { ClosingTab } from "./ClosingTab";
import { FixedAssetsTab } from "./FixedAssetsTab";
import { ItemsTab } from "./ItemsTab";
import { PartnersTab } from "./PartnersTab";
import { PostingRulesTab } from "./PostingRulesTab";
import { ReportsTab } from "./ReportsTab";
import { ServiceHubDialog } from "./ServiceHubDialog";
import { TaxInspectionDialog } from "./TaxInspectionDialog";
import { VouchersTab } from "./VouchersTab";

export const TEXT_NO_COMPANY = "Chưa chọn công ty";
export const TEXT_NO_COMPANY_LINE = "Hãy cấu hình và chọn công ty để bắt đầu hạch toán.";
export const TEXT_TITLE = "Kế toán";
export const TEXT_INSPECTION = "🛡️ Thanh Tra Thuế Ảo & Zalo Bot";
export const TEXT_SERVICE_HUB = "💼 Kế toán Dịch vụ (50-100 MST)";
const NOTICE_MS = 4000;

export type TabId = "tai_khoan" | "doi_tuong" | "vat_tu" | "chung_tu" | "quy_tac" | "so_sach" | "bao_cao" | "tscd" | "khoa_so";

export const TABS: readonly { id: TabId; label: string; icon: ReactNode }[] = [
  { id: "tai_khoan", label: "Hệ thống tài khoản", icon: <Landmark size={16} /> },
  { id: "doi_tuong", label: "Đối tượng", icon: <Users size={16} /> },
  { id: "vat_tu", label: "Vật tư - Hàng hóa", icon: <Boxes size={16} /> },
  { id: "chung_tu", label: "Chứng từ - Bút toán", icon: <ClipboardList size={16} /> },
  { id: "quy_tac", label: "Quy tắc hạch toán", icon: <Sparkles size={16} /> },
  { id: "so_sach", label: "Sổ sách", icon: <BookOpen size={16} /> },
  { id: "bao_cao", label: "Báo cáo & BCTC", icon: <FileSpreadsheet size={16} /> },
  { id: "tscd", label: "TSCĐ - Khấu hao", icon: <Building2 size={16} /> },
  { id: "khoa_so", label: "Kết chuyển - Khóa sổ", icon: <Lock size={16} /> },
];

export default function SokaraPage({ activeMST }: { activeMST: string }) {
  const [tab, setTab] = useState<TabId>("tai_khoan");
  const [headerDialog, setHeaderDialog] = useState<"inspection" | "service" | null>(null);
  // Successes go after 4 s; an error or a warning stays until it is closed or replaced.
  const banner = useBanner(NOTICE_MS);
  const notify: Notify = banner.show;
  const notice = banner.text ? banner : null;
  const dismiss = banner.onDismiss;

  if (!activeMST) {
    return (
      <section className="page">
        <div className="empty-state">
          <strong>{TEXT_NO_COMPANY}</strong>
          <p>{TEXT_NO_COMPANY_LINE}</p>
        </div>
      </section>
    );
  }

  // The tab and the header dialogs are siblings: each keeps a key of its own, so a notice that comes or goes never
  // makes React take one for the other (a second copy of the tab, what was typed lost).
  const tabKey = `tab:${activeMST}`;
  const props = { mst: activeMST, notify };
  let content: ReactNode;
  switch (tab) {
    case "tai_khoan":
      content = <AccountsTab key={tabKey} {...props} />;
      break;
    case "doi_tuong":
      content = <PartnersTab key={tabKey} {...props} />;
      break;
    case "vat_tu":
      content = <ItemsTab key={tabKey} {...props} />;
      break;
    case "chung_tu":
      content = <VouchersTab key={tabKey} {...props} />;
      break;
    case "quy_tac":
      content = <PostingRulesTab key={tabKey} {...props} />;
      break;
    case "so_sach":
      content = <BooksTab key={tabKey} {...props} />;
      break;
    case "bao_cao":
      content = <ReportsTab key={tabKey} {...props} />;
      break;
    case "khoa_so":
      content = <ClosingTab key={tabKey} {...props} />;
      break;
    case "tscd":
      content = <FixedAssetsTab key={tabKey} {...props} />;
      break;
  }

  return (
    <section className="page">
      <PageHeader
        title={TEXT_TITLE}
        subtitle={
          <>
            Công ty MST: <strong>{activeMST}</strong>
          </>
        }
      >
        <div className="toolbar">
          <button type="button" className="btn" onClick={() => setHeaderDialog("inspection")}>
            {TEXT_INSPECTION}
          </button>
          <button type="button" className="btn" onClick={() => setHeaderDialog("service")}>
            {TEXT_SERVICE_HUB}
          </button>
        </div>
      </PageHeader>
      <nav className="tab-bar" aria-label="Các mục kế toán">
        {TABS.map((t) => (
          <button
            key={t.id}
            type="button"
            className={`tab${t.id === tab ? " active" : ""}`}
            aria-pressed={t.id === tab}
            onClick={() => setTab(t.id)}
          >
            {t.icon}
            {t.label}
          </button>
        ))}
      </nav>
      {notice && !headerDialog && (
        <Notice tone={notice.tone} onDismiss={dismiss}>
          {notice.text}
        </Notice>
      )}
      {content}
      {headerDialog === "inspection" && (
        <TaxInspectionDialog key={`inspection:${activeMST}`} mst={activeMST} notify={notify} onClose={() => setHeaderDialog(null)} />
      )}
      {headerDialog === "service" && <ServiceHubDialog key="service" notify={notify} onClose={() => setHeaderDialog(null)} />}
      {/* While a header dialog is open its notices show above it, never hidden behind its backdrop. */}
      {notice && headerDialog && (
        <Notice tone={notice.tone} className="notice-over-dialog" onDismiss={dismiss}>
          {notice.text}
        </Notice>
      )}
    </section>
  );
}
