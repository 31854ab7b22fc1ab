/*
 * Maps goods lines to rows of a very wide voucher layout and writes just the columns that some row
 * fills. The purchase builder starts from the sales row and replaces the cells that depend on the
 * direction. Both writers share one helper, which calls the row builder in two passes: one to
 * choose the columns, one to write the rows. A row builder must therefore give the same cells each
 * time it is called for a line. The note, with line and column counts, is added only after the
 * sheet succeeded.
 */
#include "reports/sheet_smart.h"

#include <fmt/format.h>

#include "core/unicode.h"

namespace sokara::reports {

const std::string_view kSmartColumns = R"([
  "LCTG", "SR_HD", "SO_HD", "NGAY_HD", "SOCT", "SO_PC", "NGAYCT", "DIENGIAI", "TKNO", "MADTPNNO", "MAYTCPNO",
  "MADMNO", "TKCO", "MADTPNCO", "MAYTCPCO", "MADMCO", "TENDM", "DONVI", "LUONG", "DGVND", "TTVND", "HDVAT", "TKTHUE",
  "TS_GTGT", "THUEVND", "TTVND_TT", "MATHANG", "TENKH", "MS_DN", "DIACHI", "DIACHI_NGD", "KHACHHANG", "GHICHU",
  "NV_BAN", "DGVON", "GTVON", "LAI_GOP", "TYGIA", "TTUSD", "THUEUSD", "TTUSD_TT", "SOCTGS", "NGAYCTGS", "STT_SC",
  "MA_CT", "MADTGT", "DT_NHAN", "DT_XUAT", "LO_NHAP", "THANG", "LO_XUAT", "SO_HOPDONG", "MAUSER", "DANHDAU",
  "MATTTU", "NGAY_DAO_HAN", "MADVTT", "TENDVTT", "TKNHNO", "TENTKNHNO", "MADVNT", "TENDVNT", "TKNHCO", "TENTKNHCO",
  "TENVUNG", "KYHIEU", "MANGD", "DONVI_CTU", "LUONG_CTU", "DIENGIAI2", "DGUSD", "TIENHANG", "TENHH_IN", "HTTT",
  "INVOI", "MASANPHAM", "DONTRONG", "TRANGTHAI", "CHIETKHAU", "MAKH", "SOCT_U", "MA_NV_BAN", "COL_11", "COL_12",
  "COL_13", "PT_CK", "HANSUDUNG", "MA_TT", "NGAYLO", "NHACUNGCAP", "NHASANXUAT", "SO_PT", "CHIETKHAU_USD",
  "TK_XUATKHO", "TNK_USD", "TNK_VND", "TS_NK", "MA_TIEP_THI", "MA_VUNG", "TEN_TIEP_THI", "DG_VC", "ID_CHUNGTU",
  "LENHSX", "MANHOM", "MANHOM1", "MANHOM2", "MODEL", "MS_TM", "NGAY_HOPDONG_SC", "NGAY_TT", "NOIDUNG_SC", "STT_TT",
  "TENCT_SC", "TENYTCPNO", "THANG_N", "THUEEUR", "TT_VC", "TTEUR", "KXLDG", "NHOMKH", "SOKHEUOC", "TK_CHIETKHAU",
  "DG_GC", "KHM_HD", "MA_HD", "MA_HH_GC", "SL_GC", "TT_GC", "DONVI_1", "DONVI_2", "HSQD_DVT", "LUONG_1", "LUONG_2",
  "MABPSX", "STT_BT", "TENDTGT", "IMEI", "BARCODE", "CHIETKHAU2", "ID_NGHIEPVU", "ID_UPDATE", "MACHINHANH",
  "MADONHANG", "MADONHANG_MUA", "MANHOMDT1", "PT_CK2", "STT_SAPXEP", "TENNHOMDT1", "THOIGIANNHAP", "GUID", "col",
  "col_2", "col_3", "col_4", "col_5", "col_6", "col_7", "col_8", "col_9", "col_10", "col_11", "col_12", "col_13",
  "col_14", "col_15", "col_16", "col_17", "col_18", "col_19", "col_20", "col_21", "col_22", "col_23", "col_24",
  "col_25", "col_26", "col_27", "col_28", "col_29", "col_30", "col_31", "col_32", "col_33", "col_34", "col_35",
  "col_36", "col_37", "col_38", "col_39", "col_40", "col_41", "col_42", "col_43", "col_44", "col_45", "col_46",
  "col_47", "col_48", "col_49", "col_50", "col_51", "col_52", "col_53", "col_54", "col_55", "col_56", "col_57",
  "col_58", "col_59", "col_60", "col_61", "col_62", "col_63", "col_64", "col_65", "col_66", "col_67", "col_68",
  "col_69", "col_70", "col_71", "col_72", "col_73", "col_74", "col_75", "col_76", "col_77", "col_78", "col_79",
  "col_80", "col_81", "col_82", "col_83", "col_84", "col_85", "col_86", "col_87", "col_88", "col_89", "col_90",
  "col_91", "col_92", "col_93", "col_94", "col_95", "col_96", "col_97", "col_98", "col_99", "col_100", "col_101",
  "col_102", "col_103", "col_104", "col_105"
])";

namespace {

// `note` needs two placeholders at most, the line count and then the count of columns kept. It is
// a runtime format string, so the compiler doesn't check it.
Status write_smart_layout(workbook::Workbook& book, workbook::Sheet& sheet, const std::vector<TemplateItemLine>& lines,
                          LayoutRow (*row_of)(const TemplateItemLine&), std::vector<std::string>& notes,
                          const char* note) {
  // The rows are made twice, once to find the filled columns and once to write them, rather than held: a held row
  // of this wide layout costs far more than making it again.
  const LayoutRowAt row_at = [&](std::size_t k) { return row_of(lines[k]); };
  // Which columns remain depends on the data, so two exports can have different columns. A cell
  // that a builder leaves unset in every row doesn't keep its column alive.
  const LayoutColumns columns(drop_unfilled_columns(parse_layout_columns(kSmartColumns), lines.size(), row_at));
  Status s = write_layout_sheet(book, sheet, columns, lines.size(), row_at);
  if (!s) return s;
  notes.push_back(fmt::format(fmt::runtime(note), lines.size(), columns.names().size()));
  return {};
}

}  // namespace

std::string payment_code(const std::optional<std::string>& hinh_thuc_tt) {
  const std::string stored = hinh_thuc_tt.value_or("");
  // Unicode lowercasing is needed because the words searched for hold letters outside ASCII:
  // "CHUYỂN KHOẢN" has to match "chuyển". Only the copy is lowered, so the fallback returns the
  // text in its stored case.
  const std::string lower = to_lower_full(stored);
  // Transfer is tested before cash, so a method naming both, such as "TM/CK", gives "CK".
  if (lower.find("chuyển") != std::string::npos || lower.find("ck") != std::string::npos) return "CK";
  if (lower.find("tiền mặt") != std::string::npos || lower.find("tm") != std::string::npos) return "TM";
  return stored;
}

LayoutRow smart_hd_row(const TemplateItemLine& line) {
  const TemplateInvoice& h = *line.invoice;
  // The date and the buyer's details are read once because several columns repeat them. Absent
  // buyer fields become empty text.
  const std::string date = layout_date_text(line);
  const std::string buyer_mst = h.mst_nguoi_mua.value_or("");
  const std::string buyer = h.ten_nguoi_mua.value_or("");
  const std::string address = h.dia_chi_nguoi_mua.value_or("");
  LayoutRow row;
  row.text("LCTG", "HDBR");
  row.text("SR_HD", h.ky_hieu_hd);
  row.text("SO_HD", h.so_hd);
  row.text("NGAY_HD", date);
  // The voucher number is the invoice number again, and the voucher date below is likewise the
  // invoice date.
  row.text("SOCT", h.so_hd);
  row.text("NGAYCT", date);
  row.text("DIENGIAI", fmt::format("Bán hàng {} theo hóa đơn {}", buyer, h.so_hd));
  row.text("MADTPNNO", buyer_mst);
  row.text("TKCO", "5111");
  row.text("MADTPNCO", buyer_mst);
  row.text("TENDM", line.item_name);
  row.text("DONVI", line.unit);
  row.number("LUONG", line.quantity);
  row.number("DGVND", line.unit_price);
  row.number("TTVND", line.amount);
  row.text("HDVAT", "R");
  row.text("TKTHUE", "33311");
  // This layout takes the rate without its percent sign, unlike the listing sheet, which adds one.
  row.text("TS_GTGT", rate_without_percent(line.rate_text));
  row.number("THUEVND", line.tax_amount);
  // Total with tax, computed here from the two figures of the line: 1,000,000 and 80,000 give
  // 1,080,000.
  row.number("TTVND_TT", line.amount + line.tax_amount);
  row.text("MATHANG", line.item_name);
  row.text("TENKH", buyer);
  row.text("MS_DN", buyer_mst);
  row.text("DIACHI", address);
  row.text("DIACHI_NGD", address);
  row.text("KHACHHANG", buyer);
  row.text("NGAYCTGS", date);
  row.number("THANG", layout_month(line));
  row.text("MAUSER", "QUANLY");
  row.text("HTTT", payment_code(h.hinh_thuc_tt));
  row.text("KHM_HD", h.ky_hieu_mau);
  // Set only when the invoice has an exchange rate. No default of 1 is written, so the column can
  // drop out when no invoice in the export has one.
  if (h.ty_gia) row.number("TYGIA", *h.ty_gia);
  return row;
}

LayoutRow smart_bn_row(const TemplateItemLine& line) {
  const TemplateInvoice& h = *line.invoice;
  const std::string address = h.dia_chi_nguoi_ban.value_or("");
  // The sales row must be built first, since the cells below replace its values under the same
  // names. Whatever isn't set again carries over, such as the figures, dates, payment code and
  // invoice number. A new buyer-related cell in the sales row therefore has to be replaced here
  // too.
  LayoutRow row = smart_hd_row(line);
  row.text("LCTG", "HDMV");
  row.text("DIENGIAI", fmt::format("Mua hàng {} theo hóa đơn {}", h.ten_nguoi_ban, h.so_hd));
  // The sales row leaves this cell unset; together with NHACUNGCAP it is what the purchase row
  // adds, while the other cells here replace existing ones.
  row.text("TKNO", "1561");
  row.text("MADTPNNO", h.mst_nguoi_ban);
  row.text("TKCO", "331");
  row.text("MADTPNCO", h.mst_nguoi_ban);
  row.text("HDVAT", "V");
  row.text("TKTHUE", "1331");
  row.text("TENKH", h.ten_nguoi_ban);
  row.text("MS_DN", h.mst_nguoi_ban);
  row.text("DIACHI", address);
  row.text("DIACHI_NGD", address);
  row.text("KHACHHANG", h.ten_nguoi_ban);
  row.text("NHACUNGCAP", h.ten_nguoi_ban);
  return row;
}

Status write_sheet_smart_hd(workbook::Workbook& book, workbook::Sheet& sheet,
                            const std::vector<TemplateItemLine>& lines, std::vector<std::string>& notes) {
  // The builder is passed as a plain function pointer, so it can depend on nothing but the goods
  // line.
  return write_smart_layout(book, sheet, lines, smart_hd_row, notes,
                            "smartHD: {} dòng, {} cột (đã bỏ col_N và cột trống).");
}

Status write_sheet_smart_bn(workbook::Workbook& book, workbook::Sheet& sheet,
                            const std::vector<TemplateItemLine>& lines, std::vector<std::string>& notes) {
  // Same path as the sales sheet, with the purchase builder and its own note.
  return write_smart_layout(book, sheet, lines, smart_bn_row, notes,
                            "smartBN: {} dòng, {} cột theo cấu trúc smartHD mua vào.");
}

}  // namespace sokara::reports
