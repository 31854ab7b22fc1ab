// The company switcher of the top bar: the selected company with its synchronisation dot, and the list to switch.
import { Building2, Check, ChevronDown } from "lucide-react";
import { useEffect, useRef, useState } from "react";

import { useClickOutside } from "../shared/useClickOutside";

import type { PageKey } from "./pageKeys";
import type { ActiveCompany, Company, SyncStatus } from "./useActiveCompany";

const STATUS_TITLE: Record<SyncStatus, string> = {
  syncing: "Đang đồng bộ",
  done: "Đã đồng bộ",
  error: "Lỗi đồng bộ",
  skipped: "Bỏ qua đồng bộ",
};

function StatusDot({ status }: { status?: SyncStatus }) {
  if (!status) return null;
  return <span className={`sync-dot sync-${status}`} title={STATUS_TITLE[status]} aria-label={STATUS_TITLE[status]} />;
}

interface Props {
  active: ActiveCompany;
  companies: Company[];
  syncStatus: Record<string, SyncStatus>;
  page: PageKey;
  onSwitch: (c: Company) => void;
  onNavigate: (p: PageKey) => void;
}

export function CompanySwitcher({ active, companies, syncStatus, page, onSwitch, onNavigate }: Props) {
  const [open, setOpen] = useState(false);
  const box = useRef<HTMLDivElement>(null);

  useEffect(() => setOpen(false), [page]);
  useClickOutside(box, open, () => setOpen(false));

  // No company and none selected: the way to add one. A list that could not be read keeps the selection shown.
  if (companies.length === 0 && !active.mst) {
    return (
      <button type="button" className="company-button empty" title="Thêm công ty" onClick={() => onNavigate("cau_hinh")}>
        <Building2 size={18} aria-hidden="true" />
        <span className="company-text">
          <strong>Chưa cấu hình</strong>
          <span>Thêm công ty</span>
        </span>
      </button>
    );
  }
  const letter = active.ten.trim().charAt(0).toUpperCase() || "?";
  return (
    <div className="topbar-menu company-switcher" ref={box}>
      <button
        type="button"
        className="company-button"
        title={active.ten || "Chuyển công ty"}
        aria-haspopup="listbox"
        aria-expanded={open}
        onClick={() => setOpen((o) => !o)}
      >
        <span className="avatar">{letter}</span>
        <span className="company-text">
          <strong>{active.ten || `MST ${active.mst}`}</strong>
          <span>MST: {active.mst}</span>
        </span>
        <StatusDot status={syncStatus[active.mst]} />
        <ChevronDown size={16} aria-hidden="true" />
      </button>
      {open && (
        <div className="dropdown company-list" role="listbox" aria-label={`Chọn công ty (${companies.length})`}>
          <div className="dropdown-header">
            <strong>Chọn công ty ({companies.length})</strong>
          </div>
          {companies.map((c) => (
            <button
              type="button"
              role="option"
              aria-selected={c.mst === active.mst}
              key={c.mst}
              className={`company-option${c.mst === active.mst ? " selected" : ""}`}
              onClick={() => {
                setOpen(false);
                onSwitch(c);
              }}
            >
              <span className="company-text">
                <strong>{c.ten_cty}</strong>
                <span>MST: {c.mst}</span>
              </span>
              <StatusDot status={syncStatus[c.mst]} />
              {c.mst === active.mst && <Check size={16} aria-hidden="true" />}
            </button>
          ))}
        </div>
      )}
    </div>
  );
}
