#include "invoices/search.h"

#include <algorithm>
#include <optional>

#include "core/unicode.h"
#include "core/utf8.h"
#include "db/fts_tokens.h"
#include "db/rows.h"
#include "invoices/search_scope.h"
#include "invoices/sql_internal.h"

namespace sokara::invoices {

namespace {

using detail::CountedPage;

constexpr std::size_t kMaxWords = 8;

struct IdAndTotal {
  int64_t id = 0;
  int64_t n = 0;
  static constexpr const char* kRecordName = "IdAndTotal";
  static auto fields() {
    return std::make_tuple(records::field("id", &IdAndTotal::id), records::field("n", &IdAndTotal::n));
  }
};

struct Found {
  int64_t total = 0;
  std::vector<HoaDon> items;
};

// A prefix that begins at most this many words of the index is looked up word by word.
constexpr std::size_t kMaxSpelledOut = 16;

// The index's words that begin with `prefix` (a token as the index holds it), ascending; none when more than
// kMaxSpelledOut do or the word list cannot be read. Each word is found as the first instance of the first word past
// the one before (past `w` is from `w` and the byte 1 on: no word holds a byte below it), so only one instance of
// each word is read, however many invoices hold it.
std::optional<std::vector<std::string>> words_beginning(db::Connection& conn, const std::string& prefix) {
  if (prefix.empty()) return std::nullopt;
  auto stmt = conn.prepare("SELECT term FROM hoa_don_fts_lan WHERE term >= ? LIMIT 1");
  if (!stmt) return std::nullopt;
  std::vector<std::string> words;
  std::string from = prefix;
  while (words.size() <= kMaxSpelledOut) {
    stmt->reset();
    if (!stmt->bind(1, from)) return std::nullopt;
    auto row = stmt->step();
    if (!row) return std::nullopt;
    if (!*row) break;
    if (stmt->column_type(0) != db::ColumnType::text) return std::nullopt;
    std::string word = stmt->column_text(0);
    if (!word.starts_with(prefix) || word < from) break;
    from = word + '\x01';
    words.push_back(std::move(word));
  }
  if (words.size() > kMaxSpelledOut) return std::nullopt;
  return words;
}

// The full-text expression of `words` (as tao_truy_van_fts_hoa_don makes it) that finds the same invoices, with each
// prefix term that begins few words of the index written as those words OR'ed: the index then steps through each
// word's list, skipping ahead, instead of first merging every list the prefix covers (a prefix such as "hà" covers a
// word of the company's own name, on every invoice). A term stays a prefix where it is not one token, where one of its
// words would not read back as itself, where it begins no word or too many, or where a lookup fails.
std::string spelled_out_expression(db::Connection& conn, const std::vector<std::string>& words) {
  std::string out;
  for (const std::string& word : words) {
    std::string term = word + "*";
    auto tokens = db::fts_query_tokens(conn, word);
    if (tokens && tokens->size() == 1) {
      if (auto found = words_beginning(conn, tokens->front()); found && !found->empty()) {
        std::string any;
        bool exact = true;
        for (const std::string& w : *found) {
          auto again = db::fts_query_tokens(conn, w);
          if (!again || again->size() != 1 || again->front() != w || w.find('"') != std::string::npos) {
            exact = false;
            break;
          }
          any += any.empty() ? "(\"" : " OR \"";
          any += w;
          any += '"';
        }
        if (exact) term = any + ")";
      }
    }
    if (!out.empty()) out += " AND ";
    out += term;
  }
  return out;
}

// One match as the order of the page needs it.
struct Match {
  int64_t id = 0;
  bool dated = false;
  std::string ngay_hd;
};

// Whether `a` comes before `b` in the search's order, "ngay_hd DESC, id DESC" as SQLite sorts texts and NULLs:
// dated ones first, the later date (texts compare byte by byte) first, then the larger id.
bool newer(const Match& a, const Match& b) {
  if (a.dated != b.dated) return a.dated;
  if (a.dated) {
    if (const int by_date = a.ngay_hd.compare(b.ngay_hd); by_date != 0) return by_date > 0;
  }
  return a.id > b.id;
}

// The matches' number and the ids of the page [offset, offset + page_size) in the search's order, from one pass over
// the matches that reads only the search index; none when a match's date is neither text nor NULL (the order of
// such values is left to SQLite) or a read fails.
std::optional<CountedPage> count_and_order(db::Connection& conn, const std::string& from_filtered,
                                           const std::vector<db::SqlValue>& values, int64_t page_size, int64_t offset) {
  auto stmt = conn.prepare("SELECT h.id, h.ngay_hd" + from_filtered);
  if (!stmt || !stmt->bind_list(values)) return std::nullopt;
  // The first `keep` matches in order, kept as a heap whose top is the last of them.
  const uint64_t keep = static_cast<uint64_t>(offset) + static_cast<uint64_t>(page_size);
  std::vector<Match> heap;
  CountedPage out;
  Match m;
  for (;;) {
    auto row = stmt->step();
    if (!row) return std::nullopt;
    if (!*row) break;
    ++out.total;
    m.id = stmt->column_int64(0);
    const db::ColumnType type = stmt->column_type(1);
    if (type != db::ColumnType::text && type != db::ColumnType::null) return std::nullopt;
    m.dated = type == db::ColumnType::text;
    if (m.dated) {
      m.ngay_hd.assign(stmt->column_text_view(1));
    } else {
      m.ngay_hd.clear();
    }
    if (heap.size() < keep) {
      heap.push_back(m);
      std::push_heap(heap.begin(), heap.end(), newer);
    } else if (newer(m, heap.front())) {
      std::pop_heap(heap.begin(), heap.end(), newer);
      heap.back() = m;
      std::push_heap(heap.begin(), heap.end(), newer);
    }
  }
  std::sort_heap(heap.begin(), heap.end(), newer);
  for (uint64_t i = static_cast<uint64_t>(offset); i < heap.size(); ++i) out.ids.push_back(heap[i].id);
  return out;
}

// The matches of `expression` in the company's filter: their number and one page of them, newest first; none when
// a read fails. One pass over the matches gives both the count and the page's ids, then the page's rows are read
// by id.
std::optional<Found> full_text_page(db::Connection& conn, const std::vector<std::string>& words,
                                    const std::string& expression, const std::string& mst, const std::string& loai,
                                    const std::string& tu_ngay, const std::string& den_ngay, int64_t page_size,
                                    int64_t offset) {
  auto snapshot = db::Transaction::begin(conn);
  if (!snapshot) return std::nullopt;
  const std::string spelled = spelled_out_expression(conn, words);
  const bool narrow = loai != "ca_hai" || !detail::company_alone(conn, mst).value_or(false);
  const std::string scoped = detail::scoped_expression(spelled, mst, loai, narrow);
  detail::Filter where;
  where.add("hoa_don_fts MATCH ?", scoped);
  detail::add_company_and_direction(where, "h", mst, loai);
  detail::add_window_or_undated(where, "h", tu_ngay, den_ngay);

  Found found;
  std::vector<int64_t> page_ids;
  // Many matches of one company are counted and paged along its own date index; fewer are each checked and ordered
  // from the search index alone, first within the company and direction the full-text index narrows to, then (a
  // schema without the scope column) over every company's matches. Without the search index (a schema not yet
  // migrated), or for dates that are not texts, SQLite orders the whole query.
  const std::string joined = " FROM hoa_don_fts f JOIN hoa_don h INDEXED BY idx_hoa_don_tim_kiem ON h.id = f.rowid";
  auto counted = detail::walk_scoped_matches(conn, scoped, mst, loai, tu_ngay, den_ngay, page_size, offset);
  if (!counted) counted = count_and_order(conn, joined + where.sql, where.values, page_size, offset);
  if (!counted) {
    where.values.front() = spelled;
    counted = count_and_order(conn, joined + where.sql, where.values, page_size, offset);
  }
  if (counted) {
    found.total = counted->total;
    page_ids = std::move(counted->ids);
  } else {
    where.values.front() = expression;
    const std::string from = " FROM hoa_don_fts f JOIN hoa_don h ON h.id = f.rowid" + where.sql;
    std::vector<db::SqlValue> values = where.values;
    values.emplace_back(page_size);
    values.emplace_back(offset);
    auto stmt = conn.prepare("SELECT h.id AS id, COUNT(*) OVER () AS n" + from +
                             " ORDER BY h.ngay_hd DESC, h.id DESC LIMIT ? OFFSET ?");
    if (!stmt || !stmt->bind_list(values)) return std::nullopt;
    auto page = db::read_all<IdAndTotal>(*stmt);
    if (!page) return std::nullopt;
    if (!page->empty()) {
      found.total = page->front().n;
    } else if (offset > 0) {
      // A page past the last match carries no count.
      auto total = detail::count_rows(conn, "SELECT COUNT(*) AS n" + from, where.values);
      if (!total) return std::nullopt;
      found.total = *total;
    }
    for (const IdAndTotal& row : *page) page_ids.push_back(row.id);
  }
  if (page_ids.empty()) return found;

  std::string ids;
  std::vector<db::SqlValue> id_values;
  for (const int64_t id : page_ids) {
    ids += ids.empty() ? "?" : ", ?";
    id_values.emplace_back(id);
  }
  auto rows = detail::invoice_rows(conn,
                                   "SELECT " + detail::invoice_columns("", false) + " FROM hoa_don WHERE id IN (" +
                                       ids + ")" + std::string(detail::kNewestFirst),
                                   id_values);
  if (!rows) return std::nullopt;
  found.items = std::move(*rows);
  return found;
}

}  // namespace

std::vector<std::string> tach_tu_khoa_fts(std::string_view query) {
  std::vector<std::string> out;
  std::vector<std::string_view> words = split_unicode_space(query);
  if (words.size() > kMaxWords) words.resize(kMaxWords);
  for (std::string_view word : words) {
    std::string cleaned = to_lower_full(keep_unicode_alphanumeric(word));
    if (cleaned.size() >= 2) out.push_back(std::move(cleaned));
  }
  return out;
}

std::string tao_truy_van_fts_hoa_don(std::string_view query) {
  std::string out;
  for (const std::string& word : tach_tu_khoa_fts(query)) {
    if (!out.empty()) out += ' ';
    out += word;
    out += '*';
  }
  return out;
}

Result<TrangHoaDon> tim_kiem_hoa_don(db::Pool& pool, const SearchHoaDonParams& params) {
  TrangHoaDon out;
  out.page = params.page && *params.page >= 2 ? *params.page : 1;
  out.page_size = params.page_size ? std::clamp<int64_t>(*params.page_size, 10, 200) : 50;
  const int64_t offset = detail::page_offset(out.page, out.page_size);
  const std::string loai = params.loai.value_or("ca_hai");
  const std::string tu_ngay = params.tu_ngay.value_or("2000-01-01");
  const std::string den_ngay = params.den_ngay.value_or("2099-12-31");

  const std::vector<std::string> words = tach_tu_khoa_fts(params.query);
  const std::string expression = tao_truy_van_fts_hoa_don(params.query);
  if (expression.empty()) return out;

  auto conn = pool.acquire();
  if (!conn) return conn.err();

  // The full-text route. Any of its reads failing (a damaged or missing index) only switches to the substring route.
  if (auto found =
          full_text_page(**conn, words, expression, params.mst, loai, tu_ngay, den_ngay, out.page_size, offset)) {
    out.total = found->total;
    out.items = std::move(found->items);
    return out;
  }

  // The substring route over the seven indexed columns; "%" and "_" in the query act as wildcards.
  const std::string pattern = "%" + std::string(trim_unicode_space(params.query)) + "%";
  detail::Filter where;
  detail::add_company_and_direction(where, "", params.mst, loai);
  detail::add_window_or_undated(where, "", tu_ngay, den_ngay);
  where.add(
      "so_hd LIKE ? OR ky_hieu_hd LIKE ? OR ma_cqt LIKE ? OR mst_nguoi_ban LIKE ? OR ten_nguoi_ban LIKE ? OR "
      "mst_nguoi_mua LIKE ? OR ten_nguoi_mua LIKE ?",
      pattern, pattern, pattern, pattern, pattern, pattern, pattern);
  auto total = detail::count_rows(**conn, "SELECT COUNT(*) AS n FROM hoa_don" + where.sql, where.values);
  if (!total) return total.err();
  where.values.emplace_back(out.page_size);
  where.values.emplace_back(offset);
  auto rows = detail::invoice_rows(**conn,
                                   "SELECT " + detail::invoice_columns("", false) + " FROM hoa_don" + where.sql +
                                       std::string(detail::kNewestFirst) + " LIMIT ? OFFSET ?",
                                   where.values);
  if (!rows) return rows.err();
  out.total = *total;
  out.items = std::move(*rows);
  return out;
}

}  // namespace sokara::invoices
