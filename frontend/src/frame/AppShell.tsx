// The application frame: start-up (crash handlers, connectivity, the update check, notices, the company list),
// the network gate, the layout with sidebar, top bar and page area, and the page switch.
import { Loader2 } from "lucide-react";
import { Suspense, useCallback, useEffect, useState } from "react";

import { EVENTS } from "../ipc/commands.generated";
import { listen } from "../ipc/index";
import { useDynamicIsland } from "../island/DynamicIsland";
import { AiQueryBar } from "../notices/AiQueryBar";
import { DailyNewsMenu } from "../notices/DailyNewsMenu";
import { NotificationBell } from "../notices/NotificationBell";
import { NotificationsPage } from "../notices/NotificationsPage";
import { useNotifications } from "../notices/useNotifications";
import { FailureNotice } from "../shared/listKit";
import { readStored, SESSION_KEYS, STORAGE_KEYS, writeStored } from "../shared/storage";
import { str } from "../shared/text";
import { UpdateDialog } from "../update/UpdateDialog";
import { useUpdater } from "../update/useUpdater";
import { CaptchaPrompt } from "./CaptchaPrompt";
import { CompanySwitcher } from "./CompanySwitcher";
import { installCrashHandlers } from "../shared/crashReporter";
import { useAppVersion, useNetworkStatus, useTheme } from "./hooks";
import { NetworkGate } from "./NetworkGate";
import {
  CauHinhPage,
  Dashboard,
  HoaDonPage,
  HoaDonSheetPage,
  HuongDanPage,
  NganHangPage,
  SokaraPage,
  ThueDienTuPage,
  TroLyThuePage,
} from "./pages";
import type { PageKey } from "./pageKeys";
import { Sidebar } from "./Sidebar";
import { TopBar } from "./TopBar";
import { useActiveCompany } from "./useActiveCompany";
import { ZaloSupportMenu } from "./ZaloSupportMenu";

export const MOBILE_QUERY = "(max-width: 960px)";

export function AppShell() {
  const island = useDynamicIsland();
  const version = useAppVersion();
  const { theme, toggle: toggleTheme } = useTheme();
  const network = useNetworkStatus();
  const [page, setPage] = useState<PageKey>("dashboard");
  const [collapsed, setCollapsed] = useState(() => readStored(STORAGE_KEYS.sidebarCollapsed) === "1");
  const [mobileOpen, setMobileOpen] = useState(false);
  const [newsOpen, setNewsOpen] = useState(false);
  const updater = useUpdater(island);
  const company = useActiveCompany(setPage, island, network.status === "online");
  const notices = useNotifications();
  const { check: checkNetwork } = network;
  const { check: checkUpdate } = updater;
  const { load: loadNotices, setMenuOpen: setBellOpen } = notices;
  const { loadActiveCompany } = company;

  useEffect(() => {
    const removeCrashHandlers = installCrashHandlers();
    void checkNetwork();
    const timer = setTimeout(() => void checkUpdate(false), 3000);
    void loadNotices();
    return () => {
      clearTimeout(timer);
      removeCrashHandlers();
    };
  }, [checkNetwork, checkUpdate, loadNotices]);

  // A login redirected to another tax code selects that company.
  useEffect(() => {
    let stop: (() => void) | null = null;
    let live = true;
    void listen(EVENTS.gdtCompanyRedirect, (e) => {
      const redirected = e.payload.redirected_mst.trim();
      if (!redirected) return;
      console.info("[GdtRedirect]", JSON.stringify(e.payload));
      void loadActiveCompany(redirected, { remount: true, goDashboard: true, skipNgamOnce: true });
    }).then((unlisten) => (live ? (stop = unlisten) : unlisten()));
    return () => {
      live = false;
      stop?.();
    };
  }, [loadActiveCompany]);

  // A window widened past the mobile layout closes the mobile menu.
  useEffect(() => {
    const query = globalThis.matchMedia?.(MOBILE_QUERY);
    if (!query) return;
    const onChange = () => !query.matches && setMobileOpen(false);
    query.addEventListener("change", onChange);
    return () => query.removeEventListener("change", onChange);
  }, []);

  const navigate = useCallback((key: PageKey) => {
    setPage(key);
    setMobileOpen(false);
  }, []);

  const toggleSidebar = () => {
    setCollapsed((c) => {
      writeStored(STORAGE_KEYS.sidebarCollapsed, c ? "0" : "1");
      return !c;
    });
  };

  const openNews = useCallback(
    (open: boolean) => {
      setNewsOpen(open);
      if (open) setBellOpen(false);
    },
    [setBellOpen],
  );
  const toggleBell = () => {
    if (!notices.menuOpen) setNewsOpen(false);
    notices.openNotifications();
  };

  if (network.status !== "online") {
    return <NetworkGate status={network.status} onRetry={() => void checkNetwork()} />;
  }

  const mst = company.activeMST.mst;
  const filters = company.hoaDonSheetFilters;
  const openSheet = (f: Record<string, unknown>) => {
    company.setHoaDonSheetFilters(f);
    setPage("hoa_don_sheet");
  };

  let content: React.ReactNode = null;
  switch (page) {
    case "dashboard":
      content = <Dashboard activeMST={mst} onOpenTaxPortal={() => navigate("thue_dien_tu")} />;
      break;
    case "ban_ra":
    case "mua_vao":
      content = <HoaDonPage key={`${page}:${mst}`} chieu={page} activeMST={mst} onOpenSheetView={openSheet} />;
      break;
    case "hoa_don_sheet":
      content = filters ? (
        <HoaDonSheetPage
          activeMST={mst}
          filters={filters}
          onBack={() => navigate(str(filters.chieu) === "mua_vao" ? "mua_vao" : "ban_ra")}
        />
      ) : (
        <HoaDonPage key={`ban_ra:${mst}`} chieu="ban_ra" activeMST={mst} onOpenSheetView={openSheet} />
      );
      break;
    case "ngan_hang":
      content = <NganHangPage activeMST={mst} />;
      break;
    case "thong_bao":
      content = (
        <NotificationsPage
          notifications={notices.notifications}
          failure={notices.failure}
          selectedNotification={notices.selectedNotification}
          readNotificationIds={notices.readIds}
          onSelect={notices.selectNotification}
          onMarkAllRead={() => notices.markNotificationsRead(notices.notifications)}
          formatTime={notices.formatTime}
        />
      );
      break;
    case "ke_toan":
      content = <SokaraPage activeMST={mst} />;
      break;
    case "tro_ly_thue":
      content = <TroLyThuePage activeMST={mst} networkOnline />;
      break;
    case "thue_dien_tu":
      content = (
        <ThueDienTuPage
          activeMST={mst}
          onConfigureCompany={() => {
            writeStored(SESSION_KEYS.companySetupReturn, "thue_dien_tu", "session");
            navigate("cau_hinh");
          }}
        />
      );
      break;
    case "cau_hinh":
      content = <CauHinhPage onUpdate={company.onUpdate} onCompanySaved={company.onCompanySaved} />;
      break;
    case "huong_dan":
      content = <HuongDanPage onNavigatePage={navigate} />;
      break;
  }

  const layoutClass = ["app-layout", collapsed && "sidebar-collapsed", mobileOpen && "mobile-nav-open"]
    .filter(Boolean)
    .join(" ");
  return (
    <div className={layoutClass} data-testid="app-frame" data-state="online">
      {mobileOpen && <button type="button" className="mobile-backdrop" aria-label="Đóng menu" onClick={() => setMobileOpen(false)} />}
      <Sidebar
        page={page}
        sheetChieu={filters ? str(filters.chieu) : null}
        collapsed={collapsed}
        version={version}
        onNavigate={navigate}
        onCloseMobile={() => setMobileOpen(false)}
      />
      <div className="main-column">
        <TopBar
          collapsed={collapsed}
          theme={theme}
          checkingUpdate={updater.checking}
          onOpenMobile={() => setMobileOpen(true)}
          onToggleSidebar={toggleSidebar}
          onCheckUpdate={() => void checkUpdate(true)}
          onToggleTheme={toggleTheme}
          questionBar={
            <AiQueryBar
              mst={mst}
              query={company.aiQuery}
              setQuery={company.setAiQuery}
              result={company.aiResult}
              setResult={company.setAiResult}
              island={island}
            />
          }
        >
          <DailyNewsMenu online={network.status === "online"} open={newsOpen} setOpen={openNews} />
          <ZaloSupportMenu />
          <NotificationBell
            notifications={notices.notifications}
            failure={notices.failure}
            unreadCount={notices.unreadCount}
            open={notices.menuOpen}
            onToggle={toggleBell}
            onChoose={(n) => {
              notices.selectNotification(n);
              notices.setMenuOpen(false);
              navigate("thong_bao");
            }}
            formatTime={notices.formatTime}
          />
          <CompanySwitcher
            active={company.activeMST}
            companies={company.companies}
            syncStatus={company.syncStatus}
            page={page}
            onSwitch={company.switchCompany}
            onNavigate={navigate}
          />
        </TopBar>
        {company.listFailure && (
          <div className="frame-failure">
            <FailureNotice failure={company.listFailure} />
          </div>
        )}
        <main className="page-area">
          <div key={`${mst || "none"}:${company.companyDataEpoch}`} className="page-container" data-page={page}>
            <Suspense
              fallback={
                <div className="page-loading">
                  <Loader2 size={24} className="spin" aria-hidden="true" /> Đang tải trang…
                </div>
              }
            >
              {content}
            </Suspense>
          </div>
        </main>
        <UpdateDialog
          state={updater.state}
          onClose={updater.close}
          onInstall={() => void updater.install()}
          onRetry={() => void checkUpdate(true)}
        />
        <CaptchaPrompt />
      </div>
    </div>
  );
}
