// @vitest-environment happy-dom
// The reports tab and the financial-statements dialog over a back end in memory: one view at a time, the tax-filing
// XML on the clipboard with the write started inside the click, the dialog's loads, failures and kept data; the books
// and the trial balance of a period with nothing booked say so in words.
import { act } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

vi.mock("../../ipc/index", async () => (await import("../../shared/fakeBackend.test-support")).fakeIpcModule());

import type { BangCanDoiTaiKhoan, VatListing, TurnoverTrialBalance } from "../../ipc/commands.generated";
import { button, click, settle, useMountedRoot } from "../../shared/dom.test-support";
import { backend, fail, ok } from "../../shared/fakeBackend.test-support";
import { localDateISO } from "../../shared/format";
import { BooksTab, ledgerEmpty, TEXT_JOURNAL_EMPTY } from "./BooksTab";
import { FinancialStatementsDialog, TEXT_BALANCE_EMPTY, TEXT_XML_COPIED, TEXT_XML_MADE } from "./FinancialStatementsDialog";
import { TEXT_NOT_IN_BUILD } from "../../shared/Notice";
import { ReportsTab, TEXT_XML_DONE, TEXT_XML_NOT_COPIED } from "./ReportsTab";

const MST = "0101234567";
const YEAR = new Date().getFullYear();
const mounted = useMountedRoot();
let notices: string[];
const notify = (t: string) => notices.push(t);

const vat: VatListing = {
  chieu: "ban_ra",
  items: [
    {
      ky_hieu_hd: "C25TAA",
      mst_doi_tac: "0311111111",
      ngay_hd: "2025-03-05",
      so_hd: "0000123",
      ten_doi_tac: "Công ty Beta",
      thue_suat: "10%",
      tien_thue: 100_000,
      tien_truoc_thue: 1_000_000.4,
      tong_tien: 1_100_000,
    },
  ],
  tong_thue: 100_000,
  tong_truoc_thue: 1_000_000.4,
};
const turnover: TurnoverTrialBalance = {
  can_doi: false,
  items: [{ tai_khoan: "131", phat_sinh_no: 1_100_000, phat_sinh_co: 0 }],
  tong_no: 1_100_000,
  tong_co: 1_000_000,
};
const detailed = (tongPsNo: number): BangCanDoiTaiKhoan => ({
  items: [
    { so_tk: "111", ten_tk: "Tiền mặt", cap: 1, du_dau_no: 5_000, du_dau_co: 0, phat_sinh_no: tongPsNo, phat_sinh_co: 0, du_cuoi_no: 5_000 + tongPsNo, du_cuoi_co: 0 },
    { so_tk: "3331", ten_tk: "Thuế GTGT", cap: 2, du_dau_no: 0, du_dau_co: 0, phat_sinh_no: 0, phat_sinh_co: 10, du_cuoi_no: 0, du_cuoi_co: 10 },
  ],
  tong_dau_no: 5_000,
  tong_dau_co: 0,
  tong_ps_no: tongPsNo,
  tong_ps_co: tongPsNo,
  tong_cuoi_no: 5_000 + tongPsNo,
  tong_cuoi_co: 0,
  can_doi: true,
});

/** A clipboard that records what it is given and when. */
class RecordingClipboard {
  writes: Promise<Blob>[] = [];
  async write(items: { getType: (t: string) => Promise<Blob> }[]) {
    const blob = items[0].getType("text/plain");
    this.writes.push(blob);
    await blob;
  }
  async writeText() {
    throw new Error("the page must not write after an awaited call");
  }
}
/** A clipboard that takes the write and then refuses it, as a web view without the user's permission does. */
class RefusingClipboard extends RecordingClipboard {
  async write(items: { getType: (t: string) => Promise<Blob> }[]) {
    await super.write(items);
    throw new DOMException("Write permission denied.", "NotAllowedError");
  }
}
class FakeClipboardItem {
  constructor(private readonly data: Record<string, Promise<Blob>>) {}
  getType(t: string) {
    return this.data[t];
  }
}

function useClipboard(cb: RecordingClipboard | undefined) {
  Object.defineProperty(navigator, "clipboard", { value: cb, configurable: true });
  vi.stubGlobal("ClipboardItem", cb ? FakeClipboardItem : undefined);
}

const rows = (label: string) =>
  [...document.querySelectorAll(`[aria-label="${label}"] tbody tr`)].map((tr) =>
    [...tr.querySelectorAll("td")].map((td) => td.textContent),
  );

/** A reply that arrives only when the test says so. */
function deferred<T>() {
  let resolve!: (v: T) => void;
  const promise = new Promise<T>((r) => (resolve = r));
  return { promise, resolve };
}

beforeEach(() => {
  backend.reset();
  notices = [];
});
afterEach(() => {
  vi.unstubAllGlobals();
});

describe("reports tab", () => {
  it("shows one view at a time; a call that fails hides it and says so with Thử lại", async () => {
    backend.set("ke_toan_bang_ke_thue", () => ok(vat));
    backend.set("ke_toan_can_doi_tai_khoan", () => ok(turnover));
    await act(async () => mounted.root.render(<ReportsTab mst={MST} notify={notify} />));
    expect(backend.names()).toEqual([]);

    await click(button("Bảng kê bán ra"));
    expect(backend.called("ke_toan_bang_ke_thue")[0]).toEqual({ mst: MST, chieu: "ban_ra", tuNgay: `${localDateISO().slice(0, 8)}01`, denNgay: localDateISO() });
    expect(mounted.host.textContent).toContain("Tổng trước thuế: 1.000.000 · Tổng thuế: 100.000");
    expect(rows("Bảng kê thuế")).toEqual([["0000123", "05/03/2025", "Công ty Beta", "1.000.000", "10%", "100.000"]]);

    await click(button("Cân đối phát sinh"));
    expect(document.querySelector('[aria-label="Bảng kê thuế"]')).toBeNull();
    expect(mounted.host.textContent).toContain("Tổng Nợ: 1.100.000 · Tổng Có: 1.000.000 Lệch");
    expect(rows("Cân đối phát sinh")).toEqual([["131", "1.100.000", "0"]]);

    backend.set("ke_toan_bang_ke_thue", () => fail("Lỗi đọc"));
    await click(button("Bảng kê mua vào"));
    expect(document.querySelector("section")).toBeNull();
    expect(document.querySelector(".list-failure span")?.textContent).toBe("Không tải được báo cáo: Lỗi đọc");
    expect(notices).toEqual([]);
    backend.set("ke_toan_bang_ke_thue", () => ok(vat));
    await click(button("Thử lại", document.querySelector(".list-failure")!));
    expect(backend.called("ke_toan_bang_ke_thue").at(-1)).toMatchObject({ chieu: "mua_vao" });
    expect(document.querySelector(".list-failure")).toBeNull();
    expect(rows("Bảng kê thuế")).toHaveLength(1);
  });

  it("starts the clipboard write inside the click, before the XML arrives, and copies the year of the to date", async () => {
    const cb = new RecordingClipboard();
    useClipboard(cb);
    const reply = deferred<unknown>();
    backend.set("ke_toan_bctc_xml", () => reply.promise);
    await act(async () => mounted.root.render(<ReportsTab mst={MST} notify={notify} />));

    act(() => button("Xuất XML HTKK").click());
    expect(cb.writes).toHaveLength(1);
    expect(backend.called("ke_toan_bctc_xml")).toEqual([{ mst: MST, nam: YEAR }]);
    expect(notices).toEqual([]);

    reply.resolve(ok({ xml: "<HoSoKhaiThue/>\n" }));
    await settle();
    expect(await (await cb.writes[0]).text()).toBe("<HoSoKhaiThue/>\n");
    expect(notices).toEqual([TEXT_XML_DONE]);
  });

  it.each([
    { name: "a clipboard that refuses the write", clipboard: () => new RefusingClipboard() },
    { name: "no clipboard at all", clipboard: () => undefined },
  ])("says the XML was made but not copied with $name, never that it is on the clipboard", async ({ clipboard }) => {
    useClipboard(clipboard());
    backend.set("ke_toan_bctc_xml", () => ok({ xml: "<HoSoKhaiThue/>\n" }));
    const tones: string[] = [];
    await act(async () => mounted.root.render(<ReportsTab mst={MST} notify={(t, tone) => (notices.push(t), tones.push(tone))} />));
    await click(button("Xuất XML HTKK"));
    expect(notices).toEqual([TEXT_XML_NOT_COPIED]);
    expect(tones).toEqual(["warning"]);
    expect(notices[0]).not.toMatch(/log|clipboard/);
  });

  const failures = [
    { name: "the back end's error", reply: () => fail("Không đọc được sổ"), notice: "Không đọc được sổ" },
    { name: "an empty error", reply: () => fail(""), notice: "Lỗi" },
    { name: "a rejection", reply: () => Promise.reject("Hết thời gian"), notice: "Hết thời gian" },
  ];
  it.each(failures)("leaves the clipboard alone on $name", async ({ reply, notice }) => {
    const cb = new RecordingClipboard();
    useClipboard(cb);
    backend.set("ke_toan_bctc_xml", reply);
    await act(async () => mounted.root.render(<ReportsTab mst={MST} notify={notify} />));
    await click(button("Xuất XML HTKK"));
    await expect(cb.writes[0]).rejects.toThrow();
    expect(notices).toEqual([notice]);
  });
});

describe("financial statements dialog", () => {
  const mountDialog = async () => {
    await act(async () => mounted.root.render(<FinancialStatementsDialog mst={MST} notify={notify} onClose={() => undefined} />));
    await settle();
  };

  it("loads the trial balance on opening and the income statement on its button, each for the dialog's period", async () => {
    backend.set("ke_toan_bang_can_doi_tai_khoan_chi_tiet", () => ok(detailed(2_000_000)));
    backend.set("ke_toan_bao_cao_ket_qua_kinh_doanh", () =>
      ok([
        { ma_so: "01", chi_tieu: "Doanh thu", thuyet_minh: "VI.25", so_tien: 3_000_000 },
        { ma_so: "10", chi_tieu: "Doanh thu thuần", thuyet_minh: "", so_tien: 3_000_000 },
      ]),
    );
    await mountDialog();
    const period = { mst: MST, tuNgay: `${YEAR}-01-01`, denNgay: localDateISO() };
    expect(backend.called("ke_toan_bang_can_doi_tai_khoan_chi_tiet")).toEqual([period]);
    expect(rows("Bảng cân đối tài khoản")).toEqual([
      ["111", "Tiền mặt", "5.000", "—", "2.000.000", "—", "2.005.000", "—"],
      ["3331", "Thuế GTGT", "—", "—", "—", "10", "—", "10"],
      ["TỔNG CỘNG:", "5.000", "0", "2.000.000", "2.000.000", "2.005.000", "0"],
    ]);
    expect(document.querySelector("tr.level-1")?.textContent).toContain("Tiền mặt");
    expect(document.body.textContent).toContain("✓ Tuyệt đối cân đối (Tổng Nợ = Tổng Có)");

    await click(button("Báo cáo Kết quả hoạt động kinh doanh (B02)"));
    expect(backend.called("ke_toan_bao_cao_ket_qua_kinh_doanh")).toEqual([period]);
    expect(rows("Báo cáo kết quả hoạt động kinh doanh")).toEqual([
      ["01", "Doanh thu", "VI.25", "3.000.000"],
      ["10", "Doanh thu thuần", "", "3.000.000"],
    ]);
    expect([...document.querySelectorAll("tr.key-line")].map((tr) => tr.firstElementChild?.textContent)).toEqual(["10"]);
  });

  it("keeps the shown data when a reload fails and says why", async () => {
    let reply: unknown = ok(detailed(2_000_000));
    backend.set("ke_toan_bang_can_doi_tai_khoan_chi_tiet", () => reply);
    await mountDialog();
    reply = fail("");
    await click(document.querySelector<HTMLButtonElement>('button[aria-label="Tải lại"]')!);
    expect(notices).toEqual(["Lỗi tải Bảng cân đối tài khoản"]);
    expect(rows("Bảng cân đối tài khoản")[0][4]).toBe("2.000.000");

    reply = Promise.reject("");
    await click(document.querySelector<HTMLButtonElement>('button[aria-label="Tải lại"]')!);
    expect(notices[1]).toBe("Lỗi hệ thống");
    expect(rows("Bảng cân đối tài khoản")).toHaveLength(3);
  });

  const xmlCases = [
    { name: "copied", clipboard: true, reply: () => ok({ xml: "<x/>" }), notice: TEXT_XML_COPIED },
    { name: "made without a clipboard", clipboard: false, reply: () => ok({ xml: "<x/>" }), notice: TEXT_XML_MADE },
    { name: "failed without a text", clipboard: true, reply: () => fail(""), notice: "Lỗi xuất XML BCTC" },
    { name: "rejected without a text", clipboard: true, reply: () => Promise.reject(""), notice: "Lỗi xuất XML" },
    { name: "not in this build", clipboard: true, reply: undefined, notice: TEXT_NOT_IN_BUILD },
  ];
  it.each(xmlCases)("tax-filing XML: $name", async ({ clipboard, reply, notice }) => {
    useClipboard(clipboard ? new RecordingClipboard() : undefined);
    backend.set("ke_toan_bang_can_doi_tai_khoan_chi_tiet", () => ok(detailed(0)));
    if (reply) backend.set("ke_toan_bctc_xml", reply);
    await mountDialog();
    await click(button("Xuất XML nộp Thuế (HTKK)"));
    expect(notices).toEqual([notice]);
  });
});

describe("a period with nothing booked", () => {
  const emptyBalance: BangCanDoiTaiKhoan = { ...detailed(0), items: [], tong_dau_no: 0, tong_cuoi_no: 0 };
  const typeAccount = async (text: string) => {
    const input = document.querySelector('input[placeholder="Số TK (vd 111)"]') as HTMLInputElement;
    await act(async () => {
      Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")?.set?.call(input, text);
      input.dispatchEvent(new Event("input", { bubbles: true }));
    });
  };
  it.each([
    {
      name: "the general journal",
      show: async () => {
        backend.set("ke_toan_so_nhat_ky", () => ok({ items: [] }));
        await act(async () => mounted.root.render(<BooksTab mst={MST} notify={notify} />));
        await click(button("Sổ nhật ký chung"));
      },
      said: TEXT_JOURNAL_EMPTY,
    },
    {
      name: "an account's ledger",
      show: async () => {
        backend.set("ke_toan_so_cai", () => ok({ tai_khoan: "111", items: [], tong_no: 0, tong_co: 0 }));
        await act(async () => mounted.root.render(<BooksTab mst={MST} notify={notify} />));
        await typeAccount("111");
        await click(button("Sổ cái TK"));
      },
      said: ledgerEmpty("111"),
    },
    {
      name: "the trial balance",
      show: async () => {
        backend.set("ke_toan_bang_can_doi_tai_khoan_chi_tiet", () => ok(emptyBalance));
        await act(async () => mounted.root.render(<FinancialStatementsDialog mst={MST} notify={notify} onClose={() => undefined} />));
        await settle();
      },
      said: TEXT_BALANCE_EMPTY,
    },
  ])("$name says so in words under its headings", async ({ show, said }) => {
    await show();
    const cells = [...document.querySelectorAll("tbody td")].map((td) => td.textContent);
    expect(cells).toContain(said);
    expect(notices).toEqual([]);
  });
});
