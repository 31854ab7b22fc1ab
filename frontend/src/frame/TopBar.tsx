// The top bar: menu and sidebar toggles, the invoice question bar, then the update button, the theme toggle, the
// daily news, Zalo support, the notification bell and the company switcher.
import { Menu, Moon, PanelLeftClose, PanelLeftOpen, RefreshCw, Sun } from "lucide-react";
import type { ReactNode } from "react";

interface Props {
  collapsed: boolean;
  theme: "light" | "dark";
  checkingUpdate: boolean;
  onOpenMobile: () => void;
  onToggleSidebar: () => void;
  onCheckUpdate: () => void;
  onToggleTheme: () => void;
  questionBar: ReactNode;
  children: ReactNode;
}

export function TopBar(p: Props) {
  const sidebarLabel = p.collapsed ? "Mở rộng sidebar" : "Thu nhỏ sidebar";
  const themeLabel = p.theme === "dark" ? "Chuyển chế độ sáng" : "Chuyển chế độ tối";
  return (
    <header className="topbar">
      <button type="button" className="icon-button mobile-only" title="Mở menu" aria-label="Mở menu" onClick={p.onOpenMobile}>
        <Menu size={18} aria-hidden="true" />
      </button>
      <button type="button" className="icon-button desktop-only" title={sidebarLabel} aria-label={sidebarLabel} onClick={p.onToggleSidebar}>
        {p.collapsed ? <PanelLeftOpen size={18} aria-hidden="true" /> : <PanelLeftClose size={18} aria-hidden="true" />}
      </button>
      {p.questionBar}
      <div className="topbar-right">
        <button
          type="button"
          className="icon-button"
          title="Kiểm tra cập nhật"
          aria-label="Kiểm tra cập nhật"
          disabled={p.checkingUpdate}
          onClick={p.onCheckUpdate}
        >
          <RefreshCw size={18} className={p.checkingUpdate ? "spin" : undefined} aria-hidden="true" />
        </button>
        <button type="button" className="icon-button" title={themeLabel} aria-label={themeLabel} onClick={p.onToggleTheme}>
          {p.theme === "dark" ? <Sun size={18} aria-hidden="true" /> : <Moon size={18} aria-hidden="true" />}
        </button>
        {p.children}
      </div>
    </header>
  );
}
