import { beforeEach, describe, expect, it, vi } from "vitest";

vi.mock("../../ipc/index", async () => (await import("../../shared/fakeBackend.test-support")).fakeIpcModule());

import { backend, fail, ok } from "../../shared/fakeBackend.test-support";
import { type CompanyForm, deleteCompany, type FlowDeps, saveCompany, testConnection } from "./settingsFlow";

const calls = backend.calls;

const form = (extra: Partial<CompanyForm> = {}): CompanyForm => ({
  ten_cty: "",
  mst: " 0101234567 ",
  mat_khau: "mật khẩu",
  thu_muc_luu: "",
  sync_tu_ngay: "2024-01-01",
  sync_den_ngay: "2024-03-31",
  ...extra,
});

function recorder() {
  const log: string[] = [];
  const messages: string[] = [];
  const deps: FlowDeps = {
    setMessage: (t) => messages.push(t),
    setForm: (c) => log.push(`form ${JSON.stringify(c)}`),
    resetForm: () => log.push("reset"),
    closeDialog: () => log.push("close"),
    reloadList: async () => void log.push("reload"),
    onUpdate: async (mst) => void log.push(`onUpdate ${mst ?? "-"}`),
    onCompanySaved: () => log.push("saved"),
  };
  return { deps, log, messages, last: () => messages[messages.length - 1] };
}

const names = () => backend.names();

beforeEach(() => {
  backend.reset();
  backend.set("dung_backfill_chi_tiet", () => ok(null));
});

describe("saving a company", () => {
  it("a redirected login switches to the new company and saves nothing", async () => {
    backend.set("kiem_tra_ket_noi", () =>
      ok({ redirected_mst: "0311 111 111", company_created: true, ten_cty: "B", profile_mst: "0101234567" }),
    );
    const r = recorder();
    expect(await saveCompany(form(), r.deps)).toBe(true);
    expect(r.last()).toBe("✅ Đã thêm B (MST 0311111111) và chuyển sang. Đồng bộ lại trên công ty này nếu cần.");
    expect(names()).toEqual(["dung_backfill_chi_tiet", "kiem_tra_ket_noi"]);
    expect(calls[1][1]).toEqual({ mst: "0101234567", matKhau: "mật khẩu" });
    expect(r.log).toEqual(['form {"ten_cty":"B","mst":"0311111111"}', "reload", "onUpdate 0311111111", "reset", "close", "saved"]);
  });

  it("saves, switches and runs the first download of the chosen window", async () => {
    backend.set("kiem_tra_ket_noi", () => ok({ profile: { name: " Công ty A ", mst: "0101 234 567" } }));
    backend.set("luu_cau_hinh", () => ok("1"));
    backend.set("dong_bo_gdt_lan_dau", () => ok({ imported: 12, ban_ra: 5 }));
    const r = recorder();
    expect(await saveCompany(form({ thu_muc_luu: "/srv/hoa-don" }), r.deps)).toBe(true);
    expect(calls.find(([c]) => c === "luu_cau_hinh")?.[1]).toEqual({
      tenCty: "Công ty A",
      mst: "0101234567",
      matKhau: "mật khẩu",
      thuMucLuu: "/srv/hoa-don",
    });
    expect(calls.find(([c]) => c === "dong_bo_gdt_lan_dau")?.[1]).toEqual({
      mst: "0101234567",
      tuNgay: "2024-01-01",
      denNgay: "2024-03-31",
    });
    expect(r.messages).toContain("Đã chuyển sang Công ty A. Đang tải dữ liệu GDT (2024-01-01 → 2024-03-31)...");
    expect(r.last()).toBe("✅ Đã lưu Công ty A và import 12 hóa đơn (5 bán ra, 0 mua vào)");
    // The frame switches to the company once, after the first download succeeded.
    expect(r.log.slice(1)).toEqual(["reset", "close", "reload", "onUpdate 0101234567", "saved"]);
  });

  it("a save the back end refuses starts no download and keeps the dialog, the form and the message", async () => {
    backend.set("kiem_tra_ket_noi", () => ok({ ten_cty: "A" }));
    backend.set("luu_cau_hinh", () => fail("Không mã hóa được mật khẩu"));
    const r = recorder();
    const finished: [boolean, string][] = [];
    const done = await saveCompany(form(), r.deps, { started: () => undefined, finished: (a, b) => finished.push([a, b]) });
    expect(done).toBe(false);
    const text =
      "❌ Lỗi khi thêm/đồng bộ công ty. Nếu đã lưu MST, chọn trên topbar rồi Đồng bộ lại. Chi tiết: Không mã hóa được mật khẩu";
    expect(r.last()).toBe(text);
    expect(finished).toEqual([[false, text]]);
    expect(names()).not.toContain("dong_bo_gdt_lan_dau");
    // Neither reset nor closed, and the frame is not told: nothing replaces the page under the user's message.
    expect(r.log).toEqual(['form {"ten_cty":"A","mst":"0101234567"}', "reload"]);
  });

  it("a first download that fails keeps the dialog and tells the frame nothing", async () => {
    backend.set("kiem_tra_ket_noi", () => ok({ ten_cty: "A" }));
    backend.set("luu_cau_hinh", () => ok("1"));
    backend.set("dong_bo_gdt_lan_dau", () => fail("Cổng GDT bảo trì"));
    const r = recorder();
    expect(await saveCompany(form(), r.deps)).toBe(false);
    expect(r.last()).toBe(
      "❌ Lỗi khi thêm/đồng bộ công ty. Nếu đã lưu MST, chọn trên topbar rồi Đồng bộ lại. Chi tiết: Cổng GDT bảo trì",
    );
    expect(r.log).toEqual(['form {"ten_cty":"A","mst":"0101234567"}', "reload"]);
  });

  it("a redirect found by the first download switches to that company", async () => {
    backend.set("kiem_tra_ket_noi", () => ok({ ten_cty: "A" }));
    backend.set("luu_cau_hinh", () => ok("1"));
    backend.set("dong_bo_gdt_lan_dau", () =>
      ok({ status: "redirected", redirected_mst: "0400000000", company_created: false, ten_cty: "C" }),
    );
    const r = recorder();
    await saveCompany(form(), r.deps);
    expect(r.last()).toBe("✅ Đã chuyển sang C (MST 0400000000)");
    expect(r.log.slice(-4)).toEqual(["reload", "onUpdate 0400000000", "close", "saved"]);
  });

  it.each([
    ["a failed login", () => fail(""), "Mã số thuế hoặc mật khẩu không chính xác."],
    ["a login the portal refuses", () => fail("Sai mật khẩu"), "Sai mật khẩu"],
    ["a login command not in this build", undefined, "Lệnh kiem_tra_ket_noi chưa có trong phiên bản này của Sokara."],
  ])("%s ends in the save error", async (_name, login, detail) => {
    if (login) backend.set("kiem_tra_ket_noi", login);
    const r = recorder();
    await saveCompany(form(), r.deps);
    expect(r.last()).toBe(
      `❌ Lỗi khi thêm/đồng bộ công ty. Nếu đã lưu MST, chọn trên topbar rồi Đồng bộ lại. Chi tiết: ${detail}`,
    );
    expect(names()).not.toContain("luu_cau_hinh");
  });

  it.each([
    ["no password", form({ mat_khau: "" }), "Vui lòng nhập Mã số thuế và Mật khẩu cổng GDT"],
    ["start after end", form({ sync_tu_ngay: "2024-04-01" }), "Vui lòng chọn khoảng ngày đồng bộ hợp lệ"],
    ["an empty date", form({ sync_den_ngay: "" }), "Vui lòng chọn khoảng ngày đồng bộ hợp lệ"],
  ])("refuses %s without a call", async (_name, f, text) => {
    const r = recorder();
    expect(await saveCompany(f, r.deps)).toBe(false);
    expect(r.messages).toEqual([text]);
    expect(calls).toEqual([]);
  });
});

describe("testing the connection", () => {
  it.each([
    ["redirected and created", { redirected_mst: "0311111111", company_created: true, ten_cty: "B" }, "✅ Đã thêm B (MST 0311111111) và chuyển sang"],
    ["redirected", { redirected_mst: "0311111111", ten_cty: "B" }, "✅ Đã chuyển sang B (MST 0311111111)"],
    ["created", { company_created: true, ten_cty: "A", profile_mst: "0101234567" }, "✅ Đã thêm A (MST 0101234567). Bấm Lưu để đồng bộ hóa đơn."],
    ["offline with a message", { offline: true, ten_cty: "A", message: "Dùng phiên cũ" }, "✅ Dùng phiên cũ"],
    ["offline", { offline: true, ten_cty: "A" }, "✅ Không có mạng — dùng lại phiên đăng nhập đã lưu trên máy (MST 0101234567)"],
    ["plain", { ten_cty: "A" }, "✅ Kết nối thành công — A (MST 0101234567)"],
  ])("%s", async (_name, data, text) => {
    backend.set("kiem_tra_ket_noi", () => ok(data));
    const r = recorder();
    await testConnection(form(), r.deps);
    expect(r.messages).toEqual(["Đang đăng nhập GDT và lấy thông tin công ty...", text]);
    // The result stays in the dialog: the frame is not asked to start the page afresh.
    expect(r.log.some((l) => l.startsWith("onUpdate") || l === "close")).toBe(false);
  });

  it("shows a system error for a rejected login", async () => {
    const log = vi.spyOn(console, "error").mockImplementation(() => undefined);
    const r = recorder();
    await testConnection(form(), r.deps);
    expect(r.last()).toBe("❌ Lỗi hệ thống: Lệnh kiem_tra_ket_noi chưa có trong phiên bản này của Sokara.");
    expect(log.mock.calls[0][0]).toBe("[KiemTraKetNoi] Error:");
    // The password never reaches the console.
    expect(JSON.stringify(log.mock.calls)).not.toContain("mật khẩu");
  });
});

describe("deleting a company", () => {
  const company = { ten_cty: "A", mst: "0101234567" };
  it.each([
    ["success", () => ok({ deleted: { hoa_don: 7 }, mst: "0101234567" }), "✅ Đã xóa A (MST 0101234567) và 7 hóa đơn liên quan"],
    ["success without counts", () => ok({}), "✅ Đã xóa A (MST 0101234567) và 0 hóa đơn liên quan"],
    ["a refusal", () => fail("Không tìm thấy công ty để xóa"), "❌ Không tìm thấy công ty để xóa"],
    ["a refusal without text", () => fail(""), "❌ Không xóa được công ty"],
    ["a rejection", () => Promise.reject(""), "❌ Lỗi xóa công ty"],
  ])("%s", async (_name, reply, text) => {
    backend.set("xoa_cau_hinh", reply);
    const r = recorder();
    await deleteCompany(company, r.deps);
    expect(names()).toEqual(["dung_backfill_chi_tiet", "xoa_cau_hinh"]);
    expect(r.messages).toEqual([text]);
    expect(r.log).toEqual(text.startsWith("✅") ? ["close", "reload", "onUpdate -"] : []);
  });
});

// Each step says how it went with the tone of its message, so the page never reads the words to colour them.
describe("the tone of each message", () => {
  const toned = () => {
    const r = recorder();
    const tones: string[] = [];
    r.deps.setMessage = (text, tone) => {
      r.messages.push(text);
      tones.push(tone);
    };
    return { ...r, tones };
  };
  it.each([
    ["a refused form", async (deps: FlowDeps) => testConnection(form({ mat_khau: "" }), deps), ["warning"]],
    ["a deleted company", async (deps: FlowDeps) => {
      backend.set("xoa_cau_hinh", () => ok({ deleted: { hoa_don: 1 } }));
      await deleteCompany({ ten_cty: "A", mst: "0101234567" }, deps);
    }, ["success"]],
    ["a refused delete", async (deps: FlowDeps) => {
      backend.set("xoa_cau_hinh", () => fail("Không tìm thấy công ty để xóa"));
      await deleteCompany({ ten_cty: "A", mst: "0101234567" }, deps);
    }, ["error"]],
    ["a connection test that works", async (deps: FlowDeps) => {
      backend.set("kiem_tra_ket_noi", () => ok({ ten_cty: "A" }));
      await testConnection(form(), deps);
    }, ["info", "success"]],
    ["a connection test that is refused", async (deps: FlowDeps) => {
      vi.spyOn(console, "error").mockImplementation(() => undefined);
      await testConnection(form(), deps);
    }, ["info", "error"]],
  ] as const)("%s", async (_name, run, tones) => {
    const r = toned();
    await run(r.deps);
    expect(r.tones).toEqual(tones);
  });
});
