// The bank page of the selected company: the bank book with statement import and automatic matching against
// invoices, the check that every purchase of 20 million đồng or more was paid through a bank, the ageing of
// receivables or payables, and the debt confirmation letter of one partner.
//
// The open tab loads whenever it, the company or the ageing account changes, and on "Làm mới". A load whose reply is
// not a success keeps what the tab showed; a rejected load says why in the banner. Only the latest load of a data set
// is applied, so a slow answer never replaces a newer one.
import { Landmark, RefreshCw } from "lucide-react";
import { useCallback, useEffect, useRef, useState } from "react";

import { type ApiOutcome, callApi } from "../../ipc/call";
import type { BaoCaoTuoiNo, GiaoDichNganHang, KiemTraHoaDon20Tr } from "../../ipc/commands.generated";
import { AgeingTab } from "./AgeingTab";
import { LargePurchasesTab } from "./LargePurchasesTab";
import { LedgerTab } from "./LedgerTab";
import "./NganHangPage.css";
import { T, type TaiKhoanCongNo } from "./texts";
import { useBanner, useBusy } from "./usePageState";

type Tab = "ledger" | "large" | "ageing";
type DataSet = Tab;

const TABS: readonly { key: Tab; label: string }[] = [
  { key: "ledger", label: T.tabLedger },
  { key: "large", label: T.tabLarge },
  { key: "ageing", label: T.tabAgeing },
];

export default function NganHangPage({ activeMST }: { activeMST: string }) {
  const mst = activeMST;
  const [tab, setTab] = useState<Tab>("ledger");
  const [account, setAccount] = useState<TaiKhoanCongNo>("131");
  const [ledger, setLedger] = useState<GiaoDichNganHang[]>([]);
  const [large, setLarge] = useState<KiemTraHoaDon20Tr[]>([]);
  const [ageing, setAgeing] = useState<BaoCaoTuoiNo | null>(null);
  const banner = useBanner();
  const busy = useBusy();
  const { show } = banner;
  const { run } = busy;
  // The number of the latest load of each data set; an answer to an older one is dropped.
  const latest = useRef<Record<DataSet, number>>({ ledger: 0, large: 0, ageing: 0 });

  // Loads one data set: a success with data replaces it, a reply without success changes nothing, a rejected call
  // says why in the banner.
  const load = useCallback(
    async <D,>(set: DataSet, fetch: () => Promise<ApiOutcome<D>>, apply: (data: D) => void, fallback: string) => {
      const n = ++latest.current[set];
      const outcome = await run(fetch);
      if (!outcome || n !== latest.current[set]) return;
      if (outcome.kind === "ok") {
        if (outcome.data) apply(outcome.data);
      } else if (outcome.kind === "rejected") show(outcome.error || fallback);
    },
    [run, show],
  );

  const loadLedger = useCallback(async () => {
    if (!mst) return;
    const args = { mst, tuNgay: null, denNgay: null };
    await load("ledger", () => callApi("ke_toan_list_giao_dich_ngan_hang", args), setLedger, T.loadLedgerError);
  }, [mst, load]);

  const loadOpenTab = useCallback(() => {
    if (!mst) return;
    if (tab === "ledger") void loadLedger();
    else if (tab === "large")
      void load(
        "large",
        () => callApi("ke_toan_kiem_tra_hoa_don_20tr", { mst, tuNgay: null, denNgay: null }),
        setLarge,
        T.loadLargeError,
      );
    else
      void load(
        "ageing",
        () => callApi("ke_toan_bao_cao_tuoi_no", { mst, taiKhoan: account, ngayChot: null }),
        setAgeing,
        T.loadAgeingError,
      );
  }, [mst, tab, account, load, loadLedger]);

  useEffect(() => loadOpenTab(), [loadOpenTab]);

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
            <button type="button" className="btn" onClick={loadOpenTab} aria-busy={busy.active}>
              <RefreshCw size={16} className={busy.active ? "spin" : undefined} aria-hidden="true" />
              {T.refresh}
            </button>
          </div>
        )}
      </header>

      {banner.text && (
        <div className="notice notice-info bank-banner" role="status">
          {banner.text}
        </div>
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
        <LedgerTab mst={mst} rows={ledger} busy={busy} banner={banner} reload={loadLedger} />
      ) : tab === "large" ? (
        <LargePurchasesTab rows={large} />
      ) : (
        <AgeingTab
          mst={mst}
          report={ageing}
          account={account}
          onAccount={setAccount}
          busy={busy}
          banner={banner}
        />
      )}
    </section>
  );
}
