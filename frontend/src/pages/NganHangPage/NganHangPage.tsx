// The bank page of the selected company: the bank book with statement import and automatic matching against
// invoices, the check that every purchase of 20 million đồng or more was paid through a bank, the ageing of
// receivables or payables, and the debt confirmation letter of one partner.
//
// The open tab loads whenever it, the company or the ageing account changes, and on "Làm mới". A load that does not
// succeed keeps what the tab showed and says so in red in the tab with "Thử lại"; a tab says it has nothing only
// after a load succeeded. Only the latest load of a data set is applied, so a slow answer never replaces a newer one.
import { Landmark, RefreshCw } from "lucide-react";
import { useCallback, useState } from "react";

import { callApi } from "../../ipc/call";
import { Notice } from "../../shared/Notice";
import { useRead } from "../../shared/useRead";
import { AgeingTab } from "./AgeingTab";
import { LargePurchasesTab } from "./LargePurchasesTab";
import { LedgerTab } from "./LedgerTab";
import "./NganHangPage.css";
import { T, type TaiKhoanCongNo } from "./texts";
import { useBanner, useBusy } from "./usePageState";

type Tab = "ledger" | "large" | "ageing";

const TABS: readonly { key: Tab; label: string }[] = [
  { key: "ledger", label: T.tabLedger },
  { key: "large", label: T.tabLarge },
  { key: "ageing", label: T.tabAgeing },
];

export default function NganHangPage({ activeMST }: { activeMST: string }) {
  const mst = activeMST;
  const [tab, setTab] = useState<Tab>("ledger");
  const [account, setAccount] = useState<TaiKhoanCongNo>("131");
  const banner = useBanner();
  const busy = useBusy();
  // Each tab's data set, read while its tab is open.
  const ledger = useRead(
    useCallback(() => callApi("ke_toan_list_giao_dich_ngan_hang", { mst, tuNgay: null, denNgay: null }), [mst]),
    { skip: !mst || tab !== "ledger", failedText: T.loadLedgerError },
  );
  const large = useRead(
    useCallback(() => callApi("ke_toan_kiem_tra_hoa_don_20tr", { mst, tuNgay: null, denNgay: null }), [mst]),
    { skip: !mst || tab !== "large", failedText: T.loadLargeError },
  );
  const ageing = useRead(
    useCallback(() => callApi("ke_toan_bao_cao_tuoi_no", { mst, taiKhoan: account, ngayChot: null }), [mst, account]),
    { skip: !mst || tab !== "ageing", failedText: T.loadAgeingError },
  );
  const open = tab === "ledger" ? ledger : tab === "large" ? large : ageing;
  const working = busy.active || open.loading;

  return (
    <section className="page bank-page">
      <header className="card bank-header">
        <div className="bank-header-title">
          <span className="bank-header-icon" aria-hidden="true">
            <Landmark size={26} />
          </span>
          <div>
            <h1>{T.title}</h1>
            <p className="page-subtitle">{T.subtitle}</p>
          </div>
        </div>
        {mst && (
          <div className="bank-header-actions">
            <span className="bank-pill blue">{T.mstBadge(mst)}</span>
            <button type="button" className="btn" onClick={() => void open.reload()} aria-busy={working}>
              <RefreshCw size={16} className={working ? "spin" : undefined} aria-hidden="true" />
              {T.refresh}
            </button>
          </div>
        )}
      </header>

      {banner.text && (
        <Notice
          tone={banner.tone === "success" ? "info" : banner.tone}
          className="bank-banner"
          onDismiss={banner.onDismiss}
        >
          {banner.text}
        </Notice>
      )}

      <div className="bank-tabs" role="tablist">
        {TABS.map((t) => (
          <button
            key={t.key}
            type="button"
            role="tab"
            aria-selected={tab === t.key}
            className={`bank-tab${tab === t.key ? " active" : ""}`}
            onClick={() => setTab(t.key)}
          >
            {t.label}
          </button>
        ))}
      </div>

      {!mst ? (
        <div className="card empty-state">{T.noCompany}</div>
      ) : tab === "ledger" ? (
        <LedgerTab mst={mst} read={ledger} busy={busy} banner={banner} />
      ) : tab === "large" ? (
        <LargePurchasesTab read={large} />
      ) : (
        <AgeingTab
          mst={mst}
          read={ageing}
          account={account}
          onAccount={setAccount}
          busy={busy}
          banner={banner}
        />
      )}
    </section>
  );
}
