// @vitest-environment happy-dom
// The bank page as a user meets it, over a back end in memory: the book and the import, the matching result, the
// tabs' loads and failures, the ageing figures and the confirmation letter.
import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

vi.mock("../../ipc/index", async () => (await import("../../shared/fakeBackend.test-support")).fakeIpcModule());

import type {
  BaoCaoTuoiNo,
  DoiSoatGoiY,
  GiaoDichNganHang,
  ThuXacNhanCongNo,
} from "../../ipc/commands.generated";
import { backend, fail, ok } from "../../shared/fakeBackend.test-support";
import { localDateISO } from "../../shared/format";
import NganHangPage from "./NganHangPage";
import { T } from "./texts";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const MST = "0101234567";
let root: Root;
let host: HTMLElement;

const tx = (over: Partial<GiaoDichNganHang> = {}): GiaoDichNganHang => ({
  id: 1,
  ngan_hang: "Vietcombank",
  so_tai_khoan: "TK-CHINH",
  chu_tai_khoan: "CONG TY",
  ngay_gd: "2024-03-05",
  so_chung_tu: null,
  dien_giai: "Chuyen tien",
  phat_sinh_no: 1_500_000,
  phat_sinh_co: 0,
  so_du: 0,
  doi_tac: null,
  trang_thai_doi_soat: "chua_khop",
  hoa_don_id: null,
  chung_tu_id: null,
  ...over,
});

const suggestion = (over: Partial<DoiSoatGoiY> = {}): DoiSoatGoiY => ({
  gd_id: 1,
  ngay_gd: "2024-03-05",
  so_tien: 1_500_000,
  loai_gd: "chi_tien",
  dien_giai: "Chuyen tien",
  da_khop: false,
  hoa_don_khop: null,
  goi_y_dinh_khoan: "Nợ 331 / Có 112",
  ...over,
});

const report = (over: Partial<BaoCaoTuoiNo> = {}): BaoCaoTuoiNo => ({
  tai_khoan: "131",
  tong_cong_no: 100,
  trong_han_0_30: 10,
  qua_han_31_60: 20,
  qua_han_61_90: 30,
  qua_han_tren_90: 40,
  chi_tiet: [
    {
      doi_tuong_id: null,
      ma_dt: "KH01",
      ten_dt: "Công ty Beta",
      mst: "0311111111",
      so_hd: "0000123",
      ngay_hd: "2024-01-02",
      tong_tien: 22_000_000,
      da_thanh_toan: 2_000_000,
      con_lai: 20_000_000,
      so_ngay_qua_han: 61,
      nhom_tuoi_no: "61-90 ngày",
    },
  ],
  ...over,
});

const letter = (over: Partial<ThuXacNhanCongNo> = {}): ThuXacNhanCongNo => ({
  tieu_de: "Biên bản đối chiếu công nợ",
  ben_a_ten: "Công ty Alpha",
  ben_a_mst: MST,
  ben_a_dia_chi: "1 Tràng Tiền, Hà Nội",
  ben_b_ten: "Công ty Beta",
  ben_b_mst: "0311111111",
  ben_b_dia_chi: "",
  tai_khoan: "131",
  ngay_chot: "2024-12-31",
  so_du_dau_ky: 0,
  tong_phat_sinh_tang: 22_000_000,
  tong_phat_sinh_giam: 2_000_000,
  so_du_cuoi_ky: 20_000_000,
  so_du_bang_chu: "Hai mươi triệu đồng chẵn",
  hoa_don_chi_tiet: [
    { so_hd: "0000123", ky_hieu_hd: "C24TAA", ngay_hd: "2024-01-02", tong_tien: 22_000_000, da_thanh_toan: 2_000_000, con_lai: 20_000_000 },
  ],
  can_cu_phap_ly: "Căn cứ hợp đồng giữa hai bên",
  ...over,
});

async function settle() {
  for (let i = 0; i < 5; i++) {
    await act(async () => {
      for (let j = 0; j < 20; j++) await Promise.resolve();
    });
  }
}

async function mount(mst = MST) {
  await act(async () => root.render(<NganHangPage activeMST={mst} />));
  await settle();
}

const text = () => host.textContent ?? "";
const button = (name: string, scope: ParentNode = document): HTMLButtonElement => {
  const found = [...scope.querySelectorAll("button")].find((b) => b.textContent?.trim() === name);
  if (!found) throw new Error(`no button "${name}"`);
  return found as HTMLButtonElement;
};
const click = async (el: HTMLElement) => {
  await act(async () => el.click());
  await settle();
};
const dialog = (): HTMLElement | null => document.querySelector('[role="dialog"]');
const banner = () => host.querySelector(".bank-banner")?.textContent ?? "";
/** Whether the banner is an error that stays until it is closed. */
const bannerStays = () => {
  const el = host.querySelector(".bank-banner");
  return el?.getAttribute("role") === "alert" && el.querySelector('button[aria-label="Đóng thông báo"]') !== null;
};

/** Types into a field as React sees typing. */
async function type(field: HTMLInputElement | HTMLTextAreaElement, value: string) {
  const proto = field instanceof HTMLTextAreaElement ? HTMLTextAreaElement.prototype : HTMLInputElement.prototype;
  await act(async () => {
    Object.getOwnPropertyDescriptor(proto, "value")?.set?.call(field, value);
    field.dispatchEvent(new Event("input", { bubbles: true }));
  });
}

beforeEach(() => {
  backend.reset();
  host = document.createElement("div");
  document.body.append(host);
  root = createRoot(host);
  backend.set("ke_toan_list_giao_dich_ngan_hang", () => ok([tx()]));
});
afterEach(async () => {
  await act(async () => root.unmount());
  host.remove();
  vi.useRealTimers();
});

describe("the bank book", () => {
  it("loads the company's transactions and shows a payment dated day/month/year with its amount out", async () => {
    await mount();
    expect(backend.called("ke_toan_list_giao_dich_ngan_hang")).toEqual([{ mst: MST, tuNgay: null, denNgay: null }]);
    const cells = [...host.querySelectorAll("tbody tr:first-child td")].map((td) => td.textContent);
    expect(cells).toEqual(["05/03/2024", "Vietcombank", "TK-CHINH", "Chuyen tien", "1.500.000", T.dash, "0", T.unmatched]);
    expect(text()).toContain(T.mstBadge(MST));
    expect(text()).toContain(T.total(1));
  });

  it("without rows says how to import; without a company calls nothing", async () => {
    backend.set("ke_toan_list_giao_dich_ngan_hang", () => ok([]));
    await mount();
    expect(host.querySelector(".bank-empty")?.textContent).toBe(
      `${T.ledgerEmptyBefore} "${T.importButton}"${T.ledgerEmptyAfter}`,
    );
    await act(async () => root.render(<NganHangPage activeMST="" />));
    await settle();
    expect(backend.called("ke_toan_list_giao_dich_ngan_hang")).toHaveLength(1);
    expect(text()).not.toContain(T.refresh);
  });

  it("a load that fails keeps the rows and says so in red in the tab, with Thử lại", async () => {
    backend.set("report_frontend_crash", () => null);
    await mount();
    const failure = () => host.querySelector(".list-failure");
    backend.set("ke_toan_list_giao_dich_ngan_hang", () => fail("Sai"));
    await click(button(T.refresh));
    expect(failure()?.textContent).toContain(`${T.loadLedgerError}: Sai`);
    expect(failure()?.getAttribute("role")).toBe("alert");
    expect(text()).toContain("Chuyen tien");
    backend.set("ke_toan_list_giao_dich_ngan_hang", () => {
      throw "";
    });
    await click(button(T.refresh));
    expect(failure()?.textContent).toContain(T.loadLedgerError);
    expect(text()).toContain("Chuyen tien");
    expect(banner()).toBe("");
    backend.set("ke_toan_list_giao_dich_ngan_hang", () => ok([tx(), tx({ id: 2, dien_giai: "Thu tien" })]));
    await click(button("Thử lại", failure()!));
    expect(failure()).toBeNull();
    expect(text()).toContain(T.total(2));
  });

  it("a first load that fails never says the book is empty nor counts 0 transactions", async () => {
    backend.set("report_frontend_crash", () => null);
    backend.set("ke_toan_list_giao_dich_ngan_hang", () => fail("Không mở được cơ sở dữ liệu"));
    await mount();
    expect(host.querySelector(".list-failure")?.textContent).toContain("Không mở được cơ sở dữ liệu");
    expect(text()).not.toContain(T.total(0));
    expect(text()).not.toContain(T.ledgerEmptyBefore);
  });
});

describe("the statement import", () => {
  const openImport = async () => {
    await click(button(T.importButton));
    const box = dialog();
    if (!box) throw new Error("no import dialog");
    return box;
  };

  it("a blank statement asks for one without a call; blanks stand in as TK-CHINH and CONG TY", async () => {
    await mount();
    const box = await openImport();
    await click(button(T.importSubmit, box));
    expect(box.textContent).toContain(T.importBlank);
    expect(backend.called("ke_toan_import_sao_ke_ngan_hang")).toEqual([]);

    backend.set("ke_toan_import_sao_ke_ngan_hang", () => ok({ imported: 1, message: "Đã nạp thành công 1 giao dịch" }));
    await type(box.querySelector("textarea")!, "05/03/2024;Chuyen tien;-1.500.000,00");
    await click(button(T.importSubmit, box));
    expect(backend.called("ke_toan_import_sao_ke_ngan_hang")).toEqual([
      {
        input: {
          mst: MST,
          ngan_hang: "Vietcombank",
          so_tai_khoan: "TK-CHINH",
          chu_tai_khoan: "CONG TY",
          csv_content: "05/03/2024;Chuyen tien;-1.500.000,00",
        },
      },
    ]);
    expect(dialog()).toBeNull();
    expect(banner()).toBe("Đã nạp thành công 1 giao dịch");
    expect(backend.called("ke_toan_list_giao_dich_ngan_hang")).toHaveLength(2);
  });

  it.each([
    { name: "FailedWithError", answer: () => fail("Nội dung file sao kê rỗng"), shown: "Nội dung file sao kê rỗng" },
    { name: "FailedWithoutError", answer: () => fail(""), shown: T.importFailed },
    {
      name: "Rejected",
      answer: () => {
        throw "";
      },
      shown: T.systemError,
    },
  ])("a failure keeps what was typed and shows its text: $name", async ({ answer, shown }) => {
    await mount();
    const box = await openImport();
    backend.set("ke_toan_import_sao_ke_ngan_hang", answer);
    await type(box.querySelector("textarea")!, "dòng sao kê");
    await type(box.querySelector('input[placeholder="0011004..."]')!, "0011004999");
    await click(button(T.importSubmit, box));
    expect(dialog()?.querySelector('[role="alert"]')?.textContent).toBe(shown);
    expect(box.querySelector("textarea")!.value).toBe("dòng sao kê");
    expect(box.querySelector<HTMLInputElement>('input[placeholder="0011004..."]')!.value).toBe("0011004999");
    // Closing would drop the statement: it asks first, and stays with everything typed unless the user agrees.
    const confirm = vi.spyOn(window, "confirm").mockReturnValueOnce(false);
    await click(button(T.cancel, box));
    expect(confirm).toHaveBeenCalledWith(T.confirmDropPaste);
    expect(dialog()?.querySelector("textarea")!.value).toBe("dòng sao kê");
    confirm.mockRestore();
  });

  it("asks before Escape drops a pasted statement; closed without one, it asks nothing", async () => {
    await mount();
    const escape = () =>
      act(async () => {
        document.activeElement?.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape", bubbles: true }));
      });
    const confirm = vi.spyOn(window, "confirm").mockReturnValueOnce(false).mockReturnValueOnce(true);
    let box = await openImport();
    await type(box.querySelector("textarea")!, "05/03/2024,UNC01,Tra tien,1500000,0,8500000");
    await escape();
    expect(dialog()?.querySelector("textarea")!.value).toBe("05/03/2024,UNC01,Tra tien,1500000,0,8500000");
    await escape();
    expect(dialog()).toBeNull();
    expect(confirm).toHaveBeenCalledTimes(2);
    box = await openImport();
    expect(box.querySelector("textarea")!.value).toBe("");
    await escape();
    expect(dialog()).toBeNull();
    expect(confirm).toHaveBeenCalledTimes(2);
    confirm.mockRestore();
  });
});

describe("automatic matching", () => {
  it("counts 0 matched in the title; Đóng & Tải lại sổ phụ closes it and reloads the book", async () => {
    await mount();
    backend.set("ke_toan_doi_soat_ngan_hang", () => ok([suggestion(), suggestion({ gd_id: 2, loai_gd: "thu_tien" })]));
    await click(button(T.matchButton));
    expect(dialog()?.querySelector("h2")?.textContent).toBe(T.matchTitle(0, 2));
    // It says what it did: suggestions only, nothing marked or booked.
    expect(dialog()?.querySelector(".modal-subtitle")?.textContent).toBe(T.matchOnlySuggests);
    expect(dialog()?.textContent).toContain(T.notFound);
    expect(dialog()?.textContent).toContain(T.moneyIn);
    backend.set("ke_toan_list_giao_dich_ngan_hang", () => ok([tx({ trang_thai_doi_soat: "da_khop" })]));
    await click(button(T.closeAndReload));
    expect(dialog()).toBeNull();
    expect(backend.called("ke_toan_list_giao_dich_ngan_hang")).toHaveLength(2);
    expect(text()).toContain(T.matched);
  });

  it("a matched row names its invoice and the 20-million badge, tinted green", async () => {
    await mount();
    const hoaDon = {
      id: 7, chieu: "mua_vao", so_hd: "0000456", ky_hieu_hd: "C24T", ngay_hd: "2024-03-01",
      mst_doi_tac: "0311111111", ten_doi_tac: "Công ty Beta", tong_tien: 22_000_000, lech_tien: 0, tren_20_trieu: true,
    };
    backend.set("ke_toan_doi_soat_ngan_hang", () => ok([suggestion({ da_khop: true, hoa_don_khop: hoaDon })]));
    await click(button(T.matchButton));
    expect(dialog()?.querySelector("h2")?.textContent).toBe(T.matchTitle(1, 1));
    const row = dialog()!.querySelector("tbody tr")!;
    expect(row.className).toContain("matched");
    expect(row.textContent).toContain(`${T.foundInvoice("0000456", "Công ty Beta")}${T.over20m}`);
  });

  it.each([
    { name: "FailedWithError", answer: () => fail("Chưa có giao dịch"), shown: "Chưa có giao dịch" },
    { name: "FailedWithoutError", answer: () => fail(""), shown: T.matchNoData },
    {
      name: "Rejected",
      answer: () => {
        throw "";
      },
      shown: T.matchError,
    },
  ])("a failure shows its text in the banner: $name", async ({ answer, shown }) => {
    await mount();
    backend.set("ke_toan_doi_soat_ngan_hang", answer);
    await click(button(T.matchButton));
    expect(dialog()).toBeNull();
    expect(banner()).toBe(shown);
    expect(bannerStays()).toBe(true);
  });
});

describe("the 20-million check and the ageing report", () => {
  it("loads each tab when shown; an unpaid purchase is marked red", async () => {
    await mount();
    backend.set("ke_toan_kiem_tra_hoa_don_20tr", () =>
      ok([
        {
          hoa_don_id: 1, so_hd: "0000456", ky_hieu_hd: "C24T", ngay_hd: "2024-03-01", mst_nguoi_ban: "0311111111",
          ten_nguoi_ban: "Công ty Beta", tong_tien: 22_000_000, da_thanh_toan_qua_nh: false, ghi_chu_luat: "Rủi ro",
        },
      ]),
    );
    await click(button(T.tabLarge));
    expect(backend.called("ke_toan_kiem_tra_hoa_don_20tr")).toEqual([{ mst: MST, tuNgay: null, denNgay: null }]);
    const row = host.querySelector("tbody tr")!;
    expect(row.className).toBe("bank-row-risk");
    expect(row.textContent).toContain(T.notPaidByBank);
    expect(row.textContent).toContain("01/03/2024");
  });

  it("shows five figures that add up, red badge above 60 days, and reloads for the payables", async () => {
    await mount();
    backend.set("ke_toan_bao_cao_tuoi_no", (a) => ok(report({ tai_khoan: String(a.taiKhoan) })));
    await click(button(T.tabAgeing));
    expect(backend.called("ke_toan_bao_cao_tuoi_no")).toEqual([{ mst: MST, taiKhoan: "131", ngayChot: null }]);
    const figures = [...host.querySelectorAll(".bank-figure")].map((f) => f.textContent);
    expect(figures).toEqual([
      `${T.totalDebt}100 đ`,
      `${T.within30}10 đ`,
      `${T.overdue31to60}20 đ`,
      `${T.overdue61to90}30 đ`,
      `${T.overdue90}40 đ`,
    ]);
    expect(host.querySelector("tbody .bank-pill")?.className).toContain("red");
    expect(host.querySelector("tbody .bank-pill")?.textContent).toBe(T.days(61));
    await click(button(T.payables));
    expect(backend.called("ke_toan_bao_cao_tuoi_no").map((a) => a.taiKhoan)).toEqual(["131", "331"]);
  });

  it("shows what partners paid ahead beside the age figures, which then add up to the total", async () => {
    await mount();
    backend.set("ke_toan_bao_cao_tuoi_no", () => ok(report({ tong_cong_no: 60 })));
    await click(button(T.tabAgeing));
    const figures = [...host.querySelectorAll(".bank-figure")].map((f) => f.textContent);
    expect(figures).toEqual([
      `${T.totalDebt}60 đ`,
      `${T.within30}10 đ`,
      `${T.overdue31to60}20 đ`,
      `${T.overdue61to90}30 đ`,
      `${T.overdue90}40 đ`,
      `${T.paidAhead}-40 đ`,
    ]);
  });

  it("a failed ageing load never says there is no debt; a load without rows does", async () => {
    backend.set("report_frontend_crash", () => null);
    await mount();
    backend.set("ke_toan_bao_cao_tuoi_no", () => {
      throw "";
    });
    await click(button(T.tabAgeing));
    expect(host.querySelector(".list-failure")?.textContent).toContain(T.loadAgeingError);
    expect(text()).not.toContain(T.ageingEmpty);
    backend.set("ke_toan_bao_cao_tuoi_no", () => ok(report({ chi_tiet: [] })));
    await click(button("Thử lại", host.querySelector(".list-failure")!));
    expect(host.querySelector(".list-failure")).toBeNull();
    expect(text()).toContain(T.ageingEmpty);
  });
});

describe("the confirmation letter", () => {
  it("asks for the row's partner at today's date and shows the letter without party B's missing address", async () => {
    await mount();
    backend.set("ke_toan_bao_cao_tuoi_no", () => ok(report()));
    backend.set("ke_toan_thu_xac_nhan_cong_no", () => ok(letter()));
    await click(button(T.tabAgeing));
    await click(button(T.letterButton));
    expect(backend.called("ke_toan_thu_xac_nhan_cong_no")).toEqual([
      { mst: MST, mstDoiTac: "0311111111", taiKhoan: "131", ngayChot: localDateISO() },
    ]);
    const paper = dialog()!.querySelector("article")!;
    const lines = [...paper.querySelectorAll("p")].map((p) => p.textContent);
    expect(lines).toContain(T.partyB("Công ty Beta"));
    expect(lines.filter((l) => l?.startsWith("Địa chỉ:"))).toEqual([T.address("1 Tràng Tiền, Hà Nội")]);
    expect(paper.querySelector("h2")?.textContent).toBe("BIÊN BẢN ĐỐI CHIẾU CÔNG NỢ");
    expect(paper.textContent).toContain(T.asOf("31/12/2024"));
    expect(paper.textContent).toContain(`${T.inWords}Hai mươi triệu đồng chẵn`);
    const total = [...paper.querySelectorAll("tbody tr:last-child td")].map((td) => td.textContent);
    expect(total).toEqual([T.letterTotal, "22.000.000", "2.000.000", "20.000.000"]);
  });

  it.each([
    { name: "CustomerOwedBack", tai_khoan: "131", so_du: -3_500_000, shown: T.otherSide("Công ty Alpha", "Công ty Beta") },
    { name: "SupplierPaidAhead", tai_khoan: "331", so_du: -3_500_000, shown: T.otherSide("Công ty Beta", "Công ty Alpha") },
    { name: "OwedOnItsOwnSide", tai_khoan: "131", so_du: 20_000_000, shown: null },
  ])("a balance below nothing says who owes whom: $name", async ({ tai_khoan, so_du, shown }) => {
    await mount();
    backend.set("ke_toan_bao_cao_tuoi_no", () => ok(report()));
    backend.set("ke_toan_thu_xac_nhan_cong_no", () => ok(letter({ tai_khoan, so_du_cuoi_ky: so_du })));
    await click(button(T.tabAgeing));
    await click(button(T.letterButton));
    const lines = [...dialog()!.querySelectorAll("article p")].map((p) => p.textContent);
    expect(lines.filter((l) => l?.startsWith("Số dư âm"))).toEqual(shown ? [shown] : []);
  });

  it.each([
    { name: "FailedWithoutError", answer: () => fail(""), shown: T.letterNoData },
    {
      name: "Rejected",
      answer: () => {
        throw "";
      },
      shown: T.letterError,
    },
  ])("a failure shows its text in the banner: $name", async ({ answer, shown }) => {
    await mount();
    backend.set("ke_toan_bao_cao_tuoi_no", () => ok(report()));
    backend.set("ke_toan_thu_xac_nhan_cong_no", answer);
    await click(button(T.tabAgeing));
    await click(button(T.letterButton));
    expect(dialog()).toBeNull();
    expect(banner()).toBe(shown);
  });
});
