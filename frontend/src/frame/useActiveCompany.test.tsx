// @vitest-environment happy-dom
import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

vi.mock("../ipc/index", async () => (await import("../shared/fakeBackend.test-support")).fakeIpcModule());

import type { DynamicIslandApi } from "../island/DynamicIsland";
import { backend, fail, ok } from "../shared/fakeBackend.test-support";
import { STORAGE_KEYS } from "../shared/storage";
import { TEXT_COMPANIES_FAILED, useActiveCompany } from "./useActiveCompany";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const A = { mst: "0101234567", ten_cty: "Công ty A" };
const B = { mst: "0311111111", ten_cty: "Công ty B" };

function fakeIsland() {
  const log: string[] = [];
  const island: DynamicIslandApi = {
    show: (i) => (log.push(`show ${i.id} ${i.variant}`), i.id),
    update: (id, c) => void log.push(`update ${id} ${c.variant ?? ""} ${c.title ?? ""}`.trim()),
    dismiss: (id) => void log.push(`dismiss ${id}`),
    succeed: (id, m, d) => void log.push(`succeed ${id} ${m}${d ? ` · ${d}` : ""}`),
    fail: (id, m) => void log.push(`fail ${id} ${m}`),
  };
  return { island, log };
}

let root: Root;
let hook: ReturnType<typeof useActiveCompany>;
const pages: string[] = [];

async function mount(island: DynamicIslandApi, online = true) {
  function Harness({ online }: { online: boolean }) {
    hook = useActiveCompany((p) => pages.push(p), island, online);
    return null;
  }
  root = createRoot(document.createElement("div"));
  await act(async () => root.render(<Harness online={online} />));
  await settle();
  return async (now: boolean) => {
    await act(async () => root.render(<Harness online={now} />));
    await settle();
  };
}

async function settle() {
  // The fake back end answers at once, so a few turns of the microtask queue let every call and render finish.
  for (let i = 0; i < 5; i++) {
    await act(async () => {
      for (let j = 0; j < 20; j++) await Promise.resolve();
    });
  }
}

const called = (cmd: string) => backend.called(cmd);

beforeEach(() => {
  backend.reset();
  pages.length = 0;
  localStorage.clear();
  sessionStorage.clear();
  backend.set("rag_set_active_company", (a) => ok({ mst: a.mst }));
  backend.set("dong_bo_gdt_ngam", () => ok({ status: "ok" }));
});

afterEach(() => act(async () => root.unmount()));

describe("selected company", () => {
  it("a company list that cannot be read keeps the companies and the selection, and says so with a retry", async () => {
    let answer: () => unknown = () => ok([A, B]);
    backend.set("lay_danh_sach_cong_ty", () => answer());
    const { island } = fakeIsland();
    await mount(island);
    await act(async () => hook.switchCompany(B));
    const epoch = hook.companyDataEpoch;
    for (const failing of [
      () => fail("database is locked"),
      () => {
        throw "Mất kết nối";
      },
    ]) {
      answer = failing;
      await act(async () => hook.loadActiveCompany());
      expect(hook.activeMST).toEqual({ ten: "Công ty B", mst: B.mst });
      expect(hook.companies).toEqual([A, B]);
      expect(hook.companyDataEpoch).toBe(epoch);
      expect(localStorage.getItem(STORAGE_KEYS.activeMst)).toBe(B.mst);
      expect(hook.listFailure?.text).toMatch(new RegExp(`^${TEXT_COMPANIES_FAILED}: (database is locked|Mất kết nối)$`));
    }
    answer = () => ok([A, B]);
    await act(async () => hook.listFailure?.retry?.());
    await settle();
    expect(hook.listFailure).toBeNull();
    expect(hook.activeMST.mst).toBe(B.mst);
  });

  it("a first read that fails keeps the stored selection; the retry names it without starting the pages afresh", async () => {
    localStorage.setItem(STORAGE_KEYS.activeMst, B.mst);
    let answer: () => unknown = () => fail("database is locked");
    backend.set("lay_danh_sach_cong_ty", () => answer());
    const { island } = fakeIsland();
    await mount(island);
    expect(hook.activeMST).toEqual({ ten: "", mst: B.mst });
    expect(hook.companies).toEqual([]);
    expect(hook.listFailure?.text).toBe(`${TEXT_COMPANIES_FAILED}: database is locked`);
    answer = () => ok([A, B]);
    await act(async () => hook.listFailure?.retry?.());
    await settle();
    expect(hook.activeMST).toEqual({ ten: "Công ty B", mst: B.mst });
    expect(hook.companyDataEpoch).toBe(0);
    expect(hook.listFailure).toBeNull();
  });

  it("a stored tax code that is not in the list selects and stores the first company, told and synced once", async () => {
    localStorage.setItem(STORAGE_KEYS.activeMst, "0999999999");
    backend.set("lay_danh_sach_cong_ty", () => ok([A, B]));
    const { island, log } = fakeIsland();
    await mount(island);
    expect(hook.activeMST).toEqual({ ten: "Công ty A", mst: A.mst });
    expect(localStorage.getItem(STORAGE_KEYS.activeMst)).toBe(A.mst);
    expect(called("rag_set_active_company")).toEqual([{ mst: A.mst }]);
    expect(called("dong_bo_gdt_ngam")).toEqual([{ mst: A.mst }]);
    expect(hook.companyDataEpoch).toBe(0);
    expect(hook.syncStatus[A.mst]).toBe("done");
    expect(log).toEqual([`show company-sync:${A.mst} loading`, `succeed company-sync:${A.mst} Đã cập nhật dữ liệu MST ${A.mst}.`]);
    expect(pages).toEqual([]);
  });

  it("offline, the selected company is not synced and no notice claims it is; back online it syncs once", async () => {
    backend.set("lay_danh_sach_cong_ty", () => ok([A, B]));
    const { island, log } = fakeIsland();
    const setOnline = await mount(island, false);
    expect(hook.activeMST).toEqual({ ten: "Công ty A", mst: A.mst });
    expect(called("dong_bo_gdt_ngam")).toEqual([]);
    expect(log).toEqual([]);
    expect(hook.syncStatus[A.mst]).toBeUndefined();
    await setOnline(true);
    expect(called("dong_bo_gdt_ngam")).toEqual([{ mst: A.mst }]);
    expect(log).toEqual([`show company-sync:${A.mst} loading`, `succeed company-sync:${A.mst} Đã cập nhật dữ liệu MST ${A.mst}.`]);
  });

  it("no company: the empty value, the stored code removed, the assistant told null, no sync", async () => {
    localStorage.setItem(STORAGE_KEYS.activeMst, A.mst);
    backend.set("lay_danh_sach_cong_ty", () => ok([]));
    await mount(fakeIsland().island);
    expect(hook.activeMST).toEqual({ ten: "Chưa có cấu hình", mst: "" });
    expect(localStorage.getItem(STORAGE_KEYS.activeMst)).toBeNull();
    expect(called("rag_set_active_company")).toEqual([{ mst: null }]);
    expect(called("dong_bo_gdt_ngam")).toEqual([]);
  });

  it("a settings update with a tax code remounts, goes to the overview and skips that company's next sync once", async () => {
    let list = [A];
    backend.set("lay_danh_sach_cong_ty", () => ok(list));
    await mount(fakeIsland().island);
    list = [A, B];
    await act(async () => await hook.onUpdate(B.mst));
    await settle();
    expect(hook.activeMST.mst).toBe(B.mst);
    expect(hook.companyDataEpoch).toBe(1);
    expect(pages).toEqual(["dashboard"]);
    expect(called("dong_bo_gdt_ngam")).toEqual([{ mst: A.mst }]);
    expect(hook.syncStatus[B.mst]).toBe("done");
    expect(called("rag_set_active_company")).toEqual([{ mst: A.mst }, { mst: B.mst }]);
  });

  it.each([
    ["another company", [A], A.mst, 0],
    ["the selected company", [B], B.mst, 1],
    ["the last company", [], "", 1],
  ])("after deleting %s the page area starts afresh only when the selection had to change", async (_n, after, mst, epoch) => {
    let list = [A, B];
    backend.set("lay_danh_sach_cong_ty", () => ok(list));
    await mount(fakeIsland().island);
    list = after;
    await act(async () => await hook.onUpdate());
    await settle();
    expect(hook.activeMST.mst).toBe(mst);
    expect(hook.companyDataEpoch).toBe(epoch);
    expect(pages).toEqual([]);
  });

  it("a background sync that reports a redirect selects the new company without syncing it again", async () => {
    let list = [A];
    backend.set("lay_danh_sach_cong_ty", () => ok(list));
    backend.set("dong_bo_gdt_ngam", () => {
      list = [A, B];
      return ok({ status: "redirected", redirected_mst: B.mst });
    });
    await mount(fakeIsland().island);
    expect(hook.activeMST.mst).toBe(B.mst);
    expect(hook.syncStatus).toEqual({ [A.mst]: "skipped", [B.mst]: "done" });
    expect(called("dong_bo_gdt_ngam")).toHaveLength(1);
    expect(pages).toEqual(["dashboard"]);
  });

  it("switching while a sync runs ignores the old answer and syncs the new company", async () => {
    backend.set("lay_danh_sach_cong_ty", () => ok([A, B]));
    const answers: ((v: unknown) => void)[] = [];
    backend.set("dong_bo_gdt_ngam", () => new Promise((resolve) => answers.push(resolve)));
    const { island, log } = fakeIsland();
    await mount(island);
    await act(async () => hook.switchCompany(B));
    await settle();
    expect(called("dong_bo_gdt_ngam")).toEqual([{ mst: A.mst }, { mst: B.mst }]);
    await act(async () => answers[0](ok({ status: "skipped", reason: "session_expired" })));
    await settle();
    expect(hook.syncStatus[A.mst]).toBe("syncing");
    expect(log).toContain(`dismiss company-sync:${A.mst}`);
    await act(async () => answers[1](ok({})));
    await settle();
    expect(hook.syncStatus[B.mst]).toBe("done");
    expect(pages).toEqual(["dashboard"]);
  });

  it.each([
    ["initial sync required", ok({ status: "skipped", reason: "initial_sync_required" }), "update company-sync:X info Chưa đồng bộ lần đầu", "skipped"],
    ["password unreadable", ok({ status: "skipped", reason: "password_decrypt_failed" }), "update company-sync:X warning Tạm bỏ qua đồng bộ", "skipped"],
    ["a failure", { success: false, data: { message: "Hết phiên" }, error: "x" }, "fail company-sync:X Hết phiên", "error"],
    ["a run over fewer days than since the last", ok({ status: "success", message: "Lần đồng bộ trước đã hơn 5 năm" }), "succeed company-sync:X Đã cập nhật dữ liệu MST X. · Lần đồng bộ trước đã hơn 5 năm", "done"],
  ])("reports %s", async (_name, reply, line, status) => {
    backend.set("lay_danh_sach_cong_ty", () => ok([A]));
    backend.set("dong_bo_gdt_ngam", () => reply);
    const { island, log } = fakeIsland();
    await mount(island);
    expect(log[1]).toBe(line.replaceAll("X", A.mst));
    expect(hook.syncStatus[A.mst]).toBe(status);
  });
});
