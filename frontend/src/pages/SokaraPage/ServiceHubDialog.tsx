// The service accountants' hub over every configured company: the quarterly filing deadlines, the register of
// signing tokens and their invoice quotas, and the invoices of one company exported as a MISA SME import workbook.
import { Download, Plus, RefreshCw, Save } from "lucide-react";
import { useCallback, useEffect, useState } from "react";

import { ActionButton, WORKING } from "../../shared/ActionButton";
import { callApi } from "../../ipc/call";
import { failureOf, toneOf } from "../../shared/Notice";
import { ChoiceButtons, DeleteButton, EMPTY_CELL, FailureNotice, type ListFailure, ListTable, OptionSelect } from "../../shared/listKit";
import { readFailure } from "../../shared/useRead";
import { WideDialog } from "../../shared/WideDialog";
import { type Notify, today } from "./pageKit";
import type { HanNopToKhai, TokenHsm } from "../../ipc/commands.generated";
import { DateInput } from "../../shared/DateInput";
import { type DateEntry, dateEntry, dateProblem, usePeriod } from "../../shared/dateEntry";
import { firstOfYearLocal, formatDateVN, readAmount } from "../../shared/format";
import { amountProblem } from "../../shared/amount";
import { AmountField } from "../../shared/AmountField";
import { type Badge, deadlineBadges, tokenInvoices, tokenValidity } from "./oversight";

export const TEXT_HUB_TITLE = "Trung Tâm Kế Toán Dịch Vụ (Service Accountants Hub)";
export const TEXT_HUB_SUBTITLE =
  "Quản trị 50 - 100 công ty · Hạn nộp tờ khai (Luật QLT 38) · Cảnh báo Chữ ký số/HĐĐT · Cầu nối MISA SME";
export const SECTIONS = [
  ["deadline", "Tiến độ Kê khai Thuế tập trung (Tax Deadlines)"],
  ["token", "Quản lý Chữ ký số (Token / HSM) & Hạn Hóa đơn"],
  ["misa_bridge", "Cầu nối xuất MISA SME (Excel 2 chiều)"],
] as const;
export const PROVIDERS = ["Viettel-CA", "VNPT-CA", "FPT-CA", "BKAV-CA", "EasyCA", "FastCA", "MISA eSign"] as const;
export const SIGNATURE_KINDS = [
  ["USB_TOKEN", "USB Token"],
  ["HSM", "Ký số HSM"],
  ["CLOUD_CA", "Cloud CA (Từ xa)"],
] as const;
export const TEXT_ADD_TOKEN = "Thêm Chữ ký số / Hạn HĐ";
export const TEXT_NEED_TOKEN_MST = "Vui lòng nhập Mã số thuế";
export const TEXT_TOKEN_SAVED = "Đã lưu thông tin Chữ ký số thành công";
export const TEXT_CONFIRM_DELETE_TOKEN = "Xóa thông tin chữ ký số này?";
export const TEXT_TOKEN_EXPIRY = "Ngày hết hạn";
export const TEXT_EXPORT_MISA = "Xuất file Excel chuẩn Import MISA SME";
export const TEXT_NEED_COMPANY = "Vui lòng chọn công ty để xuất";
export const TEXT_NO_COMPANIES = "Chưa có công ty nào trong danh sách cấu hình.";
export const TEXT_DEADLINES_FAILED = "Không tải được tiến độ kê khai thuế";
export const TEXT_TOKENS_FAILED = "Không tải được danh sách chữ ký số";
export const TEXT_TOKEN_QUOTA = "Hạn mức HĐ mua";
export const TEXT_CONFIRM_CLOSE_TOKEN = "Đóng và bỏ thông tin Chữ ký số đang nhập chưa lưu?";

/** The token form: whether it is shown, its fields, and whether they hold what was typed and not saved. */
interface TokenForm {
  open: boolean;
  mst_cty: string;
  ten_cty: string;
  provider: string;
  kind: string;
  expiry: DateEntry;
  quota: string;
  unsaved: boolean;
}
const blankTokenForm = (): TokenForm => ({
  open: false,
  mst_cty: "",
  ten_cty: "",
  provider: PROVIDERS[0],
  kind: "USB_TOKEN",
  expiry: dateEntry(),
  quota: "500",
  unsaved: false,
});

type Section = (typeof SECTIONS)[number][0];

const BadgeTag = ({ badge }: { badge: Badge }) => <span className={`tag tag-${badge.tone === "amber" ? "orange" : badge.tone}`}>{badge.text}</span>;


export function ServiceHubDialog({ notify, onClose }: { notify: Notify; onClose: () => void }) {
  const [section, setSection] = useState<Section>("deadline");
  const [deadlines, setDeadlines] = useState<HanNopToKhai[]>([]);
  const [tokens, setTokens] = useState<TokenHsm[]>([]);
  const [loading, setLoading] = useState(false);
  const [exportMst, setExportMst] = useState("");
  // The last failed read of the shown section, said inside the dialog (the page's notice lies behind it).
  const [failure, setFailure] = useState<ListFailure | null>(null);

  const loadDeadlines = useCallback(async () => {
    setLoading(true);
    const outcome = await callApi("ke_toan_service_tax_dashboard", {});
    setLoading(false);
    if (outcome.kind === "ok" && outcome.data) {
      const rows = outcome.data;
      setDeadlines(rows);
      setExportMst((chosen) => chosen || rows[0]?.mst || "");
      setFailure(null);
    } else {
      notify(outcome.kind === "ok" ? "Lỗi tải tiến độ thuế" : failureOf(outcome, "Lỗi tải tiến độ thuế", "Lỗi hệ thống"), "error");
      if (outcome.kind !== "ok") setFailure(readFailure(outcome, TEXT_DEADLINES_FAILED, () => void loadDeadlines()));
    }
  }, [notify]);

  const loadTokens = useCallback(async () => {
    setLoading(true);
    const outcome = await callApi("ke_toan_list_tokens", {});
    setLoading(false);
    if (outcome.kind === "ok" && outcome.data) {
      setTokens(outcome.data);
      setFailure(null);
      return;
    }
    if (outcome.kind === "rejected") notify(failureOf(outcome, "Lỗi hệ thống"), toneOf(outcome));
    if (outcome.kind !== "ok") setFailure(readFailure(outcome, TEXT_TOKENS_FAILED, () => void loadTokens()));
  }, [notify]);

  // The deadlines on opening and on their section, the tokens on theirs; the export reads nothing of its own.
  useEffect(() => {
    setFailure(null);
    if (section === "deadline") void loadDeadlines();
    if (section === "token") void loadTokens();
  }, [section, loadDeadlines, loadTokens]);

  // The token form lives with the dialog, so what is typed into it survives a switch of section; what was typed and
  // not saved goes with the dialog only when the user says so.
  const [tokenForm, setTokenForm] = useState<TokenForm>(blankTokenForm);
  const close = () => {
    if (tokenForm.unsaved && !window.confirm(TEXT_CONFIRM_CLOSE_TOKEN)) return;
    onClose();
  };

  // The export's company list is the deadlines' rows, so refreshing that section reloads them.
  const refresh = () => void (section === "token" ? loadTokens() : loadDeadlines());

  return (
    <WideDialog title={TEXT_HUB_TITLE} subtitle={TEXT_HUB_SUBTITLE} onClose={close} closeOnBackdrop={false} className="hub">
      <div className="toolbar">
        <ChoiceButtons options={SECTIONS} value={section} onChange={setSection} />
        <span className="grow" />
        <button type="button" className="btn" disabled={loading} onClick={refresh}>
          <RefreshCw size={16} className={loading ? "spin" : undefined} /> Làm mới
        </button>
      </div>
      {failure && section !== "misa_bridge" && <FailureNotice failure={failure} />}
      {section === "deadline" && <DeadlineSection rows={deadlines} failed={failure !== null} />}
      {section === "token" && (
        <TokenSection rows={tokens} failed={failure !== null} notify={notify} reload={loadTokens} form={tokenForm} setForm={setTokenForm} />
      )}
      {section === "misa_bridge" && (
        <MisaSection companies={deadlines} mst={exportMst} setMst={setExportMst} notify={notify} />
      )}
    </WideDialog>
  );
}

function DeadlineSection({ rows, failed }: { rows: HanNopToKhai[]; failed: boolean }) {
  return (
    <>
      <div className="notice notice-info">
        <strong>Quy định Pháp luật về Hạn nộp Tờ khai Quý (Điều 44 Luật Quản lý thuế số 38/2019/QH14):</strong>{" "}
        Hạn nộp hồ sơ khai thuế quý chậm nhất là ngày cuối cùng của tháng đầu tiên của quý tiếp theo:{" "}
        <strong>Quý 1: 30/04</strong>
        {" · "}
        <strong>Quý 2: 31/07</strong>
        {" · "}
        <strong>Quý 3: 31/10</strong>
        {" · "}
        <strong>Quý 4 &amp; BCTC: 31/01 và 31/03</strong>
        {" năm sau."}
      </div>
      <div className="table-scroll">
        <ListTable
          columns={["Mã số thuế", "Tên doanh nghiệp", "HĐ Mua", "HĐ Bán", "Đã hạch toán", "Kỳ kê khai", "Hạn chót", "Đếm ngược", "Trạng thái"]}
          rows={rows}
          empty={failed ? EMPTY_CELL : TEXT_NO_COMPANIES}
          row={(r) => {
            const b = deadlineBadges(r);
            return (
              <tr key={r.mst}>
                <td>{r.mst}</td>
                <td>
                  <strong>{r.ten_cty}</strong>
                </td>
                <td>{r.so_hd_mua_vao}</td>
                <td>{r.so_hd_ban_ra}</td>
                <td>{r.so_chung_tu_da_lap}</td>
                <td>
                  <span className="tag tag-blue">{r.ky_hien_tai}</span>
                </td>
                <td>{formatDateVN(r.han_nop_to_khai)}</td>
                <td>
                  <BadgeTag badge={b.countdown} />
                </td>
                <td className={`tone-text-${b.status.tone}`}>{b.status.text}</td>
              </tr>
            );
          }}
        />
      </div>
    </>
  );
}

interface TokenProps {
  rows: TokenHsm[];
  failed: boolean;
  notify: Notify;
  reload: () => Promise<void>;
  form: TokenForm;
  setForm: (update: (form: TokenForm) => TokenForm) => void;
}

function TokenSection({ rows, failed, notify, reload, form, setForm }: TokenProps) {
  const { open: formOpen, mst_cty: mstCty, ten_cty: tenCty, provider, kind, expiry, quota } = form;
  // A field typed into holds what is not saved until a save succeeds.
  const edit = (patch: Partial<TokenForm>) => setForm((f) => ({ ...f, ...patch, unsaved: true }));
  const setFormOpen = (open: boolean) => setForm((f) => ({ ...f, open }));

  const save = async () => {
    if (!mstCty.trim()) return notify(TEXT_NEED_TOKEN_MST, "warning");
    // A blank expiry is the user's "none"; one typed that is no day stops the save with its reason.
    const expiryRefused = dateProblem([{ label: TEXT_TOKEN_EXPIRY, entry: expiry }]);
    if (expiryRefused) return notify(expiryRefused, "warning");
    // A quota the field cannot read ("1,000", "5 trăm") is refused with its reason; a blank one is 0.
    const quotaRefused = amountProblem([{ label: TEXT_TOKEN_QUOTA, text: quota }]);
    if (quotaRefused) return notify(quotaRefused, "warning");
    const outcome = await callApi("ke_toan_save_token", {
      input: {
        mst_cty: mstCty.trim(),
        // A blank name is none, so the list shows the configured company's name.
        ten_cty: tenCty.trim() || null,
        nha_cung_cap: provider,
        loai_chu_ky: kind,
        // No serial and no note: null, so two tokens of one provider without a serial never clash.
        seri_token: null,
        ngay_het_han: expiry.iso || null,
        so_hd_tong: readAmount(quota).amount ?? 0,
        so_hd_da_dung: 0,
        ghi_chu: null,
      },
    });
    if (outcome.kind !== "ok") return notify(failureOf(outcome, "Lỗi lưu thông tin", "Lỗi hệ thống"), toneOf(outcome));
    notify(TEXT_TOKEN_SAVED, "success");
    setForm((f) => ({ ...f, open: false, unsaved: false }));
    void reload();
  };

  const remove = async (id: number) => {
    if (!window.confirm(TEXT_CONFIRM_DELETE_TOKEN)) return;
    const outcome = await callApi("ke_toan_delete_token", { id });
    if (outcome.kind === "rejected") return notify(failureOf(outcome, "Lỗi xóa"), toneOf(outcome));
    if (outcome.kind !== "ok") return;
    notify("Đã xóa", "success");
    void reload();
  };

  return (
    <>
      <div className="toolbar">
        <p className="grow">
          Hệ thống tự động bật cảnh báo ĐỎ khi Chữ ký số còn <strong>≤ 30 ngày</strong> hoặc số lượng HĐ còn{" "}
          <strong>≤ 50 hóa đơn</strong> để kế toán kịp nhắc khách hàng gia hạn.
        </p>
        <button type="button" className="btn btn-primary" onClick={() => setFormOpen(true)}>
          <Plus size={16} /> {TEXT_ADD_TOKEN}
        </button>
      </div>
      {formOpen && (
        <div className="entry-grid">
          <h3>Nhập thông tin Chữ ký số doanh nghiệp</h3>
          <div className="toolbar">
            <input placeholder="Mã số thuế (*)" aria-label="Mã số thuế (*)" value={mstCty} onChange={(e) => edit({ mst_cty: e.target.value })} />
            <input placeholder="Tên công ty" aria-label="Tên công ty" value={tenCty} onChange={(e) => edit({ ten_cty: e.target.value })} />
            <OptionSelect label="Nhà cung cấp" value={provider} options={PROVIDERS.map((p) => [p, p] as const)} onChange={(p) => edit({ provider: p })} />
            <OptionSelect label="Loại chữ ký" value={kind} options={SIGNATURE_KINDS} onChange={(k) => edit({ kind: k })} />
            <span title={TEXT_TOKEN_EXPIRY}>
              <DateInput ariaLabel={TEXT_TOKEN_EXPIRY} value={expiry} onChange={(e) => edit({ expiry: e })} />
            </span>
            <AmountField placeholder={TEXT_TOKEN_QUOTA} ariaLabel={TEXT_TOKEN_QUOTA} value={quota} onChange={(q) => edit({ quota: q })} />
            <ActionButton className="btn btn-primary" working={WORKING.saving} onAction={save}>
              <Save size={16} /> Lưu thông tin
            </ActionButton>
            <button type="button" className="btn" onClick={() => setFormOpen(false)}>
              Hủy
            </button>
          </div>
        </div>
      )}
      <div className="table-scroll">
        <ListTable
          columns={["MST", "Doanh nghiệp", "Nhà cung cấp", "Loại chữ ký", "Ngày hết hạn", "Hạn dùng Token", "Hóa đơn còn lại", "Xóa"]}
          rows={rows}
          empty={
            failed ? (
              EMPTY_CELL
            ) : (
              <>
                Chưa có thông tin Chữ ký số nào được thêm. Bấm <strong>"+ Thêm Chữ ký số"</strong> để theo dõi!
              </>
            )
          }
          row={(r) => {
            const validity = tokenValidity(r);
            return (
              <tr key={r.id}>
                <td>{r.mst_cty}</td>
                <td>
                  <strong>{r.ten_cty || EMPTY_CELL}</strong>
                </td>
                <td>
                  <span className="tag tag-blue">{r.nha_cung_cap}</span>
                </td>
                <td>{r.loai_chu_ky}</td>
                <td>{formatDateVN(r.ngay_het_han) || "Chưa cập nhật"}</td>
                <td>{validity ? <BadgeTag badge={validity} /> : EMPTY_CELL}</td>
                <td>
                  <BadgeTag badge={tokenInvoices(r)} />
                </td>
                <td>
                  <DeleteButton label={`Xóa chữ ký số ${r.mst_cty}`} onClick={() => remove(r.id)} />
                </td>
              </tr>
            );
          }}
        />
      </div>
    </>
  );
}

interface MisaProps {
  companies: HanNopToKhai[];
  mst: string;
  setMst: (mst: string) => void;
  notify: Notify;
}

function MisaSection({ companies, mst, setMst, notify }: MisaProps) {
  const [chieu, setChieu] = useState<"mua_vao" | "ban_ra">("mua_vao");
  const period = usePeriod(() => firstOfYearLocal(), today);
  const { tuNgay, denNgay } = period;
  const [running, setRunning] = useState(false);

  const run = async () => {
    if (!mst) return notify(TEXT_NEED_COMPANY, "warning");
    if (period.problem) return notify(period.problem, "warning");
    setRunning(true);
    const outcome = await callApi("ke_toan_export_misa_bridge", { mst, chieu, tuNgay, denNgay });
    setRunning(false);
    if (outcome.kind === "ok" && outcome.data) notify(`✓ ${outcome.data.message}! File đã lưu tại: ${outcome.data.file}`, "success");
    else notify(outcome.kind === "ok" ? "Lỗi xuất file MISA" : failureOf(outcome, "Lỗi xuất file MISA", "Lỗi hệ thống"), "error");
  };

  return (
    <div className="entry-grid">
      <h3>Xuất dữ liệu hóa đơn ra chuẩn Import MISA SME</h3>
      <p>
        File Excel xuất ra được tạo đúng 100% cấu trúc các cột của phần mềm <strong>MISA SME 2022 / 2024</strong>. Kế toán dịch
        vụ chỉ cần vào MISA bấm <em>Tệp → Nhập khẩu từ Excel</em> là xong ngay lập tức mà không phải gõ tay lại bất cứ dòng nào.
      </p>
      <label className="toolbar">
        Chọn Công ty cần xuất:
        <select aria-label="Chọn Công ty cần xuất" value={mst} onChange={(e) => setMst(e.target.value)}>
          {companies.map((c) => (
            <option key={c.mst} value={c.mst}>
              {c.ten_cty} ({c.mst})
            </option>
          ))}
        </select>
      </label>
      <fieldset className="toolbar">
        <legend>Phân hệ xuất dữ liệu:</legend>
        <label>
          <input type="radio" name="misa-chieu" checked={chieu === "mua_vao"} onChange={() => setChieu("mua_vao")} /> Chứng từ Mua
          hàng (Hóa đơn mua vào kèm phiếu nhập)
        </label>
        <label>
          <input type="radio" name="misa-chieu" checked={chieu === "ban_ra"} onChange={() => setChieu("ban_ra")} /> Chứng từ Bán hàng
          (Hóa đơn bán ra kiêm phiếu xuất)
        </label>
      </fieldset>
      <div className="toolbar">
        <span>Từ ngày</span>
        <DateInput ariaLabel="Từ ngày" value={period.tu} onChange={period.setTu} />
        <span>Đến ngày</span>
        <DateInput ariaLabel="Đến ngày" value={period.den} onChange={period.setDen} />
        <button type="button" className="btn btn-primary" disabled={running} onClick={() => void run()}>
          <Download size={16} /> {running ? "Đang xuất file..." : TEXT_EXPORT_MISA}
        </button>
      </div>
    </div>
  );
}
