// @vitest-environment happy-dom
// The accounting page over a back end in memory: a voucher being typed stays through notices that come and go with
// the inspection dialog open (shown above it), and "Ghi sổ" saves it from the one copy of the tab; a notice's look
// follows what the back end answered; a stock sync counts the item codes it added; a failed list read says so and
// reads again; a rejected one keeps the rows and is reported.
import { act } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

vi.mock("../../ipc/index", async () => (await import("../../shared/fakeBackend.test-support")).fakeIpcModule());

import type { KetQuaThanhTra } from "../../ipc/commands.generated";
import { button, click, settle, type, useMountedRoot } from "../../shared/dom.test-support";
import { backend, fail, ok } from "../../shared/fakeBackend.test-support";
import { TEXT_ACCOUNTS_EMPTY } from "./AccountsTab";
import { TEXT_SYNC } from "./ItemsTab";
import { readAmount } from "../../shared/format";
import { listFailureText, TEXT_RETRY } from "../../shared/listKit";
import SokaraPage, { TEXT_INSPECTION } from "./SokaraPage";

const MST = "0101234567";
const mounted = useMountedRoot();

const scanResult: KetQuaThanhTra = {
  diem_suc_khoe: 90,
  muc_do_rui_ro: "AN_TOAN",
  tong_so_loi: 0,
  tong_tien_rui_ro: 0,
  tong_hoa_don_quet: 3,
  thoi_gian_quet: "2025-03-01 08:30:05",
  chi_tiet_loi: [],
};

const account = (so_tk: string) => ({ id: Number(so_tk), mst_cty: MST, so_tk, ten_tk: `TK ${so_tk}`, loai_tk: "TS", cap: 1, tk_cha: null, active: 1 });

async function mount(mst = MST) {
  await act(async () => mounted.root.render(<SokaraPage key={mst} activeMST={mst} />));
  await settle();
}
/** The page taken away, as a switch to another page does. */
async function unmount() {
  await act(async () => mounted.root.render(<></>));
}
const tabButton = (label: string) =>
  [...document.querySelectorAll("nav.tab-bar button")].find((b) => b.textContent === label) as HTMLButtonElement;
const field = (selector: string) => document.querySelector(selector) as HTMLInputElement;
const pageNotice = () => document.querySelector("section.page > .notice") as HTMLElement | null;
/** Lets the 4 s of the notice pass. */
const noticeGone = async () => {
  await act(async () => vi.advanceTimersByTime(4100));
  await settle();
};

beforeEach(() => {
  localStorage.clear();
  backend.reset();
  backend.set("ke_toan_list_tai_khoan", () => ok([]));
  backend.set("ke_toan_list_chung_tu", () => ok([]));
  backend.set("report_frontend_crash", () => null);
  vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
});
afterEach(() => {
  vi.useRealTimers();
});

/** The fixed-asset form opened, its code and name typed. */
async function openAssetForm() {
  await click(tabButton("TSCĐ - Khấu hao"));
  await click(button("Thêm tài sản mới"));
  await type(field('input[placeholder="VD: TS001, OTO_TAI..."]'), "TS01");
  await type(field('input[placeholder="VD: Xe ô tô tải Hyundai 2.5 tấn, Máy chủ Dell..."]'), "Xe tải");
}

/** Every amount field of the page: how to reach it, how to fill in the rest of its form, and where its number goes. */
interface AmountFieldCase {
  name: string;
  command: string;
  open: () => Promise<void>;
  amount: () => HTMLInputElement;
  save: () => Promise<void>;
  sent: (args: Record<string, unknown>) => unknown;
}
const AMOUNT_FIELDS: AmountFieldCase[] = [
  {
    name: "the fixed asset's cost",
    command: "ke_toan_upsert_tscd",
    open: openAssetForm,
    amount: () => field('input[placeholder="VD: 150000000"]'),
    save: () => click(button("Lưu tài sản")),
    sent: (a) => (a.params as { nguyen_gia: number }).nguyen_gia,
  },
  {
    name: "the fixed asset's months",
    command: "ke_toan_upsert_tscd",
    open: async () => {
      await openAssetForm();
      await type(field('input[placeholder="VD: 150000000"]'), "150.000.000");
    },
    amount: () => field('input[placeholder="VD: 36 (3 năm), 60 (5 năm)..."]'),
    save: () => click(button("Lưu tài sản")),
    sent: (a) => (a.params as { so_thang_kh: number }).so_thang_kh,
  },
  {
    name: "a voucher line's amount",
    command: "ke_toan_save_chung_tu",
    open: async () => {
      await click(tabButton("Chứng từ - Bút toán"));
      await click(button("Thêm (F2)"));
      await type(field('input[placeholder="Số CT"]'), "PKT-01");
      await type(field('input[aria-label="TK Nợ dòng 1"]'), "642");
      await type(field('input[aria-label="TK Có dòng 1"]'), "111");
    },
    amount: () => field('input[aria-label="Số tiền dòng 1"]'),
    save: () => click(button("Ghi sổ")),
    sent: (a) => (a.params as { but_toan: { so_tien: number }[] }).but_toan[0].so_tien,
  },
  {
    name: "a signing token's invoice quota",
    command: "ke_toan_save_token",
    open: async () => {
      await click(button("💼 Kế toán Dịch vụ (50-100 MST)"));
      await click(button("Quản lý Chữ ký số (Token / HSM) & Hạn Hóa đơn"));
      await click(button("Thêm Chữ ký số / Hạn HĐ"));
      await type(field('input[aria-label="Mã số thuế (*)"]'), MST);
    },
    amount: () => field('input[aria-label="Hạn mức HĐ mua"]'),
    save: () => click(button("Lưu thông tin")),
    sent: (a) => (a.input as { so_hd_tong: number }).so_hd_tong,
  },
];

describe("every amount field of the page", () => {
  beforeEach(() => {
    backend.set("ke_toan_list_tscd", () => ok([]));
    backend.set("ke_toan_upsert_tscd", () => ok(1));
    backend.set("ke_toan_save_chung_tu", () => ok(1));
    backend.set("ke_toan_service_tax_dashboard", () => ok([]));
    backend.set("ke_toan_list_tokens", () => ok([]));
    backend.set("ke_toan_save_token", () => ok(1));
  });
  const noticeText = () => document.querySelector(".notice")?.textContent ?? "";

  it.each(AMOUNT_FIELDS)("$name is a text field; it refuses what it cannot read and sends 1.234.567 as 1234567", async (c) => {
    await mount();
    await c.open();
    expect(c.amount().type).toBe("text");
    for (const unreadable of ["1.234,5", "1,234,567", "1.5", "12a"]) {
      await type(c.amount(), unreadable);
      expect(c.amount().getAttribute("aria-invalid"), unreadable).toBe("true");
      await c.save();
      expect(noticeText(), unreadable).toContain(readAmount(unreadable).problem);
      expect(backend.called(c.command), unreadable).toEqual([]);
    }
    await type(c.amount(), "1.234.567");
    expect([c.amount().value, c.amount().getAttribute("aria-invalid")]).toEqual(["1.234.567", null]);
    await c.save();
    expect(backend.called(c.command).map(c.sent)).toEqual([1_234_567]);
  });

  it("takes the cost typed as 150.000.000 or 150000000 for 150 million đồng, and shows its monthly depreciation", async () => {
    for (const typed of ["150.000.000", "150000000"]) {
      backend.reset();
      backend.set("ke_toan_list_tai_khoan", () => ok([]));
      backend.set("ke_toan_list_tscd", () => ok([]));
      backend.set("ke_toan_upsert_tscd", () => ok(1));
      await mount();
      await AMOUNT_FIELDS[0].open();
      await type(AMOUNT_FIELDS[0].amount(), typed);
      expect(AMOUNT_FIELDS[0].amount().value).toBe("150.000.000");
      // 150,000,000 over the 36 months the form starts with.
      expect(document.body.textContent).toContain("Mức trích khấu hao dự tính hàng tháng: 4.166.667 đ / tháng");
      await AMOUNT_FIELDS[0].save();
      expect(backend.called("ke_toan_upsert_tscd").map((a) => (a.params as { nguyen_gia: number }).nguyen_gia)).toEqual([150_000_000]);
      await unmount();
      localStorage.clear();
    }
  });
});

/** Every form of the page kept as a draft: its tab, how it opens, what is typed where, and how it is saved. */
interface DraftFormCase {
  name: string;
  tab: string;
  open?: string;
  typed: [selector: string, text: string, shown?: string][];
  command: string;
  save: string;
}
const DRAFT_FORMS: DraftFormCase[] = [
  {
    name: "the account form",
    tab: "Hệ thống tài khoản",
    typed: [['input[placeholder="Số TK"]', "1388"], ['input[placeholder="Tên tài khoản"]', "Phải thu khác"]],
    command: "ke_toan_upsert_tai_khoan",
    save: "Lưu",
  },
  {
    name: "the partner form",
    tab: "Đối tượng",
    typed: [['input[placeholder="Mã ĐT"]', "KH01"], ['input[placeholder="Tên đối tượng"]', "Công ty Gamma"], ['input[placeholder="MST"]', "0312345678"]],
    command: "ke_toan_upsert_doi_tuong",
    save: "Lưu",
  },
  {
    name: "the item form",
    tab: "Vật tư - Hàng hóa",
    typed: [['input[placeholder="Mã VT"]', "VT01"], ['input[placeholder="ĐVT"]', "Cái"]],
    command: "ke_toan_upsert_vat_tu",
    save: "Lưu",
  },
  {
    name: "the posting-rule form",
    tab: "Quy tắc hạch toán",
    typed: [['input[placeholder="Từ khóa (VD: xăng, tiếp khách, mực in...)"]', "xăng"], ['input[placeholder="TK Nợ (VD: 6422)"]', "6422"]],
    command: "ke_toan_save_auto_journal_rule",
    save: "Thêm quy tắc",
  },
  {
    name: "the fixed-asset form",
    tab: "TSCĐ - Khấu hao",
    open: "Thêm tài sản mới",
    typed: [
      ['input[placeholder="VD: TS001, OTO_TAI..."]', "TS01"],
      ['input[placeholder="VD: 150000000"]', "150000000", "150.000.000"],
      ['input[aria-label="Ngày bắt đầu sử dụng"]', "33/12/2025"],
    ],
    command: "ke_toan_upsert_tscd",
    save: "Lưu tài sản",
  },
];

describe("every form of the page keeps what was typed", () => {
  beforeEach(() => {
    for (const list of ["ke_toan_list_doi_tuong", "ke_toan_list_vat_tu", "ke_toan_list_auto_journal_rules", "ke_toan_list_tscd"]) {
      backend.set(list, () => ok([]));
    }
    for (const c of DRAFT_FORMS) backend.set(c.command, () => ok(1));
  });
  const shown = (c: DraftFormCase) => c.typed.map(([selector]) => field(selector)?.value);
  const expected = (c: DraftFormCase) => c.typed.map(([, text, grouped]) => grouped ?? text);

  it.each(DRAFT_FORMS)("$name through a tab switch, the page going and a switch of company, until it is dropped", async (c) => {
    const OTHER = "0309999999";
    await mount();
    await click(tabButton(c.tab));
    if (c.open) await click(button(c.open));
    for (const [selector, text] of c.typed) await type(field(selector), text);
    expect(shown(c)).toEqual(expected(c));

    await click(tabButton(c.tab === "Đối tượng" ? "Sổ sách" : "Đối tượng"));
    await click(tabButton(c.tab));
    expect(shown(c), "after a tab switch").toEqual(expected(c));
    await unmount();
    await mount(OTHER);
    await click(tabButton(c.tab));
    if (c.open) await click(button(c.open));
    const texts = c.typed.filter(([selector]) => !selector.includes("Ngày")).map(([selector]) => field(selector).value);
    expect(texts, "another company's form").toEqual(texts.map(() => ""));
    await unmount();
    await mount();
    await click(tabButton(c.tab));
    expect(shown(c), "after the page went and came back").toEqual(expected(c));

    const confirm = vi.spyOn(window, "confirm").mockReturnValueOnce(false).mockReturnValueOnce(true);
    await click(button("Bỏ nháp"));
    expect(shown(c), "kept when the user says no").toEqual(expected(c));
    await click(button("Bỏ nháp"));
    expect(confirm).toHaveBeenCalledTimes(2);
    expect(Object.keys(localStorage).filter((k) => k.startsWith("sokara-draft:"))).toEqual([]);
    confirm.mockRestore();
  });

  it.each(DRAFT_FORMS.filter((c) => !c.open))("$name saved is no longer a draft", async (c) => {
    await mount();
    await click(tabButton(c.tab));
    for (const [selector, text] of c.typed) await type(field(selector), text);
    if (c.tab === "Vật tư - Hàng hóa") await type(field('input[placeholder="Tên vật tư/hàng hóa"]'), "Bút bi");
    await click(button(c.save));
    expect(backend.called(c.command)).toHaveLength(1);
    expect(Object.keys(localStorage).filter((k) => k.startsWith("sokara-draft:"))).toEqual([]);
    await click(tabButton("Sổ sách"));
    await click(tabButton(c.tab));
    expect(c.typed.map(([selector]) => field(selector).value)).not.toContain(c.typed[0][1]);
  });
});

describe("the accounting page", () => {
  it("keeps a voucher being typed through scans and notices of the inspection dialog; Ghi sổ saves it once", async () => {
    backend.set("ke_toan_chay_thanh_tra_thue_ao", () => ok(scanResult));
    backend.set("ke_toan_save_chung_tu", () => ok(1));
    await mount();
    await click(tabButton("Chứng từ - Bút toán"));
    await click(button("Thêm (F2)"));
    await type(field('input[placeholder="Số CT"]'), "PKT-01");
    await type(field('input[aria-label="TK Nợ dòng 1"]'), "111");
    await type(field('input[aria-label="TK Có dòng 1"]'), "511");
    await type(field('input[aria-label="Số tiền dòng 1"]'), "250000");

    await click(button(TEXT_INSPECTION));
    expect(pageNotice()?.textContent).toMatch(/^Đã hoàn thành rà soát thuế!/);
    // Shown above the open dialog, not behind its backdrop.
    expect(pageNotice()?.classList.contains("notice-over-dialog")).toBe(true);
    await noticeGone();
    await click(button("Quét Rà Soát"));
    expect(pageNotice()).not.toBeNull();
    await noticeGone();
    expect(pageNotice()).toBeNull();

    // One copy of the tab, still live: what was typed is there and typing goes on in it.
    expect(document.querySelectorAll("section.page > .card")).toHaveLength(1);
    expect(document.querySelectorAll(".entry-grid")).toHaveLength(1);
    expect(field('input[placeholder="Số CT"]').value).toBe("PKT-01");
    expect(field('input[aria-label="Số tiền dòng 1"]').value).toBe("250.000");
    await type(field('input[placeholder="Diễn giải"]'), "Thu tiền hàng");
    expect(field('input[placeholder="Diễn giải"]').value).toBe("Thu tiền hàng");

    await click(document.querySelector('.modal button[aria-label="Đóng"]') as HTMLButtonElement);
    await click(button("Ghi sổ"));
    const saved = backend.called("ke_toan_save_chung_tu");
    expect(saved).toHaveLength(1);
    expect(saved[0].params).toMatchObject({ so_ct: "PKT-01", dien_giai: "Thu tiền hàng", but_toan: [{ tk_no: "111", tk_co: "511", so_tien: 250000 }] });
    expect(pageNotice()?.textContent).toBe("Đã lưu chứng từ");
    expect(pageNotice()?.classList.contains("notice-over-dialog")).toBe(false);
  });

  it("a voucher saved behind a closing says, as a warning, that the closing must run again", async () => {
    const note = "Sổ của kỳ đã kết chuyển (kết chuyển ngày 31/03/2025) vừa thay đổi: cần chạy lại kết chuyển cho kỳ này";
    backend.set("ke_toan_save_chung_tu", () => ({ ...ok({ id: 1 }), message: note }));
    await mount();
    await click(tabButton("Chứng từ - Bút toán"));
    await click(button("Thêm (F2)"));
    await type(field('input[placeholder="Số CT"]'), "CP-01");
    await type(field('input[aria-label="TK Nợ dòng 1"]'), "6428");
    await type(field('input[aria-label="TK Có dòng 1"]'), "1111");
    await type(field('input[aria-label="Số tiền dòng 1"]'), "100000");
    await click(button("Ghi sổ"));
    expect(pageNotice()?.textContent).toBe(`Đã lưu chứng từ. ${note}`);
    expect(pageNotice()?.classList.contains("notice-warning")).toBe(true);
  });

  it("lets a line of the voucher name its partner, so a receipt settles the customer's debt", async () => {
    backend.set("ke_toan_list_doi_tuong", () =>
      ok([{ id: 7, ma_dt: "KH01", ten: "Bình Minh", mst: "0309999999", dia_chi: null, loai: "KH", dien_thoai: null, active: 1 }]),
    );
    backend.set("ke_toan_save_chung_tu", () => ok(1));
    await mount();
    await click(tabButton("Chứng từ - Bút toán"));
    await click(button("Thêm (F2)"));
    await type(field('input[placeholder="Số CT"]'), "PT-01");
    await type(field('input[aria-label="TK Nợ dòng 1"]'), "1121");
    await type(field('input[aria-label="TK Có dòng 1"]'), "131");
    await type(field('input[aria-label="Số tiền dòng 1"]'), "500000");
    const partner = document.querySelector('select[aria-label="Đối tượng dòng 1"]') as HTMLSelectElement;
    expect([...partner.options].map((o) => o.textContent)).toEqual(["Không có", "KH01 · Bình Minh"]);
    await act(async () => {
      partner.value = "7";
      partner.dispatchEvent(new Event("change", { bubbles: true }));
    });
    await click(button("Ghi sổ"));
    const saved = backend.called("ke_toan_save_chung_tu");
    expect(saved[0].params).toMatchObject({ but_toan: [{ tk_no: "1121", tk_co: "131", so_tien: 500000, doi_tuong_id: 7 }] });
  });

  it.each([
    { name: "a success", reply: () => ok({ seeded: 3 }), text: "Đã tạo 3 tài khoản mẫu", tone: "notice-success", role: "status" },
    { name: "a reply without success", reply: () => fail("Sổ đang khóa"), text: "Sổ đang khóa", tone: "notice-error", role: "alert" },
    {
      name: "a rejected call",
      reply: () => {
        throw "Mất kết nối tới máy chủ";
      },
      text: "Mất kết nối tới máy chủ",
      tone: "notice-error",
      role: "alert",
    },
  ])("shows $name in the notice's own tone", async ({ reply, text, tone, role }) => {
    backend.set("ke_toan_seed_tai_khoan", reply);
    await mount();
    await click(button("Tạo hệ thống TK mẫu (TT200)"));
    const notice = pageNotice()!;
    expect(notice.textContent).toBe(text);
    expect(notice.classList.contains(tone)).toBe(true);
    expect(notice.getAttribute("role")).toBe(role);
  });

  it("seeds the sample chart of the regime chosen, which puts the company on it", async () => {
    backend.set("ke_toan_seed_tai_khoan", () => ok({ seeded: 26 }));
    await mount();
    await click(button("Tạo hệ thống TK mẫu (TT133)"));
    await click(button("Tạo hệ thống TK mẫu (TT200)"));
    expect(backend.called("ke_toan_seed_tai_khoan")).toEqual([
      { mst: MST, cheDo: "tt133" },
      { mst: MST, cheDo: "tt200" },
    ]);
    expect(pageNotice()?.textContent).toBe("Đã tạo 26 tài khoản mẫu");
  });

  it("keeps an error or a warning notice until it is closed, while a success goes after 4 s", async () => {
    let reply: () => unknown = () => fail("Sổ đang khóa");
    backend.set("ke_toan_seed_tai_khoan", () => reply());
    await mount();
    await click(button("Tạo hệ thống TK mẫu (TT200)"));
    await noticeGone();
    await noticeGone();
    expect(pageNotice()?.textContent).toBe("Sổ đang khóa");
    await click(pageNotice()!.querySelector('button[aria-label="Đóng thông báo"]') as HTMLButtonElement);
    expect(pageNotice()).toBeNull();

    // A refused form is a warning: it stays too.
    await click(button("Lưu"));
    await noticeGone();
    await noticeGone();
    expect([pageNotice()?.textContent, pageNotice()?.classList.contains("notice-warning")]).toEqual(["Nhập số và tên tài khoản", true]);
    await click(pageNotice()!.querySelector('button[aria-label="Đóng thông báo"]') as HTMLButtonElement);
    expect(pageNotice()).toBeNull();

    reply = () => ok({ seeded: 2 });
    await click(button("Tạo hệ thống TK mẫu (TT200)"));
    expect(pageNotice()?.textContent).toBe("Đã tạo 2 tài khoản mẫu");
    expect(pageNotice()?.querySelector("button")).toBeNull();
    await noticeGone();
    expect(pageNotice()).toBeNull();
  });

  it("counts the item codes a stock sync added, not the lines it synced", async () => {
    backend.set("ke_toan_list_vat_tu", () => ok([]));
    backend.set("ke_toan_sync_kho_tu_hoa_don_mua", () =>
      ok({ created_receipts: 12, synced_invoices: 12, synced_items: 40, new_item_codes: 17, message: "" }),
    );
    await mount();
    await click(tabButton("Vật tư - Hàng hóa"));
    await click(button(TEXT_SYNC));
    expect(pageNotice()?.textContent).toBe("Đã đồng bộ thành công 12 Phiếu Nhập Kho (17 mã vật tư mới) vào Thẻ kho!");
  });

  it("gives a refused form a warning, not a success", async () => {
    await mount();
    await click(button("Lưu"));
    expect(pageNotice()?.textContent).toBe("Nhập số và tên tài khoản");
    expect(pageNotice()?.classList.contains("notice-warning")).toBe(true);
  });

  it("shows a failed read of the accounts with a retry, never the invitation to seed them", async () => {
    let answer: () => unknown = () => fail("Không mở được cơ sở dữ liệu");
    backend.set("ke_toan_list_tai_khoan", () => answer());
    await mount();
    const failure = document.querySelector(".list-failure") as HTMLElement;
    expect(failure.textContent).toContain(listFailureText("Không mở được cơ sở dữ liệu"));
    expect(failure.getAttribute("role")).toBe("alert");
    expect(document.body.textContent).not.toContain(TEXT_ACCOUNTS_EMPTY);

    answer = () => ok([account("111")]);
    await click(button(TEXT_RETRY, failure));
    expect(document.querySelector(".list-failure")).toBeNull();
    expect(document.body.textContent).toContain("TK 111");
  });

  it("keeps the accounts shown when a read is rejected, and reports the rejection", async () => {
    let rejected = false;
    backend.set("ke_toan_list_tai_khoan", () => {
      if (rejected) throw "Lệnh bị từ chối: thiếu tham số mst";
      return ok([account("111"), account("112")]);
    });
    await mount();
    rejected = true;
    await click(button("Làm mới"));
    expect(document.body.textContent).toContain("TK 112");
    expect(document.querySelector(".list-failure")?.textContent).toContain("Lệnh bị từ chối: thiếu tham số mst");
    expect(backend.called("report_frontend_crash")).toEqual([
      { source: "unhandledrejection", message: "Lệnh bị từ chối: thiếu tham số mst", stack: null },
    ]);
  });

  it("never shows the vouchers of another period under new dates when their read fails; a failed refresh keeps its own", async () => {
    const voucher = (so_ct: string, ngay_ct: string) => ({
      id: so_ct.length, so_ct, ngay_ct, loai_ct: "PKT", dien_giai: null, nguon: "tay", hoa_don_id: null, tong_tien: 1000, khoa: 0,
    });
    let answer: (args: Record<string, unknown>) => unknown = (args) =>
      ok(args.tuNgay === "2025-12-01" ? [voucher("PKT-THANG12", "2025-12-05")] : [voucher("PKT-THANG11", "2025-11-05")]);
    backend.set("ke_toan_list_chung_tu", (args) => answer(args));
    await mount();
    await click(tabButton("Chứng từ - Bút toán"));
    const from = field('input[aria-label="Từ ngày"]');
    const to = field('input[aria-label="Đến ngày"]');
    await type(from, "01/12/2025");
    await type(to, "31/12/2025");
    await settle();
    expect(document.body.textContent).toContain("PKT-THANG12");

    // The same period read again fails: its rows stay, under the failure.
    answer = () => fail("Cơ sở dữ liệu đang bận");
    await click(button("Làm mới"));
    expect(document.querySelector(".list-failure")?.textContent).toContain("Cơ sở dữ liệu đang bận");
    expect(document.body.textContent).toContain("PKT-THANG12");

    // Another period fails: December's rows go, the failure stands in their place.
    await type(from, "01/11/2025");
    await type(to, "30/11/2025");
    await settle();
    expect(document.querySelector(".list-failure")?.textContent).toContain("Cơ sở dữ liệu đang bận");
    expect(document.body.textContent).not.toContain("PKT-THANG12");
    expect(document.body.textContent).not.toContain("Chưa có chứng từ trong kỳ");
  });

  it("says how many of the period's vouchers reverse the bookings of cancelled or replaced invoices", async () => {
    const voucher = (id: number, nguon: string) => ({
      id, so_ct: `CT${id}`, ngay_ct: "2025-12-05", loai_ct: "PKT", dien_giai: null, nguon, hoa_don_id: null, tong_tien: 1000, khoa: 0,
    });
    backend.set("ke_toan_list_chung_tu", () => ok([voucher(1, "hoa_don"), voucher(2, "dao_hoa_don"), voucher(3, "dao_hoa_don")]));
    await mount();
    await click(tabButton("Chứng từ - Bút toán"));
    await settle();
    expect(document.body.textContent).toContain("Trong kỳ có 2 chứng từ đảo bút toán của hóa đơn đã bị hủy hoặc thay thế");

    backend.set("ke_toan_list_chung_tu", () => ok([voucher(1, "hoa_don")]));
    await click(button("Làm mới"));
    expect(document.body.textContent).not.toContain("chứng từ đảo bút toán");
  });

  it("says the fixed-asset register and the books could not be read, with no figure and no rows of another period", async () => {
    backend.set("ke_toan_list_tscd", () => fail("Không mở được cơ sở dữ liệu"));
    await mount();
    await click(tabButton("TSCĐ - Khấu hao"));
    const cards = document.querySelector(".summary-cards") as HTMLElement;
    expect([...cards.querySelectorAll("strong")].map((s) => s.textContent)).toEqual(["—", "—", "—", "—"]);
    expect(document.querySelector(".list-failure")?.textContent).toContain("Không mở được cơ sở dữ liệu");

    let journal: () => unknown = () =>
      ok({ items: [{ ngay_ct: "2025-12-05", so_ct: "PKT-THANG12", loai_ct: "PKT", tk_no: "642", tk_co: "111", so_tien: 1000, dien_giai: null }] });
    backend.set("ke_toan_so_nhat_ky", () => journal());
    await click(tabButton("Sổ sách"));
    await type(field('input[aria-label="Từ ngày"]'), "01/12/2025");
    await type(field('input[aria-label="Đến ngày"]'), "31/12/2025");
    await click(button("Sổ nhật ký chung"));
    expect(document.body.textContent).toContain("Kỳ: 01/12/2025 → 31/12/2025");
    expect(document.body.textContent).toContain("PKT-THANG12");
    journal = () => fail("Cơ sở dữ liệu đang bận");
    await type(field('input[aria-label="Từ ngày"]'), "01/11/2025");
    await type(field('input[aria-label="Đến ngày"]'), "30/11/2025");
    await click(button("Sổ nhật ký chung"));
    expect(document.querySelector(".list-failure")?.textContent).toContain("Cơ sở dữ liệu đang bận");
    expect(document.body.textContent).not.toContain("PKT-THANG12");
    expect(document.body.textContent).not.toContain("Kỳ: 01/12/2025");
  });

  it("puts the keyboard in the voucher form's first field on F2, and the inspection dialog takes it while it scans", async () => {
    let scanned: (v: unknown) => void = () => undefined;
    backend.set("ke_toan_chay_thanh_tra_thue_ao", () => new Promise((r) => (scanned = r)));
    await mount();
    await click(tabButton("Chứng từ - Bút toán"));
    const refresh = button("Làm mới");
    refresh.focus();
    await act(async () => {
      refresh.dispatchEvent(new KeyboardEvent("keydown", { key: "F2", bubbles: true, cancelable: true }));
    });
    expect(document.activeElement).toBe(field('input[placeholder="Số CT"]'));

    await click(button(TEXT_INSPECTION));
    const dialog = document.querySelector('[role="dialog"]') as HTMLElement;
    await settle();
    const focused = document.activeElement as HTMLElement;
    expect(dialog.contains(focused)).toBe(true);
    expect(focused.matches(":disabled")).toBe(false);
    await act(async () => scanned(ok(scanResult)));
    await settle();
    expect(dialog.contains(document.activeElement)).toBe(true);
  });

  it("drops the last line on F8 only in the voucher form that has the focus", async () => {
    backend.set("ke_toan_chay_thanh_tra_thue_ao", () => ok(scanResult));
    await mount();
    await click(tabButton("Chứng từ - Bút toán"));
    await click(button("Thêm (F2)"));
    await click(button("Thêm dòng"));
    await click(button("Thêm dòng"));
    const lineCount = () => document.querySelectorAll('.entry-grid input[aria-label^="TK Nợ dòng"]').length;
    const f8 = (target: Element) =>
      act(async () => {
        target.dispatchEvent(new KeyboardEvent("keydown", { key: "F8", bubbles: true, cancelable: true }));
      });
    expect(lineCount()).toBe(3);
    const line = field('input[aria-label="TK Nợ dòng 2"]');
    line.focus();
    await f8(line);
    expect(lineCount()).toBe(2);
    // Outside the form: the page's toolbar, then a dialog over the tab.
    const refresh = button("Làm mới");
    refresh.focus();
    await f8(refresh);
    await click(button(TEXT_INSPECTION));
    const inDialog = document.querySelector('.modal input[aria-label="Từ"]') as HTMLInputElement;
    inDialog.focus();
    await f8(inDialog);
    expect(lineCount()).toBe(2);
  });

  const leaveBy = {
    "another tab": async () => click(tabButton("Sổ sách")),
    "the page going": unmount,
  };
  it.each([
    { away: "another tab", back: "after" },
    { away: "another tab", back: "before" },
    { away: "the page going", back: "after" },
    { away: "the page going", back: "before" },
  ] as const)("drops the draft of a voucher saved with $away, the form shown again $back the answer", async ({ away, back }) => {
    let answer: (reply: unknown) => void = () => undefined;
    backend.set("ke_toan_save_chung_tu", () => new Promise((resolve) => (answer = resolve)));
    await mount();
    await click(tabButton("Chứng từ - Bút toán"));
    await click(button("Thêm (F2)"));
    await type(field('input[placeholder="Số CT"]'), "PKT-CHO");
    await type(field('input[aria-label="TK Nợ dòng 1"]'), "111");
    await type(field('input[aria-label="TK Có dòng 1"]'), "511");
    await type(field('input[aria-label="Số tiền dòng 1"]'), "990000");
    await click(button("Ghi sổ"));
    await leaveBy[away]();
    const showAgain = async () => {
      if (!document.querySelector("nav.tab-bar")) await mount();
      await click(tabButton("Chứng từ - Bút toán"));
    };
    if (back === "before") {
      await showAgain();
      expect(field('input[placeholder="Số CT"]').value).toBe("PKT-CHO");
    }
    await act(async () => answer(ok({ id: 1 })));
    await settle();
    if (back === "after") await showAgain();
    expect(localStorage.length).toBe(0);
    expect(document.querySelector(".entry-grid")).toBeNull();
    expect(document.body.textContent).not.toContain("Chứng từ nháp");
    expect(backend.called("ke_toan_save_chung_tu")).toHaveLength(1);
  });

  it("keeps a voucher being typed per company through a tab switch and the page going, until it is saved or dropped", async () => {
    backend.set("ke_toan_save_chung_tu", () => ok(1));
    const OTHER = "0309999999";
    await mount();
    await click(tabButton("Chứng từ - Bút toán"));
    await click(button("Thêm (F2)"));
    await type(field('input[placeholder="Số CT"]'), "PKT-NHAP");
    await type(field('input[aria-label="Ngày chứng từ"]'), "31/02/2025");
    await type(field('input[aria-label="Số tiền dòng 1"]'), "125000");
    await click(button("Thêm dòng"));
    const kept = () => [
      field('input[placeholder="Số CT"]')?.value,
      field('input[aria-label="Ngày chứng từ"]')?.value,
      field('input[aria-label="Số tiền dòng 1"]')?.value,
      document.querySelectorAll('.entry-grid input[aria-label^="TK Nợ dòng"]').length,
    ];
    const typed = ["PKT-NHAP", "31/02/2025", "125.000", 2];
    expect(kept()).toEqual(typed);

    await click(tabButton("Hệ thống tài khoản"));
    await click(tabButton("Chứng từ - Bút toán"));
    expect(kept()).toEqual(typed);
    await unmount();
    await mount(OTHER);
    await click(tabButton("Chứng từ - Bút toán"));
    expect(document.querySelector(".entry-grid")).toBeNull();
    await unmount();
    await mount();
    await click(tabButton("Chứng từ - Bút toán"));
    expect(kept()).toEqual(typed);

    // The impossible day typed is still refused when the draft comes back; a day saves it and ends the draft.
    await click(button("Ghi sổ"));
    expect(pageNotice()?.textContent).toBe("Ngày chứng từ: Ngày không hợp lệ, nhập theo dd/mm/yyyy");
    await type(field('input[aria-label="Ngày chứng từ"]'), "28/02/2025");
    await click(button("Ghi sổ"));
    expect(backend.called("ke_toan_save_chung_tu")).toHaveLength(1);
    expect(localStorage.length).toBe(0);
    await click(tabButton("Hệ thống tài khoản"));
    await click(tabButton("Chứng từ - Bút toán"));
    expect(document.querySelector(".entry-grid")).toBeNull();

    // Dropped on purpose, after the confirmation.
    await click(button("Thêm (F2)"));
    await type(field('input[placeholder="Số CT"]'), "PKT-BO");
    const confirm = vi.spyOn(window, "confirm").mockReturnValueOnce(false).mockReturnValueOnce(true);
    await click(button("Bỏ nháp"));
    expect(field('input[placeholder="Số CT"]').value).toBe("PKT-BO");
    await click(button("Bỏ nháp"));
    expect(confirm).toHaveBeenCalledTimes(2);
    expect(document.querySelector(".entry-grid")).toBeNull();
    expect(localStorage.length).toBe(0);
    confirm.mockRestore();
  });
});
