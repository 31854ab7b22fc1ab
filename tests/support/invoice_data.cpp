/*
 * Makes up companies, partners and invoices from a seed and writes them to the invoice tables.
 * InvoiceFaker draws a Party or an InvoiceRow from one running state, and Inserter writes a row
 * and, where there is one, its detail. generate_invoices ties them together: for each company it
 * draws the partners, plans and sorts the dates, then numbers, fills and inserts the invoices
 * batch by batch. BulkLoad can wrap the whole run in one transaction with indexes and triggers
 * taken away, and must be finished for anything to be kept. The order of draws matters, since each
 * one shifts those after it.
 */
#include "support/invoice_data.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <string_view>
#include <utility>

#include "core/json.h"
#include "db/rows.h"

namespace sokara::testing {

namespace {

// ---- Calendar ---------------------------------------------------------------------------------------------------

// Days since 1970-01-01 of a civil date, and back (proleptic Gregorian).
int64_t days_from_civil(int64_t y, unsigned m, unsigned d) {
  // The year is counted from March, so January and February belong to the year before and a leap
  // day comes last: 2024-01-15 is worked out in year 2023.
  y -= m <= 2;
  // Works in blocks of 400 years, after which the calendar repeats. Taking off 399 makes the
  // division round down for negative years, where C++ would round toward zero.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  // Day within the March-based year, from 0: for 15 January the month index is 10, the months
  // before it hold 306 days, and the result is 306 + 14 = 320.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // A block has 146,097 days, and 719,468 days lie between 0000-03-01 and 1970-01-01, so
  // 1970-01-01 itself comes out as 0.
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

struct Civil {
  int64_t y;
  unsigned m, d;
};

// Undoes days_from_civil step by step: block, year in the block, day in the year, then month and
// day.
Civil civil_from_days(int64_t z) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  // Takes out the leap days gathered so far, so that a plain division by 365 gives the year within
  // the block, 0 to 399.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Month counted from March as 0: day 320 gives 10, which is January, and the next line gives day
  // 320 - 306 + 1 = 15.
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  // January and February get back the year that the March-based count took from them.
  return {static_cast<int64_t>(yoe) + era * 400 + (m <= 2), m, d};
}

// Reads fixed positions, so the text must begin as YYYY-MM-DD; what follows the tenth character is
// ignored. std::stoll and std::stoul throw where there are no digits.
int64_t parse_day(const std::string& date) {
  return days_from_civil(std::stoll(date.substr(0, 4)), static_cast<unsigned>(std::stoul(date.substr(5, 2))),
                         static_cast<unsigned>(std::stoul(date.substr(8, 2))));
}

std::string date_text(int64_t day) {
  const Civil c = civil_from_days(day);
  return fmt::format("{:04}-{:02}-{:02}", c.y, c.m, c.d);
}

// ---- Vocabulary -------------------------------------------------------------------------------------------------

struct Province {
  std::string_view code;  // first two digits of the tax codes registered there
  std::string_view name;
  std::array<std::string_view, 3> districts;
};

// The code and the districts of one entry are used together, so a partner's tax code and address
// agree on the province.
constexpr std::array<Province, 10> kProvinces = {{
    {"01", "Hà Nội", {"Quận Cầu Giấy", "Quận Hoàn Kiếm", "Quận Đống Đa"}},
    {"03", "TP. Hồ Chí Minh", {"Quận 1", "Quận Bình Thạnh", "Thành phố Thủ Đức"}},
    {"02", "Hải Phòng", {"Quận Ngô Quyền", "Quận Lê Chân", "Quận Hồng Bàng"}},
    {"04", "Đà Nẵng", {"Quận Hải Châu", "Quận Sơn Trà", "Quận Thanh Khê"}},
    {"18", "Cần Thơ", {"Quận Ninh Kiều", "Quận Cái Răng", "Quận Bình Thủy"}},
    {"37", "Bình Dương", {"Thành phố Thủ Dầu Một", "Thành phố Dĩ An", "Thành phố Thuận An"}},
    {"36", "Đồng Nai", {"Thành phố Biên Hòa", "Huyện Long Thành", "Huyện Nhơn Trạch"}},
    {"57", "Quảng Ninh", {"Thành phố Hạ Long", "Thành phố Cẩm Phả", "Thành phố Uông Bí"}},
    {"42", "Khánh Hòa", {"Thành phố Nha Trang", "Thành phố Cam Ranh", "Huyện Diên Khánh"}},
    {"29", "Nghệ An", {"Thành phố Vinh", "Thị xã Cửa Lò", "Huyện Nghi Lộc"}},
}};

constexpr std::array<std::string_view, 12> kStreets = {
    "Láng Hạ",        "Nguyễn Trãi",   "Lê Lợi",          "Trần Hưng Đạo", "Hai Bà Trưng", "Điện Biên Phủ",
    "Lý Thường Kiệt", "Phạm Văn Đồng", "Nguyễn Văn Linh", "Võ Văn Kiệt",   "Hùng Vương",   "Quang Trung"};

// Two forms are listed twice on purpose of weight: with an even pick they each come up in a third
// of the draws, the other two in a sixth.
constexpr std::array<std::string_view, 6> kForms = {"Công ty TNHH", "Công ty Cổ phần",      "Công ty TNHH MTV",
                                                    "Công ty TNHH", "Doanh nghiệp tư nhân", "Công ty Cổ phần"};

constexpr std::array<std::string_view, 20> kTrades = {"Thương mại",
                                                      "Dịch vụ",
                                                      "Thương mại và Dịch vụ",
                                                      "Xây dựng",
                                                      "Vận tải",
                                                      "Công nghệ",
                                                      "Thực phẩm",
                                                      "Dược phẩm",
                                                      "Xuất nhập khẩu",
                                                      "Đầu tư",
                                                      "Sản xuất",
                                                      "Điện máy",
                                                      "Vật liệu xây dựng",
                                                      "In ấn",
                                                      "Du lịch",
                                                      "Nông sản",
                                                      "Thiết bị y tế",
                                                      "Phần mềm",
                                                      "May mặc",
                                                      "Nội thất"};

// A brand is two syllables, as most are ("Minh Phát", "Hoàng Long"): 40 x 40 of them, so that a partner's name is
// nearly always its own while each syllable recurs across many companies, as in real registers.
constexpr std::array<std::string_view, 40> kBrandFirst = {
    "Minh", "Hoàng", "An",  "Thành",  "Phú",  "Đại", "Tân",   "Hưng", "Sao",  "Bình", "Trường", "Hồng", "Thiên", "Việt",
    "Nam",  "Đông",  "Kim", "Phương", "Ánh",  "Gia", "Quang", "Lộc",  "Vạn",  "Hải",  "Song",   "Ngọc", "Hòa",   "Tiến",
    "Đức",  "Thái",  "Bảo", "Trí",    "Nhật", "Hữu", "Khánh", "Mạnh", "Toàn", "Vĩnh", "Xuân",   "Thăng"};
constexpr std::array<std::string_view, 40> kBrandSecond = {
    "Phát",   "Long", "Khang", "Công",  "Thịnh", "Phong", "Mai",  "Sơn",   "Hà",    "Ân",
    "Tiến",   "Á",    "Dương", "Ngân",  "Bảo",   "Huy",   "Đăng", "Lan",   "Đạt",   "Anh",
    "Hưng",   "Lợi",  "Tín",   "Thành", "Hòa",   "Hải",   "Phú",  "Lộc",   "Quang", "Vượng",
    "Nguyên", "Tâm",  "Trung", "Kiệt",  "Hào",   "Nghĩa", "Uy",   "Cường", "Thuận", "Mỹ"};

// Surname, middle and given name are drawn apart for household businesses, which gives 16 x 8 x 24
// = 3,072 different names.
constexpr std::array<std::string_view, 16> kSurnames = {"Nguyễn", "Trần", "Lê",    "Phạm", "Hoàng", "Huỳnh",
                                                        "Phan",   "Vũ",   "Võ",    "Đặng", "Bùi",   "Đỗ",
                                                        "Hồ",     "Ngô",  "Dương", "Lý"};
constexpr std::array<std::string_view, 8> kMiddles = {"Văn", "Thị", "Hữu", "Đức", "Minh", "Ngọc", "Thanh", "Quốc"};
constexpr std::array<std::string_view, 24> kGivens = {
    "An",   "Bình", "Cường", "Dũng", "Hà",   "Hải", "Hạnh", "Hùng", "Hương", "Khánh", "Lan",  "Linh",
    "Long", "Mai",  "Nam",   "Phúc", "Quân", "Sơn", "Tâm",  "Thảo", "Trang", "Tuấn",  "Việt", "Yến"};

// max_quantity must be at least 1, as quantities run from 1 up to it; with 1 the quantity is
// fixed.
struct Goods {
  std::string_view ten;
  std::string_view dvt;
  double min_price, max_price;  // VND
  int max_quantity;
};

constexpr std::array<Goods, 30> kGoods = {{
    {"Giấy A4 Double A 70gsm", "ram", 65000, 95000, 200},
    {"Mực in HP 12A", "hộp", 250000, 450000, 20},
    {"Dịch vụ vận chuyển hàng hóa", "chuyến", 800000, 12000000, 4},
    {"Xi măng PCB40", "tấn", 1200000, 1600000, 60},
    {"Thép cuộn D8", "kg", 14000, 19000, 5000},
    {"Laptop Dell Latitude 5440", "chiếc", 18000000, 28000000, 10},
    {"Dịch vụ tư vấn thuế", "gói", 3000000, 25000000, 1},
    {"Cước viễn thông tháng", "tháng", 300000, 2500000, 3},
    {"Nước uống đóng chai 500ml", "thùng", 85000, 130000, 100},
    {"Bàn làm việc gỗ công nghiệp", "cái", 1500000, 4500000, 20},
    {"Xăng RON 95-III", "lít", 21000, 25500, 500},
    {"Phần mềm kế toán bản quyền 1 năm", "bộ", 4000000, 12000000, 3},
    {"Gạo ST25", "kg", 28000, 38000, 2000},
    {"Cà phê rang xay", "kg", 180000, 450000, 100},
    {"Dầu nhớt Castrol 4L", "can", 420000, 650000, 40},
    {"Ghế xoay văn phòng", "cái", 900000, 3200000, 30},
    {"Máy in Canon LBP2900", "chiếc", 3200000, 4200000, 5},
    {"Dịch vụ bảo trì điều hòa", "lần", 300000, 1500000, 12},
    {"Vải cotton 100%", "mét", 45000, 120000, 3000},
    {"Thùng carton 5 lớp", "cái", 6000, 18000, 5000},
    {"Sơn nước nội thất Dulux 18L", "thùng", 1800000, 2600000, 50},
    {"Gạch ốp lát 60x60", "m2", 180000, 420000, 800},
    {"Dịch vụ quảng cáo trực tuyến", "tháng", 5000000, 60000000, 2},
    {"Bánh kẹo hộp quà Tết", "hộp", 150000, 650000, 300},
    {"Thuê văn phòng", "tháng", 15000000, 120000000, 1},
    {"Dịch vụ kế toán trọn gói", "tháng", 1500000, 6000000, 1},
    {"Điện thoại iPhone 15 128GB", "chiếc", 19000000, 23000000, 5},
    {"Ống nhựa PVC D90", "mét", 45000, 90000, 600},
    {"Phân bón NPK 16-16-8", "bao", 550000, 750000, 200},
    {"Vé máy bay nội địa", "vé", 900000, 3500000, 10},
}};

// `text` is stored as the rate, `value` multiplies the amount, and `share` is the chance of being
// picked.
struct Rate {
  std::string_view text;
  double value;
  double share;
};

// "0%" and "KCT" both give a tax of 0 and differ in their text, which invoice() also looks at to
// choose the form. The shares must add up to 1.
constexpr std::array<Rate, 5> kRates = {
    {{"10%", 0.10, 0.60}, {"8%", 0.08, 0.25}, {"5%", 0.05, 0.08}, {"0%", 0.0, 0.03}, {"KCT", 0.0, 0.04}}};

struct StatusText {
  std::string_view text;
  double share;
};

// invoice() compares the drawn text with two of these strings to decide whether an earlier invoice
// is named, so a change of wording here must be made there too.
constexpr std::array<StatusText, 7> kStatuses = {{{"Hóa đơn mới", 0.60},
                                                  {"Hợp lệ", 0.25},
                                                  {"Hóa đơn thay thế", 0.03},
                                                  {"Hóa đơn điều chỉnh", 0.03},
                                                  {"Hóa đơn đã bị thay thế", 0.03},
                                                  {"Hóa đơn đã bị hủy", 0.02},
                                                  {"Bị hủy", 0.04}}};

// Every entry has the same chance, so a table gives an entry more weight by repeating it. The
// result refers into the table itself.
template <class T, std::size_t N>
const T& pick(InvoiceFaker& f, const std::array<T, N>& items) {
  return items[f.below(N)];
}

// An entry of a table whose `share`s add up to 1.
template <class T, std::size_t N>
const T& pick_weighted(InvoiceFaker& f, const std::array<T, N>& items) {
  // Walks the table taking off each share that was passed: for the rates, 0.70 is not below 0.60,
  // and the 0.10 left is below 0.25, so "8%" is picked.
  double u = f.unit();
  for (const T& item : items) {
    if (u < item.share) return item;
    u -= item.share;
  }
  // Reached when rounding in the subtractions leaves a little of `u` over after the last share.
  return items.back();
}

// The check digit of a 10-digit tax code from its first nine digits; none when the nine admit no valid code.
std::optional<int> check_digit(const std::string& nine) {
  static constexpr int kWeights[] = {31, 29, 23, 19, 17, 13, 7, 5, 3};
  int sum = 0;
  for (int i = 0; i < 9; ++i) sum += (nine[static_cast<std::size_t>(i)] - '0') * kWeights[i];
  // For 010100000 the sum is 29 + 19 = 48, the remainder by 11 is 4 and the digit 6. A remainder
  // of 0 would give 10, which does not fit in one digit.
  const int digit = 10 - sum % 11;
  if (digit == 10) return std::nullopt;
  return digit;
}

std::string hex(InvoiceFaker& f, int digits) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (int i = 0; i < digits; ++i) out += kHex[f.below(16)];
  return out;
}

// With a step of 100, 1,234,567 becomes 1,234,600.
double round_to(double value, double step) { return std::round(value / step) * step; }

// Invoices per batch: how many share a transaction outside a bulk load, and how often progress is
// reported.
constexpr int64_t kBatch = 5000;

}  // namespace

// ---- Insertion --------------------------------------------------------------------------------------------------

namespace {

// The placeholders stand in the order in which bind_invoice passes the fields, so the two must
// change together. Naming created_at in the column list switches off its default, hence the
// COALESCE, which gives a row without a time the current one.
constexpr std::string_view kInsertInvoice =
    "INSERT INTO hoa_don (id, loai_hd, chieu, ky_hieu_mau, ky_hieu_hd, so_hd, ngay_hd, ma_cqt, mst_nguoi_ban, "
    "ten_nguoi_ban, dia_chi_nguoi_ban, mst_nguoi_mua, ten_nguoi_mua, dia_chi_nguoi_mua, tien_truoc_thue, thue_suat, "
    "tien_thue, tong_tien, dong_tien, ty_gia, hinh_thuc_tt, trang_thai, ket_qua_kiem_tra, ma_hd_goc, raw_json, "
    "file_pdf, file_xml, mst_cty, created_at, detail_json) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
    "?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, COALESCE(?, CURRENT_TIMESTAMP), ?)";

constexpr std::string_view kInsertDetail =
    "INSERT INTO hoa_don_detail (hoa_don_id, detail_json, raw_json, detail_fetched_at) VALUES (?, ?, ?, ?)";

// The last value, for this table's detail_json column, is legacy_detail_json; the row's own
// detail_json goes to hoa_don_detail instead.
Status bind_invoice(db::Statement& stmt, const InvoiceRow& r) {
  return stmt.bind_all(r.id, r.loai_hd, r.chieu, r.ky_hieu_mau, r.ky_hieu_hd, r.so_hd, r.ngay_hd, r.ma_cqt,
                       r.mst_nguoi_ban, r.ten_nguoi_ban, r.dia_chi_nguoi_ban, r.mst_nguoi_mua, r.ten_nguoi_mua,
                       r.dia_chi_nguoi_mua, r.tien_truoc_thue, r.thue_suat, r.tien_thue, r.tong_tien, r.dong_tien,
                       r.ty_gia, r.hinh_thuc_tt, r.trang_thai, r.ket_qua_kiem_tra, r.ma_hd_goc, r.raw_json, r.file_pdf,
                       r.file_xml, r.mst_cty, r.created_at, r.legacy_detail_json);
}

// The two prepared inserts, reused for a whole batch.
struct Inserter {
  // Held by reference, so the connection must outlive the Inserter.
  db::Connection& conn;
  db::Statement invoice;
  db::Statement detail;

  static Result<Inserter> prepare(db::Connection& conn) {
    auto invoice = conn.prepare(kInsertInvoice);
    if (!invoice) return invoice.err();
    auto detail = conn.prepare(kInsertDetail);
    if (!detail) return detail.err();
    return Inserter{conn, std::move(*invoice), std::move(*detail)};
  }

  Result<int64_t> insert(const InvoiceRow& row) {
    // SQLite takes no new bindings on a statement that has been stepped and not reset, and this
    // one is used again for row after row.
    invoice.reset();
    if (auto st = bind_invoice(invoice, row); !st) return st.err();
    if (auto st = invoice.run(); !st) return st.err();
    // Read before the detail insert, which would replace the connection's last row id with its
    // own.
    const int64_t id = conn.last_insert_rowid();
    // A row without detail gets no hoa_don_detail row at all. Where there is one, the invoice's
    // created_at also serves as the time its detail was fetched.
    if (row.detail_json) {
      detail.reset();
      if (auto st = detail.bind_all(id, *row.detail_json, row.raw_json, row.created_at); !st) return st.err();
      if (auto st = detail.run(); !st) return st.err();
    }
    return id;
  }
};

}  // namespace

// ---- Bulk loading -----------------------------------------------------------------------------------------------

namespace {

// An index or trigger on the invoice table as the schema wrote it.
struct SchemaObject {
  std::string type;
  std::string name;
  std::string sql;
  // Pairs each result column with the member that query_all fills from it; the names must match
  // the columns of the SELECT.
  static auto fields() {
    return std::make_tuple(records::field("type", &SchemaObject::type), records::field("name", &SchemaObject::name),
                           records::field("sql", &SchemaObject::sql));
  }
};

struct CacheSize {
  int64_t cache_size = 0;
  static auto fields() { return std::make_tuple(records::field("cache_size", &CacheSize::cache_size)); }
};

// A load of many invoices inside one transaction: the invoice table's secondary indexes and triggers are dropped
// first and written again from their own SQL at the end, so that each index is sorted once instead of taking a row
// at a time, and the full-text index is rebuilt in one pass. The unique key's index stays (inserts need it). The
// schema afterwards is the one the migrations made; a load that fails is rolled back whole.
class BulkLoad {
 public:
  static Result<BulkLoad> begin(db::Connection& conn) {
    auto tx = db::Transaction::begin(conn, db::Transaction::Mode::immediate);
    if (!tx) return tx.err();
    // The list is read in full before the first drop, since dropping changes the table being read.
    // Indexes without SQL are the ones SQLite makes for unique and primary keys; they cannot be
    // dropped, nor could they be written again from here.
    auto objects = db::query_all<SchemaObject>(
        conn,
        "SELECT type, name, sql FROM sqlite_master WHERE tbl_name = 'hoa_don' AND type IN ('index', 'trigger') "
        "AND sql IS NOT NULL ORDER BY type, name");
    if (!objects) return objects.err();
    for (const SchemaObject& o : *objects) {
      const std::string drop = fmt::format("DROP {} \"{}\"", o.type == "index" ? "INDEX" : "TRIGGER", o.name);
      if (auto st = conn.exec_script(drop); !st) return st.err();
    }
    // A large page cache keeps the unique key's index, which takes rows in no particular order, in memory.
    auto cache = db::query_exactly_one<CacheSize>(conn, "PRAGMA cache_size");
    if (!cache) return cache.err();
    // A negative size is in KiB, so this allows up to 1 GiB.
    if (auto st = conn.exec_script("PRAGMA cache_size = -1048576"); !st) return st.err();
    return BulkLoad(conn, std::move(*tx), std::move(*objects), cache->cache_size);
  }

  // Clearing the source's connection leaves its destructor nothing to do; otherwise the cache size
  // would go back as soon as begin()'s result was moved to its final place.
  BulkLoad(BulkLoad&& other) noexcept
      : conn_(std::exchange(other.conn_, nullptr)),
        tx_(std::move(other.tx_)),
        objects_(std::move(other.objects_)),
        cache_size_(other.cache_size_) {}
  // Runs after a failed load as well as a finished one. A destructor has no way to return an
  // error, so the status is dropped.
  ~BulkLoad() {
    if (conn_) (void)conn_->exec_script(fmt::format("PRAGMA cache_size = {}", cache_size_));
  }

  // Must be called once, after the last insert. The objects were read in order of type, so indexes
  // come back before triggers, and the commit comes last, so an error in any step leaves the load
  // uncommitted.
  Status finish() {
    for (const SchemaObject& o : objects_) {
      if (auto st = conn_->exec_script(o.sql); !st) return st;
    }
    // The rows went in while the triggers were gone, so the full-text index is built afresh from
    // the table.
    if (auto st = conn_->exec_script("INSERT INTO hoa_don_fts(hoa_don_fts) VALUES('rebuild')"); !st) return st;
    return tx_.commit();
  }

 private:
  BulkLoad(db::Connection& conn, db::Transaction tx, std::vector<SchemaObject> objects, int64_t cache_size)
      : conn_(&conn), tx_(std::move(tx)), objects_(std::move(objects)), cache_size_(cache_size) {}
  db::Connection* conn_;
  db::Transaction tx_;
  std::vector<SchemaObject> objects_;
  int64_t cache_size_;
};

}  // namespace

// Prepares both statements for a single row and opens no transaction of its own; insert_invoices
// shares one pair of statements and one transaction among many rows.
Result<int64_t> insert_invoice(db::Connection& conn, const InvoiceRow& row) {
  auto inserter = Inserter::prepare(conn);
  if (!inserter) return inserter.err();
  return inserter->insert(row);
}

// Either every row is committed or the call returns an error before the commit. The ids come back
// in the order of `rows`.
Result<std::vector<int64_t>> insert_invoices(db::Connection& conn, const std::vector<InvoiceRow>& rows) {
  auto tx = db::Transaction::begin(conn, db::Transaction::Mode::immediate);
  if (!tx) return tx.err();
  auto inserter = Inserter::prepare(conn);
  if (!inserter) return inserter.err();
  std::vector<int64_t> ids;
  ids.reserve(rows.size());
  for (const InvoiceRow& row : rows) {
    auto id = inserter->insert(row);
    if (!id) return id.err();
    ids.push_back(*id);
  }
  if (auto st = tx->commit(); !st) return st.err();
  return ids;
}

// ---- Faker ------------------------------------------------------------------------------------------------------

InvoiceFaker::InvoiceFaker(uint64_t seed) : state_(seed) {}

// SplitMix64: the same sequence on every platform, unlike the standard distributions.
uint64_t InvoiceFaker::next() {
  // The state moves by a fixed odd step, and the mixing below shapes the returned number without
  // feeding back into the state.
  uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// For n = 0 the answer is 0 and nothing is drawn, so the sequence does not move on.
uint64_t InvoiceFaker::below(uint64_t n) { return n == 0 ? 0 : next() % n; }

// Keeps the top 53 bits, as many as a double holds exactly, and scales them to 0 up to but not
// including 1. pick_weighted relies on 1 not coming up.
double InvoiceFaker::unit() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }

Party InvoiceFaker::party() {
  const Province& province = pick(*this, kProvinces);
  std::string mst;
  // About one set of nine digits in eleven has no check digit; such a set is thrown away and the
  // seven digits after the province code are drawn again.
  for (;;) {
    std::string nine = std::string(province.code) + fmt::format("{:07}", below(10'000'000));
    if (auto digit = check_digit(nine)) {
      mst = nine + std::to_string(*digit);
      break;
    }
  }
  // One party in ten is a branch with a suffix from -001 to -003. The code is then 14 characters
  // long, which is how the name below learns to add the branch.
  if (below(10) == 0) mst += fmt::format("-{:03}", 1 + below(3));

  Party p;
  p.mst = mst;
  if (below(12) == 0) {
    p.ten = fmt::format("Hộ kinh doanh {} {} {}", pick(*this, kSurnames), pick(*this, kMiddles), pick(*this, kGivens));
  } else {
    p.ten = fmt::format("{} {} {} {}", pick(*this, kForms), pick(*this, kTrades), pick(*this, kBrandFirst),
                        pick(*this, kBrandSecond));
  }
  if (mst.size() > 10) p.ten += fmt::format(" - Chi nhánh {}", province.name);
  p.dia_chi = fmt::format("Số {} {}, {}, {}", 1 + below(320), pick(*this, kStreets),
                          province.districts[below(province.districts.size())], province.name);
  return p;
}

// `owner` is the company the row belongs to, whichever side it is on: "ban_ra" makes it the
// seller, any other `chieu` the buyer. Columns and JSON are filled from the same values, so they
// agree with each other.
InvoiceRow InvoiceFaker::invoice(const Party& owner, const Party& partner, const std::string& chieu,
                                 const std::optional<std::string>& ngay_hd, const std::string& ky_hieu_hd,
                                 int64_t so_hd, bool with_detail) {
  const bool sale = chieu == "ban_ra";
  const Party& seller = sale ? owner : partner;
  const Party& buyer = sale ? partner : owner;
  const Rate& rate = pick_weighted(*this, kRates);

  InvoiceRow r;
  r.chieu = chieu;
  // Form "2" comes up for half of the "KCT" invoices and for no other rate; loai_hd on the next
  // line follows from it.
  r.ky_hieu_mau = rate.text == "KCT" && below(2) == 0 ? "2" : "1";
  r.loai_hd = r.ky_hieu_mau == "1" ? "Hóa đơn giá trị gia tăng" : "Hóa đơn bán hàng";
  r.ky_hieu_hd = ky_hieu_hd;
  r.so_hd = std::to_string(so_hd);
  r.ngay_hd = ngay_hd;
  // The first letter of the series decides this: generate_invoices begins a series with C or K,
  // and C brings a code of "00" and 32 hex digits.
  const bool with_code = !ky_hieu_hd.empty() && ky_hieu_hd[0] == 'C';
  if (with_code) r.ma_cqt = "00" + hex(*this, 32);
  r.mst_nguoi_ban = seller.mst;
  r.ten_nguoi_ban = seller.ten;
  r.dia_chi_nguoi_ban = seller.dia_chi;
  r.mst_nguoi_mua = buyer.mst;
  r.ten_nguoi_mua = buyer.ten;
  r.dia_chi_nguoi_mua = buyer.dia_chi;
  r.mst_cty = owner.mst;

  // Goods lines; the invoice's amounts are their sums.
  const std::size_t line_count =
      goods_lines_ > 0 ? static_cast<std::size_t>(goods_lines_) : 1 + below(below(4) == 0 ? 6 : 2);
  // The same goods lines are collected in two shapes, for the two detail fields at the end.
  Json portal_lines = Json::array();
  Json legacy_lines = Json::array();
  double before_tax = 0;
  double tax = 0;
  // Without a fixed count from set_goods_lines, one invoice in four has 1 to 6 lines and the rest
  // have 1 or 2.
  for (std::size_t i = 0; i < line_count; ++i) {
    const Goods& g = pick(*this, kGoods);
    const double quantity = static_cast<double>(1 + below(static_cast<uint64_t>(g.max_quantity)));
    // Steps of 100 đồng and whole quantities make every line amount a multiple of 100.
    const double price = round_to(g.min_price + unit() * (g.max_price - g.min_price), 100);
    const double amount = quantity * price;
    // At 5, 8 or 10 percent the tax on a multiple of 100 is already whole; rounding removes the
    // small error left by a rate such as 0.08, which binary cannot hold exactly. The invoice's tax
    // is then exactly the sum of its lines.
    const double line_tax = std::round(amount * rate.value);
    before_tax += amount;
    tax += line_tax;
    portal_lines.push_back({{"stt", i + 1},
                            {"ten", g.ten},
                            {"dvtinh", g.dvt},
                            {"sluong", quantity},
                            {"dgia", price},
                            {"thtien", amount},
                            {"ltsuat", rate.text},
                            {"tsuat", rate.value},
                            {"tthue", line_tax}});
    // Differs from the portal shape in more than size: the line number is text, the name is under
    // "thhdvu", and there is no rate or tax.
    legacy_lines.push_back({{"stt", std::to_string(i + 1)},
                            {"thhdvu", g.ten},
                            {"dvtinh", g.dvt},
                            {"sluong", quantity},
                            {"dgia", price},
                            {"thtien", amount}});
  }
  r.tien_truoc_thue = before_tax;
  r.thue_suat = std::string(rate.text);
  r.tien_thue = tax;
  r.tong_tien = before_tax + tax;
  // One invoice in fifty is marked USD with a rate of 24,000 to 25,500 in steps of 10. The amounts
  // stay as they were summed; they are not converted.
  if (below(50) == 0) {
    r.dong_tien = "USD";
    r.ty_gia = round_to(24000 + unit() * 1500, 10);
  }
  // Of 20 equal chances, 10 give "TM/CK", 6 a transfer and 3 cash. The last one leaves the field
  // empty, which the raw invoice shows as an empty string.
  const uint64_t payment = below(20);
  if (payment < 10) {
    r.hinh_thuc_tt = "TM/CK";
  } else if (payment < 16) {
    r.hinh_thuc_tt = "Chuyển khoản";
  } else if (payment < 19) {
    r.hinh_thuc_tt = "Tiền mặt";
  }
  r.trang_thai = std::string(pick_weighted(*this, kStatuses).text);
  if (r.trang_thai == "Hóa đơn thay thế" || r.trang_thai == "Hóa đơn điều chỉnh") {
    // Names a number 1 to 50 below this one in the same series, but not under 1: for invoice 10 a
    // draw of 20 gives 1. The number is computed, not looked up in the table.
    r.ma_hd_goc = fmt::format("{}-{}", ky_hieu_hd, std::max<int64_t>(1, so_hd - 1 - static_cast<int64_t>(below(50))));
  }
  r.ket_qua_kiem_tra = with_code ? "Đã cấp mã hóa đơn" : "Tổng cục Thuế đã nhận không mã";
  // One row in forty has no check result, whatever the series.
  if (below(40) == 0) r.ket_qua_kiem_tra.reset();
  // This sets just the path text; no file is written.
  if (below(25) == 0) r.file_xml = fmt::format("/home/ketoan/HoaDon/{}/{}_{}.xml", owner.mst, ky_hieu_hd, so_hd);

  // The portal's raw invoice and the time it was created and downloaded.
  const std::string day = ngay_hd.value_or("2024-01-15");
  const std::string ntao = fmt::format("{}T{:02}:{:02}:{:02}", day, 7 + below(12), below(60), below(60));
  // Lies 1 to 3 days after the invoice date. Adding to the day number carries over month and year
  // ends, so 2024-01-31 plus 1 becomes 2024-02-01.
  r.created_at = fmt::format("{} {:02}:{:02}:{:02}", date_text(parse_day(day) + 1 + static_cast<int64_t>(below(3))),
                             below(24), below(60), below(60));
  Json raw = {{"nbmst", seller.mst},
              {"nbten", seller.ten},
              {"nbdchi", seller.dia_chi},
              {"nmmst", buyer.mst},
              {"nmten", buyer.ten},
              {"nmdchi", buyer.dia_chi},
              {"khmshdon", std::stoi(r.ky_hieu_mau)},
              {"khhdon", ky_hieu_hd},
              {"shdon", so_hd},
              {"tdlap", day + "T00:00:00"},
              {"ntao", ntao},
              {"mhdon", hex(*this, 8) + "-" + hex(*this, 4) + "-" + hex(*this, 4) + "-" + hex(*this, 12)},
              {"dvtte", r.dong_tien},
              {"tgia", r.ty_gia.value_or(1)},
              {"thtttoan", r.hinh_thuc_tt.value_or("")},
              {"tgtcthue", before_tax},
              {"tgtthue", tax},
              {"tgtttbso", before_tax + tax},
              {"tthai", 1},
              {"ttxly", with_code ? 5 : 6}};
  if (r.ma_cqt) raw["mccqt"] = *r.ma_cqt;
  // Written before the goods lines are added, so raw_json holds the invoice's head alone; the
  // detail below is a copy of it with the lines under "hdhhdvu".
  r.raw_json = write_json(raw);
  // The lines were drawn in either case, so `with_detail` changes what is stored but not the draws
  // that follow.
  if (with_detail) {
    Json detail = raw;
    detail["hdhhdvu"] = std::move(portal_lines);
    r.detail_json = write_json(detail);
    r.legacy_detail_json = write_json(legacy_lines);
  }
  return r;
}

// ---- The whole data set -----------------------------------------------------------------------------------------

Result<std::vector<Party>> generate_invoices(db::Connection& conn, const InvoiceDataOptions& options) {
  InvoiceFaker f(options.seed);
  f.set_goods_lines(options.goods_lines);
  const int64_t first_day = parse_day(options.from);
  // Both end dates count: 2024-01-01 to 2024-01-31 is 31 days. If `to` lies before `from`,
  // everything falls on the first day.
  const int64_t days = std::max<int64_t>(1, parse_day(options.to) - first_day + 1);
  std::vector<Party> companies;
  int64_t written = 0;
  // Lives outside the company loop, so one load spans all companies, and any early return below
  // destroys it and puts the cache size back.
  std::optional<BulkLoad> bulk;
  if (options.bulk) {
    auto load = BulkLoad::begin(conn);
    if (!load) return load.err();
    bulk.emplace(std::move(*load));
  }

  for (int c = 0; c < options.companies; ++c) {
    Party owner = f.party();
    companies.push_back(owner);
    std::vector<Party> partners;
    // At least one partner is made whatever the option says, because the plan below draws an index
    // into this list.
    for (int i = 0; i < std::max(1, options.partners); ++i) partners.push_back(f.party());

    // The password is drawn only when a key is given, so setting company_key also changes the data
    // that follows for the same seed.
    if (options.company_key) {
      auto cipher = encrypt_string(fmt::format("MatKhau@{}", f.below(1'000'000)), *options.company_key);
      if (!cipher) return cipher.err();
      if (auto st = conn.execute("INSERT INTO cau_hinh_cong_ty (ten_cty, mst, mat_khau_ma_hoa) VALUES (?, ?, ?)",
                                 owner.ten, owner.mst, *cipher);
          !st) {
        return st.err();
      }
    }

    // Dates first, in order, so ids and numbers grow with the date as after a first full download.
    struct Planned {
      int64_t day;  // -1: undated
      bool sale;
      std::size_t partner;
    };
    std::vector<Planned> plan;
    plan.reserve(static_cast<std::size_t>(options.invoices_per_company));
    for (int64_t i = 0; i < options.invoices_per_company; ++i) {
      const bool undated = f.unit() < options.undated_share;
      plan.push_back({undated ? -1 : first_day + static_cast<int64_t>(f.below(static_cast<uint64_t>(days))),
                      f.below(2) == 0, f.below(partners.size())});
    }
    // Undated invoices go last: their -1 is compared as the largest number instead of sorting
    // before the dates. The stable sort keeps invoices of the same day in the order they were
    // drawn.
    std::stable_sort(plan.begin(), plan.end(), [](const Planned& a, const Planned& b) {
      return (a.day < 0 ? INT64_MAX : a.day) < (b.day < 0 ? INT64_MAX : b.day);
    });

    // Series: the owner's own for sales, each supplier's for purchases ("C" with the authority's code, or "K"),
    // year by year; numbers count up within a series.
    const std::string own_letters =
        fmt::format("{}{}", static_cast<char>('A' + c % 26), static_cast<char>('A' + c / 26 % 26));
    // Keyed by series owner and year, and kept outside the batch loop so that numbering runs on
    // from one batch to the next.
    std::map<std::pair<std::size_t, int64_t>, int64_t> counters;
    // A plan of 12,000 invoices is written in batches of 5,000, 5,000 and 2,000.
    for (std::size_t start = 0; start < plan.size(); start += static_cast<std::size_t>(kBatch)) {
      std::optional<db::Transaction> tx;
      // A bulk load already holds a transaction over the whole run, so a batch opens its own only
      // without one.
      if (!bulk) {
        auto begun = db::Transaction::begin(conn, db::Transaction::Mode::immediate);
        if (!begun) return begun.err();
        tx.emplace(std::move(*begun));
      }
      auto inserter = Inserter::prepare(conn);
      if (!inserter) return inserter.err();
      const std::size_t end = std::min(plan.size(), start + static_cast<std::size_t>(kBatch));
      for (std::size_t i = start; i < end; ++i) {
        const Planned& p = plan[i];
        // An undated invoice takes the year of the first day, and as it comes last in the plan it
        // continues that year's numbering.
        const int64_t year = (p.day < 0 ? civil_from_days(first_day) : civil_from_days(p.day)).y;
        // SIZE_MAX stands for the company itself, as no index into `partners` can reach it.
        const std::size_t series_owner = p.sale ? SIZE_MAX : p.partner;
        // Sales have the code throughout; among suppliers every fifth, counting from index 0, has
        // a K series without it.
        const bool with_code = p.sale || p.partner % 5 != 0;
        const std::string letters = p.sale ? own_letters
                                           : fmt::format("{}{}", static_cast<char>('A' + p.partner % 26),
                                                         static_cast<char>('A' + p.partner / 26 % 26));
        // Supplier 3 in 2024 gets C24TDA. Two letters cover 676 suppliers, so from index 676 on a
        // number is added: that supplier has the letters AA again, followed by 1.
        const std::string series = fmt::format("{}{:02}T{}{}", with_code ? 'C' : 'K', year % 100, letters,
                                               p.sale || p.partner < 676 ? "" : std::to_string(p.partner / 676));
        // Raised before use, so each series starts at 1 in each year.
        const int64_t number = ++counters[{series_owner, year}];
        InvoiceRow row = f.invoice(owner, partners[p.partner], p.sale ? "ban_ra" : "mua_vao",
                                   p.day < 0 ? std::nullopt : std::optional<std::string>(date_text(p.day)), series,
                                   number, f.unit() < options.detail_share);
        auto id = inserter->insert(row);
        // Without a bulk load the batches before this one are already committed and stay in the
        // database when an error is returned here.
        if (!id) return id.err();
      }
      if (tx) {
        if (auto st = tx->commit(); !st) return st.err();
      }
      written += static_cast<int64_t>(end - start);
      // Reports the running total over all companies. Outside a bulk load those rows are committed
      // by now; inside one they still wait for finish().
      if (options.progress) options.progress(written);
    }
  }
  // Puts the indexes and triggers back and commits; until this succeeds nothing of a bulk load is
  // kept.
  if (bulk) {
    if (auto st = bulk->finish(); !st) return st.err();
  }
  return companies;
}

}  // namespace sokara::testing
