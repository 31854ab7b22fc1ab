/*
 * Sorts purchase invoices by what endangers them and adds up the results of a scan. StatusJudge
 * turns a row's texts into flags and remembers them by status text; judge weighs the flags
 * together with the high-risk list and builds the entry. PurchaseJudge joins the two for callers,
 * and the scan passes it each row as the read delivers it. The remembered texts belong to one
 * PurchaseJudge, so a new one starts empty.
 */
#include "oversight/invoice_watchdog.h"

#include <fmt/format.h>

#include <unordered_map>

#include "core/unicode.h"

namespace sokara::oversight {

namespace {

// What the status texts of an invoice say.
struct StatusSigns {
  // May also be set from the check result, which signs_of_status does not see.
  bool cancelled = false;
  bool replaced = false;
  bool adjusted = false;
};

constexpr std::string_view kNguyHiem = "NGUY_HIEM";
constexpr std::string_view kCanhBao = "CANH_BAO";

bool contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// The signs of a status text alone, without the check result. Only an original is replaced or adjusted ("Hóa đơn
// đã bị thay thế", "Hóa đơn đã bị điều chỉnh"): the replacing and the adjusting invoice ("Hóa đơn thay thế", "Hóa đơn
// điều chỉnh") stand on their own status.
StatusSigns signs_of_status(std::string_view trang_thai) {
  // More than one flag may be true; judge settles which counts. The codes are compared with the
  // whole raw text, so "13" sets nothing.
  const std::string lower = to_lower_full(trang_thai);
  return StatusSigns{.cancelled = contains(lower, "hủy") || contains(lower, "xóa") || trang_thai == "3",
                     .replaced = contains(lower, "bị thay thế") || trang_thai == "4",
                     .adjusted = contains(lower, "bị điều chỉnh") || trang_thai == "5"};
}

// Status texts repeat over thousands of invoices: each is lower-cased and tested once per scan.
class StatusJudge {
 public:
  StatusSigns signs(const invoices::PurchaseStatusRow& row) {
    auto it = by_status_.find(std::string_view(row.trang_thai));
    if (it == by_status_.end()) it = by_status_.emplace(row.trang_thai, signs_of_status(row.trang_thai)).first;
    // Must be a copy: the flag set below comes from this row's check result, and in the map it
    // would mark later rows of the same status text as cancelled.
    StatusSigns out = it->second;
    if (!out.cancelled && row.ket_qua_kiem_tra)
      out.cancelled = contains(to_lower_full(*row.ket_qua_kiem_tra), "đã bị hủy");
    return out;
  }

 private:
  // Together with std::equal_to<>, is_transparent lets find take a string_view without building a
  // string.
  struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>()(text); }
  };
  std::unordered_map<std::string, StatusSigns, TextHash, std::equal_to<>> by_status_;
};

// The order of the branches decides how a row with several signs is reported: a replaced invoice
// from a listed seller comes out as MST_RUI_RO, with the higher level and a penalty, and not as
// BI_THAY_THE.
std::optional<HoaDonRuiRo> judge(const invoices::PurchaseStatusRow& row, const StatusSigns& signs,
                                 const HighRiskSellers& sellers) {
  std::string_view level;
  std::string_view kind;
  std::string explanation;
  if (signs.cancelled) {
    level = kNguyHiem;
    kind = "DA_BI_HUY";
    explanation =
        "Hóa đơn đã bị bên bán HỦY BỎ trên hệ thống Thuế. Nếu đã kê khai sẽ bị loại thuế VAT và truy thu thuế TNDN "
        "kèm phạt 20%.";
  } else if (auto note = tra_cuu_dn_rui_ro_cao(sellers, row.mst_nguoi_ban)) {
    level = kNguyHiem;
    kind = "MST_RUI_RO";
    explanation = fmt::format("Người bán {}: {}. Nguy cơ hóa đơn mua bán bất hợp pháp.", row.mst_nguoi_ban, *note);
  } else if (signs.replaced) {
    level = kCanhBao;
    kind = "BI_THAY_THE";
    explanation = "Hóa đơn này đã có hóa đơn thay thế. Cần cập nhật hạch toán theo hóa đơn mới để tránh trùng lặp.";
  } else if (signs.adjusted) {
    level = kCanhBao;
    kind = "BI_DIEU_CHINH";
    explanation =
        "Hóa đơn bị bên bán lập biên bản điều chỉnh tiền hoặc thuế suất. Cần đối chiếu hóa đơn điều chỉnh kèm theo.";
  } else {
    return std::nullopt;
  }
  return HoaDonRuiRo{.id = row.id,
                     .so_hd = row.so_hd,
                     .ky_hieu = row.ky_hieu_hd,
                     .ngay_hd = row.ngay_hd,
                     .mst_nguoi_ban = row.mst_nguoi_ban,
                     .ten_nguoi_ban = row.ten_nguoi_ban,
                     .tong_tien = row.tong_tien,
                     .tien_thue = row.tien_thue,
                     .trang_thai_gdt = row.trang_thai,
                     .muc_do_rui_ro = std::string(level),
                     .loai_vi_pham = std::string(kind),
                     .mo_ta_chi_tiet = std::move(explanation),
                     .tien_phat_du_kien = level == kNguyHiem ? row.tien_thue + 0.2 * row.tien_truoc_thue : 0.0};
}

}  // namespace

struct PurchaseJudge::Statuses {
  StatusJudge judge;
};

// Keeps a reference to the list, so `sellers` must outlive the judge.
PurchaseJudge::PurchaseJudge(const HighRiskSellers& sellers)
    : sellers_(sellers), statuses_(std::make_unique<Statuses>()) {}

// Defined where Statuses is complete, which unique_ptr needs in order to delete it.
PurchaseJudge::~PurchaseJudge() = default;

// A call may add to the remembered texts, so one judge must not be called from several threads at
// once.
std::optional<HoaDonRuiRo> PurchaseJudge::operator()(const invoices::PurchaseStatusRow& row) {
  return judge(row, statuses_->judge.signs(row), sellers_);
}

Result<KetQuaQuetHoaDon> watchdog_quet_trang_thai_hoa_don(db::Pool& pool, const std::string& mst,
                                                          const std::optional<std::string>& tu_ngay,
                                                          const std::optional<std::string>& den_ngay,
                                                          const HighRiskSellers& sellers, const Clock& clock) {
  KetQuaQuetHoaDon out;
  out.mst_cty = mst;
  PurchaseJudge judge_row(sellers);
  auto scanned = invoices::for_each_purchase_dated_within(
      pool, mst, tu_ngay.value_or("2000-01-01"), den_ngay.value_or("2099-12-31"),
      [&](const invoices::PurchaseStatusRow& row) {
        // Each row counts here and in just one of the three outcomes, so the total equals their
        // sum.
        ++out.tong_so_hoa_don_mua;
        std::optional<HoaDonRuiRo> risky = judge_row(row);
        if (!risky) {
          ++out.so_hd_an_toan;
          return;
        }
        if (risky->muc_do_rui_ro == kNguyHiem) {
          ++out.so_hd_nguy_hiem;
          out.tong_tien_thue_rui_ro += risky->tien_thue;
          // The penalty already contains the tax: 100,000,000 before tax with 10,000,000 of tax
          // adds 10,000,000 to the total above and 30,000,000 here, so the two must not be added
          // together.
          out.tong_thiet_hai_du_kien += risky->tien_phat_du_kien;
        } else {
          ++out.so_hd_canh_bao;
        }
        out.danh_sach_rui_ro.push_back(std::move(*risky));
      },
      invoices::Counting::Every);
  // A failed read drops the counts gathered so far.
  if (!scanned) return Err::database("Lỗi truy vấn hóa đơn mua vào: " + scanned.error());
  out.thoi_diem_quet = local_time_stamp(clock);
  return out;
}

}  // namespace sokara::oversight
