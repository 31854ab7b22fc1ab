// The update flow of the frame: a silent check 3 s after start, manual checks, download with progress, install and
// restart; one operation at a time. Its state drives the island item "app-update" and the update dialog.
import { useCallback, useEffect, useRef, useState } from "react";

import { call, callShell, callShellSettled } from "../ipc/call";
import { openChannel } from "../ipc/index";
import type { DynamicIslandApi } from "../island/DynamicIsland";
import { wholeMebibytes } from "../shared/format";
import { errorText } from "../shared/text";
import {
  applyDownloadEvent,
  downloadPercent,
  releaseNotes,
  TEXT_SESSION_LOST,
  updateErrorText,
  type UpdateState,
} from "./updateFlow";

interface UpdateHandle {
  rid: number;
  currentVersion?: string;
  version?: string;
  date?: string;
  body?: string;
}

const ISLAND_ID = "app-update";

export function useUpdater(island: DynamicIslandApi) {
  const [state, setState] = useState<UpdateState>({ status: "idle" });
  const busy = useRef<"checking" | "installing" | null>(null);
  const handle = useRef<UpdateHandle | null>(null);
  const offer = useRef<{ version: string; notes: string }>({ version: "", notes: "" });

  const hold = useCallback((next: UpdateHandle | null) => {
    const old = handle.current;
    handle.current = next;
    if (old && old !== next && typeof old.rid === "number") {
      callShell("plugin:resources|close", { rid: old.rid }).catch(() => undefined);
    }
  }, []);

  const check = useCallback(
    async (manual: boolean) => {
      if (busy.current) return;
      busy.current = "checking";
      setState({ status: "checking" });
      const checked = await callShellSettled<UpdateHandle | null>("plugin:updater|check", { timeout: 30000 });
      busy.current = null;
      if (checked.kind === "rejected") {
        console.warn("[UpdateCheck]", checked.error);
        // A build without the update service, or an installation without a feed or key (its code says so), says
        // nothing at start; a manual check still shows why, in the service's own words.
        const quiet = checked.unavailable;
        setState(!manual && quiet ? { status: "idle" } : { status: "error", error: updateErrorText(checked.error) });
        return;
      }
      const found = checked.value;
      if (!found) {
        setState(manual ? { status: "upToDate" } : { status: "idle" });
      } else {
        hold(found);
        const notes = releaseNotes(found.body);
        offer.current = { version: found.version ?? "", notes };
        setState({ status: "available", version: found.version ?? "", currentVersion: found.currentVersion ?? "", notes });
      }
    },
    [hold],
  );

  const install = useCallback(async () => {
    if (busy.current) return;
    const held = handle.current;
    if (!held) {
      setState({ status: "error", error: TEXT_SESSION_LOST });
      return;
    }
    busy.current = "installing";
    const { version, notes } = offer.current;
    let channel: { name: string; close: () => void } | null = null;
    try {
      await call("dung_backfill_chi_tiet").catch(() => undefined);
      let counts: { received: number; total?: number } = { received: 0 };
      setState({ status: "downloading", version, notes, progress: 0, downloadedBytes: 0, totalBytes: undefined });
      channel = await openChannel((message) => {
        counts = applyDownloadEvent(counts, message);
        setState({
          status: "downloading",
          version,
          notes,
          progress: downloadPercent(counts.received, counts.total),
          downloadedBytes: counts.received,
          totalBytes: counts.total,
        });
      });
      const bytes = await callShell<{ rid?: number } | number>("plugin:updater|download", {
        onEvent: channel.name,
        rid: held.rid,
        timeout: 600000,
      });
      channel.close();
      channel = null;
      setState({ status: "installing", version, notes, progress: 100 });
      const bytesRid = typeof bytes === "number" ? bytes : bytes?.rid;
      await callShell("plugin:updater|install", { updateRid: held.rid, bytesRid });
      handle.current = null;
      await callShell("plugin:process|restart");
    } catch (e) {
      console.warn("[UpdateCheck]", errorText(e));
      setState({ status: "error", error: updateErrorText(e), version, notes });
    } finally {
      channel?.close();
      busy.current = null;
    }
  }, []);

  const close = useCallback(() => setState({ status: "idle" }), []);

  // The island item follows the state.
  useEffect(() => {
    switch (state.status) {
      case "idle":
        island.dismiss(ISLAND_ID);
        break;
      case "available":
        break;
      case "checking":
        island.show({
          id: ISLAND_ID,
          title: "Kiểm tra cập nhật",
          message: "Đang tìm phiên bản mới...",
          variant: "loading",
          priority: "normal",
          progress: { kind: "indeterminate" },
          duration: null,
          dismissible: false,
        });
        break;
      case "downloading": {
        const total = state.totalBytes;
        island.show({
          id: ISLAND_ID,
          title: `Đang tải bản ${state.version}`,
          message: total
            ? `${wholeMebibytes(state.downloadedBytes)} / ${wholeMebibytes(total)} MB`
            : "Đang tải gói cập nhật...",
          variant: "loading",
          priority: "critical",
          progress: state.progress === undefined ? { kind: "indeterminate" } : { kind: "determinate", value: state.progress },
          duration: null,
          dismissible: false,
        });
        break;
      }
      case "installing":
        island.show({
          id: ISLAND_ID,
          title: "Đang cài đặt cập nhật",
          message: "Ứng dụng sẽ tự khởi động lại.",
          variant: "loading",
          priority: "critical",
          progress: { kind: "indeterminate" },
          duration: null,
          dismissible: false,
        });
        break;
      case "upToDate":
        island.show({ id: ISLAND_ID, title: "Đã cập nhật", message: "Bạn đang dùng phiên bản mới nhất.", variant: "success" });
        break;
      case "error":
        island.show({
          id: ISLAND_ID,
          title: "Cập nhật chưa thành công",
          message: state.error,
          variant: "error",
          priority: "high",
          duration: 8000,
        });
        break;
    }
  }, [state, island]);

  return { state, check, install, close, checking: state.status === "checking" };
}
