// The sidebar: the logo, the ten page entries and the version.
import {
  Banknote,
  Bell,
  BookOpen,
  Bot,
  Calculator,
  FileInput,
  FileOutput,
  Landmark,
  LayoutDashboard,
  Settings,
  X,
  type LucideIcon,
} from "lucide-react";

import { type PageKey, SIDEBAR_PAGES } from "./pageKeys";

const ICONS: Record<string, LucideIcon> = {
  dashboard: LayoutDashboard,
  ban_ra: FileOutput,
  mua_vao: FileInput,
  ngan_hang: Banknote,
  ke_toan: Calculator,
  thong_bao: Bell,
  tro_ly_thue: Bot,
  thue_dien_tu: Landmark,
  cau_hinh: Settings,
  huong_dan: BookOpen,
};

interface Props {
  page: PageKey;
  sheetChieu: string | null;
  collapsed: boolean;
  version: string;
  onNavigate: (p: PageKey) => void;
  onCloseMobile: () => void;
}

export function Sidebar({ page, sheetChieu, collapsed, version, onNavigate, onCloseMobile }: Props) {
  return (
    <aside className="sidebar">
      <div className="sidebar-brand">
        <img src="/logo.png" alt="Sokara" width={40} height={40} />
        {!collapsed && (
          <div>
            <h1>Kế Toán Thuế</h1>
            <p>Sokara Hóa đơn GDT</p>
          </div>
        )}
        <button type="button" className="icon-button mobile-only" title="Đóng menu" aria-label="Đóng menu" onClick={onCloseMobile}>
          <X size={18} aria-hidden="true" />
        </button>
      </div>
      <nav className="sidebar-nav">
        {SIDEBAR_PAGES.map(({ key, label }) => {
          const Icon = ICONS[key];
          const active = page === key || (page === "hoa_don_sheet" && sheetChieu === key);
          return (
            <button
              type="button"
              key={key}
              title={label}
              aria-label={label}
              aria-current={active ? "page" : undefined}
              className={`nav-item${active ? " active" : ""}`}
              onClick={() => onNavigate(key)}
            >
              <Icon size={18} aria-hidden="true" />
              {!collapsed && <span>{label}</span>}
            </button>
          );
        })}
      </nav>
      <div className="sidebar-version" title={`Phiên bản ${version}`}>
        v{version}
      </div>
    </aside>
  );
}
