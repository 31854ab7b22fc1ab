// Records of the oversight commands, declared once: the argument records the reader checks calls against and the
// bodies read, and the result records the replies are written from.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "core/json.h"
#include "records/fields.h"

namespace sokara::oversight {

using records::date;
using records::field;

// One signing token as the front end sends it. Its expiry is absent (null) when none was chosen, else a calendar day
// "YYYY-MM-DD" (date(): "01/01/2020" is refused naming the field, since a day the list cannot read would never warn);
// a stored one of another form still lists with its days left unknown (token_registry.h).
struct SaveTokenInput {
  // Optional here although TokenHsm has a plain id, so a token can be sent before it has one.
  std::optional<int64_t> id;
  std::string mst_cty;
  std::optional<std::string> ten_cty;
  std::string nha_cung_cap;
  std::string loai_chu_ky;
  std::optional<std::string> seri_token;
  std::optional<std::string> ngay_het_han;
  // Absent and zero are different values in these two counts, while TokenHsm holds plain numbers:
  // code that carries a count from here to there must choose a number for the absent case.
  std::optional<int64_t> so_hd_tong;
  std::optional<int64_t> so_hd_da_dung;
  std::optional<std::string> ghi_chu;
  static constexpr const char* kRecordName = "SaveTokenInput";
  // Pairs each key with a pointer to its member and, where one is given, a rule for its text. A
  // new member must be added here as well, since code that walks the tuple sees nothing else.
  // Member pointers can be formed here because a class counts as complete inside its member
  // functions; the deduced return type in turn means that fields() can be called only after the
  // class is closed.
  static auto fields() {
    return std::make_tuple(
        field("id", &SaveTokenInput::id), field("mst_cty", &SaveTokenInput::mst_cty, records::tax_code()),
        field("ten_cty", &SaveTokenInput::ten_cty, records::name_text()),
        field("nha_cung_cap", &SaveTokenInput::nha_cung_cap, records::name_text()),
        field("loai_chu_ky", &SaveTokenInput::loai_chu_ky, records::number_text()),
        field("seri_token", &SaveTokenInput::seri_token, records::number_text()),
        field("ngay_het_han", &SaveTokenInput::ngay_het_han, records::date()),
        field("so_hd_tong", &SaveTokenInput::so_hd_tong), field("so_hd_da_dung", &SaveTokenInput::so_hd_da_dung),
        field("ghi_chu", &SaveTokenInput::ghi_chu, records::description_text()));
  }
};

// A tax-risk alert whose text comes ready-made with the call. The four plain strings cannot
// express "absent", so an empty string is all they have for "nothing"; the three optionals keep
// the two cases apart.
struct ZaloAlertRequest {
  std::string mst;
  std::string tieu_de;
  std::string noi_dung;
  std::string muc_do;
  std::optional<std::string> nguoi_nhan_id{};
  std::optional<std::string> webhook_url{};
  std::optional<std::string> secret_token{};
  static constexpr const char* kRecordName = "ZaloAlertRequest";
  // Counts from the end of fields(): nguoi_nhan_id, webhook_url and secret_token are its last
  // three entries. A required field added after them would shift which entries the 3 covers, so
  // the count and the order must be changed together.
  static constexpr size_t kOptionalTail = 3;
  static auto fields() {
    // The snake_case key is the field's own name and also() adds the camelCase spelling. Both lead
    // to the same member, so a renamed key needs its other spelling checked too.
    return std::make_tuple(
        field("mst", &ZaloAlertRequest::mst, records::tax_code()).also({"mstCty"}),
        field("tieu_de", &ZaloAlertRequest::tieu_de, records::name_text()).also({"tieuDe"}),
        field("noi_dung", &ZaloAlertRequest::noi_dung).also({"noiDung"}),
        field("muc_do", &ZaloAlertRequest::muc_do, records::code_text()).also({"mucDo"}),
        field("nguoi_nhan_id", &ZaloAlertRequest::nguoi_nhan_id).also({"nguoiNhanId"}),
        field("webhook_url", &ZaloAlertRequest::webhook_url).also({"webhookUrl"}),
        field("secret_token", &ZaloAlertRequest::secret_token, records::password_text()).also({"secretToken"}));
  }
};

// A watchdog alert that brings its own totals and invoice numbers. The optional address and token
// stand before the required totals here, unlike in ZaloAlertRequest, and that order decides what
// kOptionalTail can cover.
struct WatchdogZaloAlertRequest {
  std::string mst_cty;
  std::optional<std::string> webhook_url{};
  std::optional<std::string> secret_token{};
  // The two totals have no initializer: a record declared without braces holds indeterminate
  // numbers until they are set, while one made with `{}` starts them at zero.
  int64_t tong_so_hd_nguy_hiem;
  double tong_thiet_hai;
  // A vector has no absent state, so fields() supplies an empty JSON array as the default: a call
  // without the list means no invoice numbers.
  std::vector<std::string> danh_sach_so_hd;
  std::optional<std::string> ghi_chu{};
  static constexpr const char* kRecordName = "WatchdogZaloAlertRequest";
  // Covers danh_sach_so_hd and ghi_chu, the last two of seven entries. webhook_url and
  // secret_token are optional as well, but a tail long enough to reach secret_token would be 5 and
  // would take in both required totals.
  static constexpr size_t kOptionalTail = 2;
  static auto fields() {
    return std::make_tuple(
        field("mst_cty", &WatchdogZaloAlertRequest::mst_cty, records::tax_code()).also({"mst", "mstCty"}),
        field("webhook_url", &WatchdogZaloAlertRequest::webhook_url).also({"webhookUrl"}),
        field("secret_token", &WatchdogZaloAlertRequest::secret_token).also({"secretToken"}),
        field("tong_so_hd_nguy_hiem", &WatchdogZaloAlertRequest::tong_so_hd_nguy_hiem).also({"tongSoHdNguyHiem"}),
        field("tong_thiet_hai", &WatchdogZaloAlertRequest::tong_thiet_hai).also({"tongThietHai"}),
        field("danh_sach_so_hd", &WatchdogZaloAlertRequest::danh_sach_so_hd)
            .defaults(Json::array())
            .also({"danhSachSoHd"}),
        field("ghi_chu", &WatchdogZaloAlertRequest::ghi_chu).also({"ghiChu"}));
  }
};

// An alert about a batch run, with no tax code because its figures span several companies. The
// four figures follow the order and types of the first four members of KetQuaBatch, under shorter
// names.
struct BatchZaloAlertRequest {
  std::optional<std::string> webhook_url{};
  std::optional<std::string> secret_token{};
  // These four have no initializer either, so a record built in code must set them or be made with
  // braces, which zeroes them.
  int64_t tong_mst;
  int64_t tong_chung_tu;
  int64_t tong_phieu_kho;
  double tong_tien;
  std::optional<std::string> ghi_chu{};
  static constexpr const char* kRecordName = "BatchZaloAlertRequest";
  // Only ghi_chu ends the list. The two optionals at the front are cut off from it by the four
  // required figures.
  static constexpr size_t kOptionalTail = 1;
  static auto fields() {
    return std::make_tuple(field("webhook_url", &BatchZaloAlertRequest::webhook_url).also({"webhookUrl"}),
                           field("secret_token", &BatchZaloAlertRequest::secret_token).also({"secretToken"}),
                           field("tong_mst", &BatchZaloAlertRequest::tong_mst).also({"tongMst"}),
                           field("tong_chung_tu", &BatchZaloAlertRequest::tong_chung_tu).also({"tongChungTu"}),
                           field("tong_phieu_kho", &BatchZaloAlertRequest::tong_phieu_kho).also({"tongPhieuKho"}),
                           field("tong_tien", &BatchZaloAlertRequest::tong_tien).also({"tongTien"}),
                           field("ghi_chu", &BatchZaloAlertRequest::ghi_chu).also({"ghiChu"}));
  }
};

// Asks for the owner's digest by tax code. Unlike the watchdog and batch requests it carries no
// figures, so the digest's content has to be obtained from mst_cty by the code that handles the
// call.
struct CeoDigestZaloRequest {
  std::string mst_cty;
  std::optional<std::string> webhook_url{};
  std::optional<std::string> secret_token{};
  std::optional<std::string> sdt_nguoi_nhan{};
  static constexpr const char* kRecordName = "CeoDigestZaloRequest";
  // All entries of fields() but the first: a call may consist of the tax code alone.
  static constexpr size_t kOptionalTail = 3;
  static auto fields() {
    return std::make_tuple(
        field("mst_cty", &CeoDigestZaloRequest::mst_cty, records::tax_code()).also({"mst", "mstCty"}),
        field("webhook_url", &CeoDigestZaloRequest::webhook_url).also({"webhookUrl"}),
        field("secret_token", &CeoDigestZaloRequest::secret_token).also({"secretToken"}),
        field("sdt_nguoi_nhan", &CeoDigestZaloRequest::sdt_nguoi_nhan).also({"sdtNguoiNhan"}));
  }
};

// One finding of the simulated tax inspection.
struct LoiThanhTra {
  // Text, unlike the numeric ids of HoaDonRuiRo and TokenHsm, so it cannot be handled as one of
  // those row ids.
  std::string id;
  std::string nhom;
  std::string tieu_de;
  std::string mo_ta;
  std::string muc_do;
  double so_tien_anh_huong = 0;
  // A count of its own beside danh_sach_hoa_don; nothing in the record ties it to the list's
  // length, so the code that fills a finding sets both.
  uint64_t so_luong_vi_pham = 0;
  std::vector<std::string> danh_sach_hoa_don;
  std::string can_cu_phap_ly;
  std::string huong_dan_khac_phuc;
  static constexpr const char* kRecordName = "LoiThanhTra";
  static auto fields() {
    using L = LoiThanhTra;
    // The alias above only shortens the member pointers. The quoted names are the reply's keys:
    // renaming a member leaves the reply as it is, while changing a string changes what the front
    // end receives.
    return std::make_tuple(
        field("id", &L::id), field("nhom", &L::nhom), field("tieu_de", &L::tieu_de), field("mo_ta", &L::mo_ta),
        field("muc_do", &L::muc_do), field("so_tien_anh_huong", &L::so_tien_anh_huong),
        field("so_luong_vi_pham", &L::so_luong_vi_pham), field("danh_sach_hoa_don", &L::danh_sach_hoa_don),
        field("can_cu_phap_ly", &L::can_cu_phap_ly), field("huong_dan_khac_phuc", &L::huong_dan_khac_phuc));
  }
};

// The result of one simulated tax inspection of a company.
struct KetQuaThanhTra {
  // Starts from the full score, so deductions are taken from 100. The type is unsigned: a
  // deduction must be capped before it is subtracted, since 100 - 120 wraps to 4294967276 in
  // uint32_t instead of going below zero.
  uint32_t diem_suc_khoe = 100;
  std::string muc_do_rui_ro;
  // Stored, not derived from chi_tiet_loi. Code that adds or drops a finding has to update this
  // count and tong_tien_rui_ro itself.
  uint32_t tong_so_loi = 0;
  double tong_tien_rui_ro = 0;
  uint64_t tong_hoa_don_quet = 0;
  std::string thoi_gian_quet;
  // The findings are records with their own fields(), nested in this one; LoiThanhTra is declared
  // above because this member names it.
  std::vector<LoiThanhTra> chi_tiet_loi;
  static constexpr const char* kRecordName = "KetQuaThanhTra";
  static auto fields() {
    using K = KetQuaThanhTra;
    return std::make_tuple(field("diem_suc_khoe", &K::diem_suc_khoe), field("muc_do_rui_ro", &K::muc_do_rui_ro),
                           field("tong_so_loi", &K::tong_so_loi), field("tong_tien_rui_ro", &K::tong_tien_rui_ro),
                           field("tong_hoa_don_quet", &K::tong_hoa_don_quet),
                           field("thoi_gian_quet", &K::thoi_gian_quet), field("chi_tiet_loi", &K::chi_tiet_loi));
  }
};

// One purchase invoice that the invoice-status watchdog flags.
struct HoaDonRuiRo {
  // The numeric fields start at zero and the texts empty, so a row that is only partly filled
  // still has defined values throughout.
  int64_t id = 0;
  std::string so_hd;
  std::string ky_hieu;
  std::string ngay_hd;
  std::string mst_nguoi_ban;
  std::string ten_nguoi_ban;
  // The total, the tax and the expected penalty (tien_phat_du_kien) are three separate figures;
  // the record neither adds them up nor checks one against another.
  double tong_tien = 0;
  double tien_thue = 0;
  std::string trang_thai_gdt;
  std::string muc_do_rui_ro;
  std::string loai_vi_pham;
  std::string mo_ta_chi_tiet;
  double tien_phat_du_kien = 0;
  static constexpr const char* kRecordName = "HoaDonRuiRo";
  static auto fields() {
    using H = HoaDonRuiRo;
    return std::make_tuple(
        field("id", &H::id), field("so_hd", &H::so_hd), field("ky_hieu", &H::ky_hieu), field("ngay_hd", &H::ngay_hd),
        field("mst_nguoi_ban", &H::mst_nguoi_ban, records::tax_code()), field("ten_nguoi_ban", &H::ten_nguoi_ban),
        field("tong_tien", &H::tong_tien), field("tien_thue", &H::tien_thue),
        field("trang_thai_gdt", &H::trang_thai_gdt), field("muc_do_rui_ro", &H::muc_do_rui_ro),
        field("loai_vi_pham", &H::loai_vi_pham), field("mo_ta_chi_tiet", &H::mo_ta_chi_tiet),
        field("tien_phat_du_kien", &H::tien_phat_du_kien));
  }
};

// The result of one watchdog scan of a company's purchase invoices.
struct KetQuaQuetHoaDon {
  std::string mst_cty;
  std::string thoi_diem_quet;
  // The total and the three counts below it are independent members. Whoever fills them must place
  // each scanned invoice consistently, as the record does not check that the parts add up to the
  // total.
  int64_t tong_so_hoa_don_mua = 0;
  int64_t so_hd_an_toan = 0;
  int64_t so_hd_nguy_hiem = 0;
  int64_t so_hd_canh_bao = 0;
  double tong_tien_thue_rui_ro = 0;
  double tong_thiet_hai_du_kien = 0;
  // Holds the flagged invoices, so its length is not the number scanned; that is
  // tong_so_hoa_don_mua.
  std::vector<HoaDonRuiRo> danh_sach_rui_ro;
  static constexpr const char* kRecordName = "KetQuaQuetHoaDon";
  static auto fields() {
    using K = KetQuaQuetHoaDon;
    return std::make_tuple(
        field("mst_cty", &K::mst_cty, records::tax_code()), field("thoi_diem_quet", &K::thoi_diem_quet),
        field("tong_so_hoa_don_mua", &K::tong_so_hoa_don_mua), field("so_hd_an_toan", &K::so_hd_an_toan),
        field("so_hd_nguy_hiem", &K::so_hd_nguy_hiem), field("so_hd_canh_bao", &K::so_hd_canh_bao),
        field("tong_tien_thue_rui_ro", &K::tong_tien_thue_rui_ro),
        field("tong_thiet_hai_du_kien", &K::tong_thiet_hai_du_kien), field("danh_sach_rui_ro", &K::danh_sach_rui_ro));
  }
};

// One of the largest customers of the owner's radar.
struct CongNoLon {
  // The buyer's tax code, empty when the invoices give none. tinh_radar_ceo fills this struct with
  // designated initializers, which C++ requires in declaration order: swapping members here stops
  // that code from compiling.
  std::string ma_doi_tuong{};
  std::string ten_doi_tuong;
  // In the radar this is the buyer's total from the invoices (BuyerTotal::tong_tien), not a
  // balance taken from account 131.
  double so_tien = 0;
  int64_t so_ngay_qua_han = 45;
  std::string khuyen_nghi{};
  static constexpr const char* kRecordName = "CongNoLon";
  static auto fields() {
    using C = CongNoLon;
    return std::make_tuple(field("ma_doi_tuong", &C::ma_doi_tuong), field("ten_doi_tuong", &C::ten_doi_tuong),
                           field("so_tien", &C::so_tien), field("so_ngay_qua_han", &C::so_ngay_qua_han),
                           field("khuyen_nghi", &C::khuyen_nghi));
  }
};

// The owner's cash and debt radar of one company.
struct RadarCeo {
  std::string mst_cty;
  // The tax code again when the company's name is not found, so tinh_radar_ceo does not leave it
  // blank for a known code.
  std::string ten_cty;
  // The sum of the next two members, taken once in tinh_radar_ceo. It is below zero when the
  // journal credits cash and bank by more than it debits them, and assess tests that case first.
  double tien_kha_dung = 0;
  double tien_mat = 0;
  double tien_ngan_hang = 0;
  // Debits less credits on 131, so a positive figure is money owed to the company. khoan_phai_tra
  // has the opposite sign rule, credits less debits on 331: positive there is money the company
  // owes. Either can turn negative, for instance after advance payments.
  double khoan_phai_thu = 0;
  double khoan_phai_tra = 0;
  // This figure, the costs and the profit come from reads that tinh_radar_ceo makes without a date
  // window, whatever period the key suggests.
  double doanh_thu_thang_nay = 0;
  double chi_phi_thang_nay = 0;
  double loi_nhuan_thang_nay = 0;
  // Costs divided by 30, and 0 when costs are zero or negative. The zero is what leads runway_days
  // to its fixed answers.
  double burn_rate_ngay = 0;
  // 999 is a marker and not a computed length: money is left and no spending rate is known. A
  // computed value can pass 999 as well, so the number alone does not prove the marker;
  // burn_rate_ngay being 0 does.
  int64_t runway_so_ngay = 0;
  // At most as many rows as kTopCustomers asks for, in the order largest_buyers returns them.
  std::vector<CongNoLon> top_no_phai_thu{};
  std::vector<CongNoLon> top_no_phai_tra{};
  // One of the codes of assess: NGUY_HIEM, CANH_BAO, XUAT_SAC or ON_DINH. loi_khuyen_ceo is the
  // matching Vietnamese text from the same call, so the two must be set together.
  std::string danh_gia_suc_khoe;
  std::string loi_khuyen_ceo;
  std::string thoi_diem_tinh{};
  static constexpr const char* kRecordName = "RadarCeo";
  static auto fields() {
    using R = RadarCeo;
    return std::make_tuple(
        field("mst_cty", &R::mst_cty, records::tax_code()), field("ten_cty", &R::ten_cty),
        field("tien_kha_dung", &R::tien_kha_dung), field("tien_mat", &R::tien_mat),
        field("tien_ngan_hang", &R::tien_ngan_hang), field("khoan_phai_thu", &R::khoan_phai_thu),
        field("khoan_phai_tra", &R::khoan_phai_tra), field("doanh_thu_thang_nay", &R::doanh_thu_thang_nay),
        field("chi_phi_thang_nay", &R::chi_phi_thang_nay), field("loi_nhuan_thang_nay", &R::loi_nhuan_thang_nay),
        field("burn_rate_ngay", &R::burn_rate_ngay), field("runway_so_ngay", &R::runway_so_ngay),
        field("top_no_phai_thu", &R::top_no_phai_thu), field("top_no_phai_tra", &R::top_no_phai_tra),
        field("danh_gia_suc_khoe", &R::danh_gia_suc_khoe), field("loi_khuyen_ceo", &R::loi_khuyen_ceo),
        field("thoi_diem_tinh", &R::thoi_diem_tinh));
  }
};

// The answer of a tax-risk alert that was sent.
struct KetQuaGuiCanhBao {
  // True from the start because the record stands for an alert that went out; the code that builds
  // it has only the message to fill.
  bool success = true;
  std::string message;
  static constexpr const char* kRecordName = "KetQuaGuiCanhBao";
  static auto fields() {
    return std::make_tuple(field("success", &KetQuaGuiCanhBao::success), field("message", &KetQuaGuiCanhBao::message));
  }
};

// The answer of a watchdog alert that was sent.
struct KetQuaGuiZalo {
  bool success = true;
  std::string message;
  // The one member KetQuaGuiCanhBao lacks: this answer also says where the alert went.
  std::string recipient;
  static constexpr const char* kRecordName = "KetQuaGuiZalo";
  static auto fields() {
    return std::make_tuple(field("success", &KetQuaGuiZalo::success), field("message", &KetQuaGuiZalo::message),
                           field("recipient", &KetQuaGuiZalo::recipient));
  }
};

// One signing token in the register's list.
struct TokenHsm {
  int64_t id = 0;
  std::string mst_cty;
  std::optional<std::string> ten_cty;
  std::string nha_cung_cap;
  std::string loai_chu_ky;
  std::optional<std::string> seri_token;
  std::optional<std::string> ngay_het_han;
  // Null when the days cannot be worked out, as for a stored expiry in an unreadable form. Keep
  // that apart from 0, which is a real count.
  std::optional<int64_t> so_ngay_con_lai;
  bool canh_bao_gia_han = false;
  // Plain numbers with zero defaults, so a reader of the list cannot tell an unset quota from a
  // quota of zero. so_hd_con_lai is a member of its own: it does not follow when either of the
  // other two changes.
  int64_t so_hd_tong = 0;
  int64_t so_hd_da_dung = 0;
  int64_t so_hd_con_lai = 0;
  bool canh_bao_het_hd = false;
  std::optional<std::string> ghi_chu;
  static constexpr const char* kRecordName = "TokenHsm";
  static auto fields() {
    using T = TokenHsm;
    return std::make_tuple(field("id", &T::id), field("mst_cty", &T::mst_cty, records::tax_code()),
                           field("ten_cty", &T::ten_cty), field("nha_cung_cap", &T::nha_cung_cap),
                           field("loai_chu_ky", &T::loai_chu_ky), field("seri_token", &T::seri_token),
                           field("ngay_het_han", &T::ngay_het_han), field("so_ngay_con_lai", &T::so_ngay_con_lai),
                           field("canh_bao_gia_han", &T::canh_bao_gia_han), field("so_hd_tong", &T::so_hd_tong),
                           field("so_hd_da_dung", &T::so_hd_da_dung), field("so_hd_con_lai", &T::so_hd_con_lai),
                           field("canh_bao_het_hd", &T::canh_bao_het_hd), field("ghi_chu", &T::ghi_chu));
  }
};

// The answer of a save or delete of the token register: {"saved": true} or {"deleted": true}.
struct TokenSaved {
  bool saved = true;
  static constexpr const char* kRecordName = "TokenSaved";
  static auto fields() { return std::make_tuple(field("saved", &TokenSaved::saved)); }
};
// A type of its own because the key is fixed per type through fields(): one shared struct could
// not answer "saved" in one reply and "deleted" in another.
struct TokenDeleted {
  bool deleted = true;
  static constexpr const char* kRecordName = "TokenDeleted";
  static auto fields() { return std::make_tuple(field("deleted", &TokenDeleted::deleted)); }
};

// One company's filing deadline of the current quarter.
struct HanNopToKhai {
  std::string mst;
  std::string ten_cty;
  // The counts and totals keep these zeros when the dashboard's read for the company fails, so a
  // zero can mean either no invoices or no answer.
  int64_t so_hd_mua_vao = 0;
  int64_t so_hd_ban_ra = 0;
  // Both totals take tong_tien of the invoice sums, while the radar's fallback takes
  // tien_truoc_thue; the two screens' figures are therefore not meant to match.
  double tong_tien_mua = 0;
  double tong_tien_ban = 0;
  int64_t so_chung_tu_da_lap = 0;
  // A label for display such as "Quý 2/2025", built by current_quarter; it is not a key to parse
  // dates from.
  std::string ky_hien_tai;
  std::string han_nop_to_khai;
  // Counted from today to han_nop_to_khai, and negative once that day has passed. It depends on
  // the date alone, so rows of one dashboard share the same value.
  int64_t so_ngay_con_lai = 0;
  // One of da_nop, qua_han, khan_cap, canh_bao or an_toan, chosen by the function of the same
  // name. trang_thai_nop knows only da_nop and chua_nop, and both are da_nop together.
  std::string muc_do_canh_bao;
  std::string trang_thai_nop;
  static constexpr const char* kRecordName = "HanNopToKhai";
  static auto fields() {
    using H = HanNopToKhai;
    return std::make_tuple(field("mst", &H::mst, records::tax_code()), field("ten_cty", &H::ten_cty),
                           field("so_hd_mua_vao", &H::so_hd_mua_vao), field("so_hd_ban_ra", &H::so_hd_ban_ra),
                           field("tong_tien_mua", &H::tong_tien_mua), field("tong_tien_ban", &H::tong_tien_ban),
                           field("so_chung_tu_da_lap", &H::so_chung_tu_da_lap), field("ky_hien_tai", &H::ky_hien_tai),
                           field("han_nop_to_khai", &H::han_nop_to_khai), field("so_ngay_con_lai", &H::so_ngay_con_lai),
                           field("muc_do_canh_bao", &H::muc_do_canh_bao), field("trang_thai_nop", &H::trang_thai_nop));
  }
};

// The answer of the MISA SME workbook export.
struct MisaExportResult {
  // The path of the written workbook, not just the name that misa_file_name builds.
  std::string file;
  std::string message;
  int64_t total_rows = 0;
  static constexpr const char* kRecordName = "MisaExportResult";
  static auto fields() {
    return std::make_tuple(field("file", &MisaExportResult::file), field("message", &MisaExportResult::message),
                           field("total_rows", &MisaExportResult::total_rows));
  }
};

// An invoice a batch could not use: its goods lines could not be read.
struct UnreadableInvoice {
  // The row id serves programs; the series and number beside it let a person find the invoice on
  // paper.
  int64_t hoa_don_id = 0;
  std::string ky_hieu_hd;
  std::string so_hd;
  std::string loi;  // why, in Vietnamese
  static constexpr const char* kRecordName = "UnreadableInvoice";
  static auto fields() {
    using H = UnreadableInvoice;
    return std::make_tuple(field("hoa_don_id", &H::hoa_don_id), field("ky_hieu_hd", &H::ky_hieu_hd),
                           field("so_hd", &H::so_hd), field("loi", &H::loi));
  }
};

// One company's part of a batch over several companies. `trang_thai` is "THANH_CONG", or "CO_LOI" when some of
// the company's invoices could not be read; those are named in `hoa_don_khong_doc_duoc` (empty otherwise).
struct KetQuaBatchMst {
  std::string mst;
  std::string ten_cty;
  int64_t so_chung_tu_tao = 0;
  double tong_tien_hach_toan = 0;
  int64_t so_phieu_kho_tao = 0;
  // Starts as success, so code that meets an unreadable invoice must set "CO_LOI" and add the
  // invoice to hoa_don_khong_doc_duoc in the same step, or the status and the list disagree.
  std::string trang_thai = "THANH_CONG";
  std::string thong_bao{};
  std::vector<UnreadableInvoice> hoa_don_khong_doc_duoc{};
  static constexpr const char* kRecordName = "KetQuaBatchMst";
  static auto fields() {
    using K = KetQuaBatchMst;
    return std::make_tuple(
        field("mst", &K::mst, records::tax_code()), field("ten_cty", &K::ten_cty),
        field("so_chung_tu_tao", &K::so_chung_tu_tao), field("tong_tien_hach_toan", &K::tong_tien_hach_toan),
        field("so_phieu_kho_tao", &K::so_phieu_kho_tao), field("trang_thai", &K::trang_thai),
        field("thong_bao", &K::thong_bao), field("hoa_don_khong_doc_duoc", &K::hoa_don_khong_doc_duoc));
  }
};

// The result of a batch over several companies.
struct KetQuaBatch {
  // The totals are stored beside chi_tiet_tung_mst and not computed from it: each company's row
  // that is added has to be added into them too.
  int64_t tong_mst_xu_ly = 0;
  int64_t tong_chung_tu_sinh = 0;
  int64_t tong_phieu_kho_sinh = 0;
  double tong_tien_toan_bo = 0;
  std::vector<KetQuaBatchMst> chi_tiet_tung_mst;
  std::string thoi_gian_hoan_tat;
  static constexpr const char* kRecordName = "KetQuaBatch";
  static auto fields() {
    using K = KetQuaBatch;
    return std::make_tuple(
        field("tong_mst_xu_ly", &K::tong_mst_xu_ly), field("tong_chung_tu_sinh", &K::tong_chung_tu_sinh),
        field("tong_phieu_kho_sinh", &K::tong_phieu_kho_sinh), field("tong_tien_toan_bo", &K::tong_tien_toan_bo),
        field("chi_tiet_tung_mst", &K::chi_tiet_tung_mst), field("thoi_gian_hoan_tat", &K::thoi_gian_hoan_tat));
  }
};

}  // namespace sokara::oversight
