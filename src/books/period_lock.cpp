#include "books/period_lock.h"

#include <algorithm>

#include "db/rows.h"

namespace sokara::books {

namespace {

struct LockCount {
  int64_t c = 0;
  static auto fields() { return std::make_tuple(records::field("c", &LockCount::c)); }
};

// Whether byte `i` of `text` starts a character (or is the end): it is not a UTF-8 continuation byte.
bool is_char_boundary(std::string_view text, std::size_t i) {
  if (i >= text.size()) return i == text.size();
  return (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
}

// The first `n` bytes, when the text has them and they end on a character boundary; otherwise "".
std::string prefix_key(std::string_view text, std::size_t n) {
  if (text.size() < n || !is_char_boundary(text, n)) return {};
  return std::string(text.substr(0, n));
}

// Two bytes read as an unsigned decimal number: "dd" or "+d".
bool read_month(std::string_view two, unsigned& out) {
  std::size_t start = two[0] == '+' ? 1 : 0;
  if (start == two.size()) return false;
  unsigned value = 0;
  for (std::size_t i = start; i < two.size(); ++i) {
    if (two[i] < '0' || two[i] > '9') return false;
    value = value * 10 + static_cast<unsigned>(two[i] - '0');
  }
  out = value;
  return true;
}

}  // namespace

PeriodKeys tao_ma_ky_tu_ngay(std::string_view ngay) {
  PeriodKeys keys{prefix_key(ngay, 4), prefix_key(ngay, 7), {}};
  unsigned month = 0;
  if (ngay.size() >= 7 && is_char_boundary(ngay, 5) && is_char_boundary(ngay, 7) &&
      read_month(ngay.substr(5, 2), month)) {
    keys.quy = keys.nam + "-Q" + std::to_string((std::max(month, 1u) - 1) / 3 + 1);
  }
  return keys;
}

Result<bool> kiem_tra_ky_khoa_so(db::Connection& conn, std::string_view mst_cty, std::string_view ngay) {
  const PeriodKeys keys = tao_ma_ky_tu_ngay(ngay);
  auto count = db::query_one<LockCount>(
      conn, "SELECT COUNT(*) as c FROM ky_khoa_so WHERE mst_cty = ? AND khoa = 1 AND ky IN (?, ?, ?)", mst_cty,
      keys.nam, keys.thang, keys.quy);
  if (!count) return count.err();
  return *count && (*count)->c > 0;
}

Result<bool> kiem_tra_ky_khoa_so(db::Pool& pool, std::string_view mst_cty, std::string_view ngay) {
  auto conn = pool.acquire();
  if (!conn) return conn.err();
  return kiem_tra_ky_khoa_so(**conn, mst_cty, ngay);
}

}  // namespace sokara::books
