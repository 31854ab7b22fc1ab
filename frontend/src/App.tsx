import { useEffect, useState } from "react";

import { invoke } from "./ipc";

export const TEXT = {
  appName: "Sokara",
  subtitle: "Kế Toán Thuế - Quản lý Hóa đơn Điện tử GDT",
  checking: "Đang kiểm tra kết nối tới ứng dụng...",
  healthy: "Ứng dụng đã sẵn sàng",
  failed: "Không kiểm tra được ứng dụng",
} as const;

type Health = { state: "checking" } | { state: "answered"; reply: unknown } | { state: "failed"; error: string };

/** The entry page until the application frame arrives: the name, and the back end's answer to health_check. */
export function App() {
  const [health, setHealth] = useState<Health>({ state: "checking" });

  useEffect(() => {
    let live = true;
    invoke("health_check")
      .then((reply) => live && setHealth({ state: "answered", reply }))
      .catch((error: string) => live && setHealth({ state: "failed", error }));
    return () => {
      live = false;
    };
  }, []);

  return (
    <main className="entry">
      <img className="entry-logo" src="/logo.png" alt={TEXT.appName} width={96} height={96} />
      <h1>{TEXT.appName}</h1>
      <p className="entry-subtitle">{TEXT.subtitle}</p>
      <section className="entry-health" data-testid="health" data-state={health.state}>
        {health.state === "checking" && <p>{TEXT.checking}</p>}
        {health.state === "answered" && (
          <>
            <p>{TEXT.healthy}</p>
            <pre data-testid="health-reply">{JSON.stringify(health.reply)}</pre>
          </>
        )}
        {health.state === "failed" && (
          <>
            <p>{TEXT.failed}</p>
            <pre data-testid="health-error">{health.error}</pre>
          </>
        )}
      </section>
    </main>
  );
}
