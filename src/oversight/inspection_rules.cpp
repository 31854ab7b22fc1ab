/*
 * Turns figures and rows already read into findings of the tax inspection. A rule tests its input
 * and either returns nothing or hands its figures, detail lines, legal basis and advice to
 * finding, which adds the fixed texts that rule_info takes from the kRules table. The rules share
 * no changing state and do not call one another, so they can run in whatever order. Only the
 * large-purchase rule needs a search, which occur_in_any does over lower-cased bank descriptions.
 */
#include "oversight/inspection_rules.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

#include "oversight/zalo_delivery.h"

namespace sokara::oversight {

namespace {

// Indexed by the value of Rule, so the entries must stand in the order of the enumerators: a
// swapped pair would still compile and give findings the wrong id, severity and weight. An entry
// left out would compile too, as std::array fills the rest with empty texts and weight 0.
constexpr std::array<RuleInfo, kRuleCount> kRules{{
    {"ERR_BLACKLIST_DN", "RỦI RO HÓA ĐƠN & PHÁP LÝ", "Hóa đơn mua vào từ Doanh nghiệp rủi ro cao / Bỏ trốn", "CRITICAL",
     35, true},
    {"ERR_HD_20TR_TIEN_MAT", "RỦI RO THUẾ GTGT & THANH TOÁN",
     "Hóa đơn mua vào ≥ 20 triệu chưa có chứng từ thanh toán ngân hàng", "HIGH", 25, true},
    {"ERR_LECH_DOANH_THU", "RỦI RO DOANH THU & KÊ KHAI", "Chênh lệch Doanh thu giữa Hóa đơn bán ra và Sổ cái TK 511",
     "HIGH", 20, false},
    {"ERR_TIEN_MAT_AM", "RỦI RO TIỀN MẶT & SỔ SÁCH", "Quỹ tiền mặt (TK 111) bị âm thời điểm", "CRITICAL", 30, true},
    {"ERR_TIEN_MAT_TON_LON_VAY_LAI", "RỦI RO CHI PHÍ HỢP LÝ",
     "Tồn quỹ tiền mặt lớn (> 500 triệu) nhưng vẫn hạch toán chi phí lãi vay", "HIGH", 15, false},
    {"ERR_XUAT_AM_KHO", "RỦI RO KHO & GIÁ VỐN", "Hàng tồn kho bị xuất âm (Không có hóa đơn đầu vào)", "HIGH", 20,
     false},
    {"ERR_GIA_VON_VUOT_DOANH_THU", "RỦI RO GIÁ VỐN & KẾT QUẢ KINH DOANH",
     "Biên lợi nhuận gộp bị ÂM (Giá vốn vượt quá Doanh thu)", "HIGH", 15, false},
    {"ERR_DATA_TAMPER_DETECTED", "AN NINH & TOÀN VẸN DỮ LIỆU KẾ TOÁN",
     "Phát hiện can thiệp số liệu hóa đơn trái phép ngoài phần mềm", "CRITICAL", 40, false},
}};

// A number rounded to whole units or to one decimal, "." as the point, no grouping, the sign kept.
// An amount of đồng as a user reads it: whole, grouped by "." in threes.
std::string fixed0(double value) { return dinh_dang_tien_vnd(value); }
// The sign survives rounding: -3.46 gives "-3.5" and -0.04 gives "-0.0".
std::string fixed1(double value) { return fmt::format("{:.1f}", value); }

// A finding of `rule` with its figures and texts.
LoiThanhTra finding(Rule rule, std::string mo_ta, double amount, uint64_t count, std::vector<std::string> lines,
                    std::string_view can_cu, std::string_view huong_dan) {
  // The weight and the risk-total flag are not copied into the finding; they are read through
  // rule_info.
  const RuleInfo& info = rule_info(rule);
  return LoiThanhTra{.id = std::string(info.id),
                     .nhom = std::string(info.nhom),
                     .tieu_de = std::string(info.tieu_de),
                     .mo_ta = std::move(mo_ta),
                     .muc_do = std::string(info.muc_do),
                     .so_tien_anh_huong = amount,
                     .so_luong_vi_pham = count,
                     .danh_sach_hoa_don = std::move(lines),
                     .can_cu_phap_ly = std::string(can_cu),
                     .huong_dan_khac_phuc = std::string(huong_dan)};
}

// Changes A to Z alone, so the bytes of a UTF-8 letter pass unchanged: "HĐ 12A" becomes "hĐ 12a".
// Invoice numbers and bank descriptions both go through here, which keeps the two sides
// comparable.
std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace

// Does no bounds check, so `rule` must be one of the enumerators. The reference stays valid for
// the whole run.
const RuleInfo& rule_info(Rule rule) { return kRules[static_cast<std::size_t>(rule)]; }

std::optional<LoiThanhTra> rule_blacklist(const std::vector<invoices::PurchaseStatusRow>& purchases,
                                          const HighRiskSellers& sellers) {
  std::vector<std::string> lines;
  double sum = 0;
  for (const invoices::PurchaseStatusRow& p : purchases) {
    if (!tra_cuu_dn_rui_ro_cao(sellers, p.mst_nguoi_ban)) continue;
    lines.push_back(fmt::format("HĐ {} (NCC: {} - MST: {})", p.so_hd, p.ten_nguoi_ban, p.mst_nguoi_ban));
    sum += p.tong_tien;
  }
  if (lines.empty()) return std::nullopt;
  // Taken before `lines` is moved from: arguments are evaluated in no fixed order, so lines.size()
  // inside the call could see an emptied vector.
  const uint64_t count = lines.size();
  return finding(Rule::Blacklist,
                 fmt::format("Phát hiện {} hóa đơn mua vào từ doanh nghiệp thuộc danh sách 524 DN rủi ro cao về hóa "
                             "đơn theo Công văn 1332/TCT-TTKT. Tổng giá trị: {} đ.",
                             count, fixed0(sum)),
                 sum, count, std::move(lines), "Công văn 1332/TCT-TTKT & Điều 16 Luật Quản lý thuế số 38/2019/QH14",
                 "Kê khai điều chỉnh giảm thuế GTGT đầu vào và loại trừ chi phí được trừ khi tính thuế TNDN để tránh "
                 "phạt 20% và phạt chậm nộp.");
}

// Cuts each text into windows of each needle length and looks every window up in a hash map,
// instead of searching each text once per needle. With needles "12", "12" and "345", the text
// "a345" sets the flag of "345" at offset 1 and leaves both flags of "12" false. The map keys are
// views into `needles`, which must not change during the search.
std::vector<bool> occur_in_any(const std::vector<std::string>& texts, const std::vector<std::string>& needles) {
  std::vector<bool> found(needles.size(), false);
  // Needles by length, each distinct text once with the positions that share it.
  std::unordered_map<std::size_t, std::unordered_map<std::string_view, std::vector<std::size_t>>> by_length;
  // Counts distinct non-empty needles not found yet, so a repeated needle counts once; at 0 the
  // remaining lengths need no search.
  std::size_t open = 0;
  for (std::size_t i = 0; i < needles.size(); ++i) {
    // A window of length 0 would match in any text, and an invoice without a number would then
    // count as named.
    if (needles[i].empty()) continue;
    auto& same = by_length[needles[i].size()][needles[i]];
    if (same.empty()) ++open;
    same.push_back(i);
  }
  // Every window of every needle length is looked up once; a needle found is taken out of the search.
  for (auto& [length, wanted] : by_length) {
    for (const std::string& text : texts) {
      if (wanted.empty()) break;
      // Written as a sum because text.size() - length would wrap round for a text shorter than the
      // needle; such a text gets no window.
      for (std::size_t at = 0; at + length <= text.size(); ++at) {
        auto it = wanted.find(std::string_view(text).substr(at, length));
        if (it == wanted.end()) continue;
        // Must come before the erase, which destroys the list of positions that `it` refers to.
        for (std::size_t i : it->second) found[i] = true;
        wanted.erase(it);
        --open;
        if (wanted.empty()) break;
      }
    }
    if (open == 0) break;
  }
  return found;
}

// Clears an invoice in two steps, the cheap one first: the amount test is one comparison per
// invoice, and only those it leaves go into the substring search. Passing either step drops the
// invoice from the finding.
std::optional<LoiThanhTra> rule_large_unpaid_purchases(const std::vector<invoices::PurchaseStatusRow>& purchases,
                                                       const std::vector<banking::BankOutflow>& bank) {
  std::vector<const invoices::PurchaseStatusRow*> large;
  for (const invoices::PurchaseStatusRow& p : purchases) {
    if (p.tong_tien >= kLargePurchaseVnd) large.push_back(&p);
  }
  if (large.empty()) return std::nullopt;
  std::stable_sort(large.begin(), large.end(),
                   [](const auto* a, const auto* b) { return a->tong_tien > b->tong_tien; });

  // Some payment of at least 95 % of a total exists exactly when the largest payment is one.
  double largest_payment = -INFINITY;
  std::vector<std::string> descriptions;
  descriptions.reserve(bank.size());
  for (const banking::BankOutflow& b : bank) {
    // Starting from minus infinity, no large invoice passes the amount test when there are no bank
    // rows.
    largest_payment = std::max(largest_payment, b.phat_sinh_no);
    if (b.dien_giai) descriptions.push_back(ascii_lower(*b.dien_giai));
  }
  std::vector<const invoices::PurchaseStatusRow*> unpaid;
  for (const auto* p : large) {
    // With a largest payment of 19,000,000, a total of 20,000,000 is met exactly, while one of
    // 100,000,000 needs 95,000,000 and goes on to the search by number.
    if (!(largest_payment >= p->tong_tien * 0.95)) unpaid.push_back(p);
  }
  std::vector<std::string> numbers;
  numbers.reserve(unpaid.size());
  for (const auto* p : unpaid) numbers.push_back(ascii_lower(p->so_hd));
  // The flags come back in the order of `numbers`, so named[i] belongs to unpaid[i]. Leaving an
  // invoice without a number out of `numbers` would shift the rest.
  const std::vector<bool> named = occur_in_any(descriptions, numbers);

  std::vector<std::string> lines;
  double sum = 0;
  for (std::size_t i = 0; i < unpaid.size(); ++i) {
    if (named[i]) continue;
    lines.push_back(
        fmt::format("HĐ {} - {} ({} đ)", unpaid[i]->so_hd, unpaid[i]->ten_nguoi_ban, fixed0(unpaid[i]->tong_tien)));
    sum += unpaid[i]->tong_tien;
  }
  if (lines.empty()) return std::nullopt;
  const uint64_t count = lines.size();
  return finding(Rule::LargeUnpaidPurchases,
                 fmt::format("Có {} hóa đơn mua vào từ 20 triệu trở lên chưa đối soát được chứng từ thanh toán không "
                             "dùng tiền mặt (Ủy nhiệm chi). Tổng tiền: {} đ.",
                             count, fixed0(sum)),
                 sum, count, std::move(lines), "Điều 15 Thông tư 219/2013/TT-BTC & Thông tư 26/2015/TT-BTC",
                 "Bổ sung sao kê / Ủy nhiệm chi thanh toán chuyển khoản từ tài khoản công ty sang tài khoản người bán "
                 "đã đăng ký cơ quan thuế.");
}

std::optional<LoiThanhTra> rule_revenue_gap(double invoice_revenue, double ledger_revenue) {
  const double gap = std::fabs(invoice_revenue - ledger_revenue);
  // A gap of exactly 1,000 gives none. Neither do two figures of zero or less, however far apart.
  // The tests are negated so that a gap that is not a number gives none either.
  if (!(gap > kRevenueGapToleranceVnd) || !(invoice_revenue > 0 || ledger_revenue > 0)) return std::nullopt;
  return finding(
      Rule::RevenueGap,
      fmt::format("Doanh thu trước thuế trên Hóa đơn GDT: {} đ. Doanh thu trên Sổ cái TK 511: {} đ. Chênh "
                  "lệch: {} đ.",
                  fixed0(invoice_revenue), fixed0(ledger_revenue), fixed0(gap)),
      gap, 1, {fmt::format("Tổng HĐ bán: {} đ vs Sổ cái: {} đ", fixed0(invoice_revenue), fixed0(ledger_revenue))},
      "Thông tư 200/2014/TT-BTC & Nghị định 123/2020/NĐ-CP",
      "Kiểm tra lại xem có hóa đơn bán ra nào chưa hạch toán vào sổ sách hoặc hạch toán nhầm tài khoản doanh "
      "thu.");
}

std::optional<LoiThanhTra> rule_negative_cash(double cash_in, double cash_out) {
  const double balance = cash_in - cash_out;
  if (!(balance < 0)) return std::nullopt;
  // Made positive because the detail line writes its own minus sign: 100,000,000 in and
  // 130,000,000 out is reported as 30,000,000.
  const double shortfall = std::fabs(balance);
  return finding(Rule::NegativeCash,
                 fmt::format("Số dư luỹ kế quỹ tiền mặt đang bị ÂM {} đ (Tổng thu: {} đ, Tổng chi: {} đ). Đây là lỗi "
                             "cơ quan thuế sẽ phạt nặng và nghi vấn doanh nghiệp hạch toán khống chi phí.",
                             fixed0(shortfall), fixed0(cash_in), fixed0(cash_out)),
                 shortfall, 1, {fmt::format("Dư nợ TK 111: -{} đ", fixed0(shortfall))},
                 "Chuẩn mực Kế toán VAS 24 & Luật Kế toán 88/2015/QH13",
                 "Bổ sung phiếu thu tiền góp vốn, thu hoàn ứng hoặc làm thủ tục vay mượn tiền mặt từ giám đốc/cá nhân "
                 "để cân đối quỹ tiền mặt dương.");
}

std::optional<LoiThanhTra> rule_idle_cash_with_interest(double cash_balance, double loan_interest) {
  // Both limits are strict: exactly 500,000,000 in cash, or interest of 0, gives no finding. The
  // amount reported is the interest and not the cash, as the interest is the cost that may be
  // disallowed.
  if (!(cash_balance > kIdleCashVnd) || !(loan_interest > 0)) return std::nullopt;
  return finding(Rule::IdleCashWithInterest,
                 fmt::format("Tồn quỹ tiền mặt hiện tại: {} đ trong khi kỳ này có phát sinh chi phí lãi vay: {} đ. Cơ "
                             "quan thuế có thể bóc toàn bộ chi phí lãi vay này vì doanh nghiệp dư thừa tiền mặt phục "
                             "vụ SXKD.",
                             fixed0(cash_balance), fixed0(loan_interest)),
                 loan_interest, 1,
                 {fmt::format("Tồn quỹ TK 111: {} đ - Lãi vay: {} đ", fixed0(cash_balance), fixed0(loan_interest))},
                 "Điểm 2.18 Khoản 2 Điều 6 Thông tư 78/2014/TT-BTC & Thông tư 96/2015/TT-BTC",
                 "Giải trình mục đích sử dụng quỹ tiền mặt (tiền gửi ký quỹ, tiền dự trữ mua sắm tài sản cố định) "
                 "hoặc chuyển trả nợ vay ngân hàng.");
}

// Tests no quantity itself: every item passed in is listed and counted, so the caller must pass
// only items whose stock falls below zero. The amount stays 0.
std::optional<LoiThanhTra> rule_negative_stock(const std::vector<books::ItemOnHand>& items) {
  if (items.empty()) return std::nullopt;
  std::vector<std::string> lines;
  lines.reserve(items.size());
  for (const books::ItemOnHand& item : items) {
    lines.push_back(fmt::format("{} (Mã: {}) tồn: {}", item.ten, item.ma_vt, fixed1(item.so_luong_ton)));
  }
  const uint64_t count = items.size();
  return finding(Rule::NegativeStock,
                 fmt::format("Phát hiện {} mặt hàng trong kho có số lượng tồn kho âm. Đây là lỗi xuất bán khống hàng "
                             "hóa khi chưa có hóa đơn nhập hàng.",
                             count),
                 0, count, std::move(lines), "Chuẩn mực Kế toán VAS 02 - Hàng tồn kho",
                 "Kiểm tra bổ sung hóa đơn đầu vào hoặc biên bản giao nhận hàng hóa trước ngày lập hóa đơn bán ra.");
}

std::optional<LoiThanhTra> rule_cost_above_revenue(double cost_of_goods, double ledger_revenue) {
  // Without a positive revenue there is no finding, whatever the cost. A cost of 120,000,000
  // against 100,000,000 gives a loss of 20,000,000; equal figures give none.
  if (!(ledger_revenue > 0) || !(cost_of_goods > ledger_revenue)) return std::nullopt;
  const double loss = cost_of_goods - ledger_revenue;
  return finding(Rule::CostAboveRevenue,
                 fmt::format("Tổng giá vốn hàng bán (TK 632): {} đ lớn hơn Tổng doanh thu bán hàng (TK 511): {} đ. "
                             "Lỗ gộp: {} đ.",
                             fixed0(cost_of_goods), fixed0(ledger_revenue), fixed0(loss)),
                 loss, 1,
                 {fmt::format("Giá vốn: {} đ vs Doanh thu: {} đ", fixed0(cost_of_goods), fixed0(ledger_revenue))},
                 "Quy định về thanh tra chuyển giá & bán dưới giá thành (Nghị định 132/2020/NĐ-CP)",
                 "Rà soát lại phương pháp tính giá vốn bình quân xuất kho hoặc lập giải trình lý do thanh lý hàng tồn "
                 "kho giảm giá.");
}

std::optional<LoiThanhTra> rule_tampering(const audit::KetQuaKiemTraToanVen& chain) {
  if (chain.hop_le) return std::nullopt;
  // A negative count is taken as 0, since the cast to unsigned would turn -1 into a huge number.
  // The finding fires all the same, because a broken chain is enough.
  const uint64_t count = chain.so_hoa_don_bi_can_thiep > 0 ? static_cast<uint64_t>(chain.so_hoa_don_bi_can_thiep) : 0;
  return finding(Rule::Tampering,
                 fmt::format("Chuỗi băm bảo mật (Cryptographic Hash Chain) bị đứt gãy. Có {} hóa đơn bị chỉnh sửa số "
                             "tiền hoặc xóa trực tiếp từ cơ sở dữ liệu.",
                             count),
                 0, count, chain.chi_tiet_loi,
                 "Khoản 3 Điều 13 Luật Kế toán số 88/2015/QH13: Nghiêm cấm tẩy xóa, sửa chữa số liệu kế toán trái quy "
                 "định.",
                 "Khôi phục lại database từ bản sao lưu gần nhất hoặc kiểm tra lại nhật ký thao tác để đối chiếu.");
}

}  // namespace sokara::oversight
