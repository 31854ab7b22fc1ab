// The steps of the settings page, apart from the screen: the portal login, the connection test, saving a company
// with its first download, and deleting a company. The page hands in what they change (message, form, dialog) and
// the frame's callbacks; a step keeps running to its end even when the frame has replaced the page meanwhile.
//
// The frame is told (`onUpdate`) only after a save or a delete that succeeded: a connection test and a failed save
// keep the dialog, what the user typed and the message where the user sees them. Each message comes with its tone,
// chosen by the step that knows how it went: a refused form is a warning, work under way info, an outcome that the
// back end confirmed a success, anything that failed an error.
import { call, callApi } from "../../ipc/call";
import type { NoticeTone } from "../../shared/Notice";
import { errorText, noSpaces } from "../../shared/text";

export interface CompanyForm {
  ten_cty: string;
  mst: string;
  mat_khau: string;
  thu_muc_luu: string;
  sync_tu_ngay: string;
  sync_den_ngay: string;
}

export interface PortalLogin {
  name: string;
  redirected: string | null;
  profileMst: string;
  created: boolean;
  offline: boolean;
  message: string;
}

export const TEXT = {
  needLoginForTest: "Vui lòng nhập Mã số thuế và Mật khẩu để kiểm tra kết nối!",
  needLoginForSave: "Vui lòng nhập Mã số thuế và Mật khẩu cổng GDT",
  badDates: "Vui lòng chọn khoảng ngày đồng bộ hợp lệ",
  loggingIn: "Đang đăng nhập GDT và lấy thông tin công ty...",
  loggingInForSave: "Đang đăng nhập GDT / kiểm tra profile...",
  wrongLogin: "Mã số thuế hoặc mật khẩu không chính xác.",
  firstSyncFailed: "Không thể đồng bộ dữ liệu lần đầu",
  saveFailed: "Không lưu được cấu hình công ty",
  systemError: "❌ Lỗi hệ thống: ",
  cannotLink: "Không thể liên kết cổng GDT",
  saveErrorPrefix: "❌ Lỗi khi thêm/đồng bộ công ty. Nếu đã lưu MST, chọn trên topbar rồi Đồng bộ lại. Chi tiết: ",
  deleteFailed: "Không xóa được công ty",
  deleteRejected: "Lỗi xóa công ty",
} as const;

/** Logs in to the portal with the entered tax code and password; fails with the text to show. */
export async function portalLogin(mstInput: string, matKhau: string): Promise<PortalLogin> {
  const outcome = await callApi("kiem_tra_ket_noi", { mst: mstInput, matKhau }, TEXT.wrongLogin);
  if (outcome.kind !== "ok") throw outcome.error || TEXT.wrongLogin;
  const data = outcome.data;
  // The portal's own profile: its name and tax code when it sent them as texts.
  const profile = data?.profile;
  const name = ((data?.ten_cty ?? "") || (profile?.name ?? "")).trim() || mstInput;
  const redirected = noSpaces(data?.redirected_mst ?? "") || null;
  const profileMst = redirected || noSpaces((data?.profile_mst ?? "") || (profile?.mst ?? "")) || noSpaces(mstInput);
  return {
    name,
    redirected,
    profileMst,
    created: data?.company_created === true,
    offline: data?.offline === true,
    message: (data?.message ?? "") || outcome.message || "",
  };
}

export interface FlowDeps {
  setMessage(text: string, tone: NoticeTone): void;
  setForm(changes: Partial<CompanyForm>): void;
  resetForm(): void;
  closeDialog(): void;
  reloadList(): Promise<void>;
  onUpdate(mst?: string): Promise<void> | void;
  onCompanySaved(): void;
}

/** "Kiểm tra kết nối". */
export async function testConnection(form: CompanyForm, deps: FlowDeps): Promise<void> {
  if (!form.mst.trim() || !form.mat_khau) {
    deps.setMessage(TEXT.needLoginForTest, "warning");
    return;
  }
  deps.setMessage(TEXT.loggingIn, "info");
  try {
    const login = await portalLogin(form.mst, form.mat_khau);
    const mst = login.redirected ?? login.profileMst;
    deps.setForm({ ten_cty: login.name, mst });
    await deps.reloadList();
    if (login.redirected && login.created) {
      deps.setMessage(`✅ Đã thêm ${login.name} (MST ${login.redirected}) và chuyển sang`, "success");
    } else if (login.redirected) {
      deps.setMessage(`✅ Đã chuyển sang ${login.name} (MST ${login.redirected})`, "success");
    } else if (login.created) {
      deps.setMessage(`✅ Đã thêm ${login.name} (MST ${login.profileMst}). Bấm Lưu để đồng bộ hóa đơn.`, "success");
    } else if (login.offline) {
      deps.setMessage(`✅ ${login.message || `Không có mạng — dùng lại phiên đăng nhập đã lưu trên máy (MST ${login.profileMst})`}`, "success");
    } else {
      deps.setMessage(`✅ Kết nối thành công — ${login.name} (MST ${login.profileMst})`, "success");
    }
  } catch (e) {
    console.error("[KiemTraKetNoi] Error:", errorText(e));
    deps.setMessage(TEXT.systemError + (errorText(e) || TEXT.cannotLink), "error");
  }
}

/** What "Lưu cấu hình" reports beyond the page's message: when it starts its work and how it ends. */
export interface SaveProgress {
  started(): void;
  finished(ok: boolean, text: string): void;
}

/**
 * "Lưu cấu hình": validate, stop the detail backfill, log in; a redirected login only switches company; otherwise
 * save the company, switch to it and run the first download. A save that the back end refuses (`success` false)
 * stops there: nothing is downloaded.
 */
export async function saveCompany(form: CompanyForm, deps: FlowDeps, progress?: SaveProgress): Promise<boolean> {
  if (!form.mst.trim() || !form.mat_khau) {
    deps.setMessage(TEXT.needLoginForSave, "warning");
    return false;
  }
  if (!form.sync_tu_ngay || !form.sync_den_ngay || form.sync_tu_ngay > form.sync_den_ngay) {
    deps.setMessage(TEXT.badDates, "warning");
    return false;
  }
  const entered = form.mst.trim();
  progress?.started();
  const say = (text: string, tone: NoticeTone) => deps.setMessage(text, tone);
  await call("dung_backfill_chi_tiet").catch(() => undefined);
  try {
    say(TEXT.loggingInForSave, "info");
    const login = await portalLogin(entered, form.mat_khau);
    const mst = login.redirected ?? login.profileMst ?? entered;
    deps.setForm({ ten_cty: login.name, mst });

    if (login.redirected) {
      await deps.reloadList();
      await deps.onUpdate(login.redirected);
      const text = login.created
        ? `✅ Đã thêm ${login.name} (MST ${login.redirected}) và chuyển sang. Đồng bộ lại trên công ty này nếu cần.`
        : `✅ Đã chuyển sang ${login.name} (MST ${login.redirected}). Đồng bộ lại nếu cần.`;
      say(text, "success");
      deps.resetForm();
      deps.closeDialog();
      deps.onCompanySaved();
      progress?.finished(true, text);
      return true;
    }

    say(`Đang lưu cấu hình: ${login.name} (MST ${mst})...`, "info");
    const saved = await callApi("luu_cau_hinh", {
      tenCty: login.name,
      mst,
      matKhau: form.mat_khau,
      thuMucLuu: form.thu_muc_luu.trim() ? form.thu_muc_luu : null,
    });
    if (saved.kind !== "ok") throw saved.error || TEXT.saveFailed;
    say(`Đã chuyển sang ${login.name}. Đang tải dữ liệu GDT (${form.sync_tu_ngay} → ${form.sync_den_ngay})...`, "info");

    const first = await callApi("dong_bo_gdt_lan_dau", { mst, tuNgay: form.sync_tu_ngay, denNgay: form.sync_den_ngay });
    if (first.kind === "failed") throw first.error || TEXT.firstSyncFailed;
    if (first.kind === "rejected") throw first.error || TEXT.firstSyncFailed;
    const data = first.data;
    const redirectedMst = data?.redirected_mst ?? "";
    if (data?.status === "redirected" && redirectedMst) {
      await deps.reloadList();
      await deps.onUpdate(redirectedMst);
      const tenCty = data.ten_cty ?? "";
      const text =
        data.company_created === true
          ? `✅ Đã thêm ${tenCty} (MST ${redirectedMst}) và chuyển sang`
          : `✅ Đã chuyển sang ${tenCty} (MST ${redirectedMst})`;
      say(text, "success");
      deps.closeDialog();
      deps.onCompanySaved();
      progress?.finished(true, text);
      return true;
    }
    const text = `✅ Đã lưu ${login.name} và import ${data?.imported ?? 0} hóa đơn (${data?.ban_ra ?? 0} bán ra, ${data?.mua_vao ?? 0} mua vào)`;
    say(text, "success");
    deps.resetForm();
    deps.closeDialog();
    await deps.reloadList();
    await deps.onUpdate(mst);
    deps.onCompanySaved();
    progress?.finished(true, text);
    return true;
  } catch (e) {
    const text = TEXT.saveErrorPrefix + errorText(e);
    say(text, "error");
    progress?.finished(false, text);
    await deps.reloadList();
    return false;
  }
}

/** "Xóa vĩnh viễn": stop the backfill, delete the company and everything kept for it. */
export async function deleteCompany(
  company: { ten_cty: string; mst: string },
  deps: Pick<FlowDeps, "setMessage" | "closeDialog" | "reloadList" | "onUpdate">,
): Promise<void> {
  await call("dung_backfill_chi_tiet").catch(() => undefined);
  const outcome = await callApi("xoa_cau_hinh", { mst: company.mst });
  if (outcome.kind === "failed") {
    deps.setMessage(`❌ ${outcome.error || TEXT.deleteFailed}`, "error");
    return;
  }
  if (outcome.kind === "rejected") {
    deps.setMessage(`❌ ${outcome.error || TEXT.deleteRejected}`, "error");
    return;
  }
  const count = outcome.data?.deleted?.hoa_don ?? 0;
  deps.setMessage(`✅ Đã xóa ${company.ten_cty} (MST ${company.mst}) và ${count} hóa đơn liên quan`, "success");
  deps.closeDialog();
  await deps.reloadList();
  await deps.onUpdate();
}
