/*
 * Finds the stored passages that fit a question and builds the backend request around them.
 * Full-text search and, when vectors and a model are at hand, vector search each rank chunk ids;
 * the two rankings are fused, cut to the number wanted and filled with text up to a byte budget.
 * build_rag_request then decides by privacy mode whether passages are fetched at all and whether
 * their digits are masked. Vector search is an extra that may drop out quietly, while a failure of
 * the index or the full-text query ends retrieval; the request is still built then, without
 * passages.
 */
#include "assistant/retrieval.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>
#include <unordered_map>
#include <unordered_set>

#include "assistant/stored_vectors.h"
#include "assistant/workspace.h"
#include "core/unicode.h"
#include "core/utf8.h"
#include "db/rows.h"

namespace sokara::assistant {

namespace fs = std::filesystem;

namespace {

// Words after the twelfth are ignored, which bounds the length of the match expression.
constexpr size_t kMaxQueryWords = 12;
// Counted over the whole chain of groups without separators: 20240131 has 8 digits and stays
// readable, while 122.429.000 has 9 and is masked.
constexpr size_t kMinMaskedDigits = 9;
// A group that continues a digit run after one blank or dot, as account and telephone numbers and amounts are
// written.
constexpr size_t kMinGroupDigits = 3;
constexpr size_t kMaxGroupDigits = 4;
// Softens the lead of the top ranks: the first place is worth 1/61 and the second 1/62, so
// presence in both lists outweighs a small difference in rank.
constexpr float kRrfK = 60.0f;

// The range takes in accented Latin letters directly; letters beyond it, such as the Vietnamese
// "ế" (U+1EBF), depend on the general alphanumeric test.
bool is_query_word_char(char32_t c) { return c == U'_' || (c >= 0xC0 && c <= 0x24F) || is_unicode_alphanumeric(c); }

// A passage as the chunk queries give it.
struct ChunkRow {
  std::string chunk_id;
  std::string document_id;
  std::optional<int64_t> page;
  std::string text;
  std::string title;
  // Uses the column names of kChunkColumns in the same order; change the two together.
  static auto fields() {
    using records::field;
    return std::make_tuple(field("chunk_id", &ChunkRow::chunk_id), field("document_id", &ChunkRow::document_id),
                           field("page", &ChunkRow::page), field("text", &ChunkRow::text),
                           field("title", &ChunkRow::title));
  }
};

// The left joins that follow keep a passage whose document row is missing, and its document id
// then serves as the title. The trailing space separates this piece from the FROM clause appended
// to it.
constexpr std::string_view kChunkColumns =
    "SELECT c.chunk_id, c.document_id, c.page, c.text, COALESCE(d.title, c.document_id) AS title ";
// Its one placeholder is the match expression, which must therefore be bound before the values of
// anything appended.
constexpr std::string_view kFromSearch =
    "FROM chunk_search cs JOIN chunks c ON c.chunk_id = cs.chunk_id "
    "LEFT JOIN documents d ON d.document_id = c.document_id WHERE chunk_search MATCH ?";
constexpr std::string_view kFromChunks = "FROM chunks c LEFT JOIN documents d ON d.document_id = c.document_id ";

// For 3 gives "?,?,?" and for 0 an empty string. Ids are bound through these marks and never
// written into the SQL.
std::string placeholders(size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) out += i ? ",?" : "?";
  return out;
}

// The values must stand in the order of the marks in `sql`; a failure to prepare or bind is
// returned as it is.
Result<std::vector<ChunkRow>> chunk_rows(db::Connection& conn, const std::string& sql,
                                         const std::vector<db::SqlValue>& values) {
  auto stmt = conn.prepare(sql);
  if (!stmt) return stmt.err();
  if (auto st = stmt->bind_list(values); !st) return st.err();
  return db::read_all<ChunkRow>(*stmt);
}

// The full-text candidates of step 4: the matching passages (of the attached documents when given, else of all), or
// the first passages of the attached documents when nothing matches or the question has no usable word.
Result<std::vector<ChunkRow>> lexical_rows(db::Connection& conn, const std::optional<std::string>& expression,
                                           const std::vector<std::string>& attached, int64_t candidates) {
  std::vector<db::SqlValue> ids(attached.begin(), attached.end());
  // Called only with at least one attached document, so the IN list is never empty. "First" means
  // lowest by chunk_id, which need not be the order of the pages.
  auto first_chunks = [&]() {
    std::vector<db::SqlValue> values = ids;
    values.emplace_back(candidates);
    return chunk_rows(conn,
                      std::string(kChunkColumns) + std::string(kFromChunks) + "WHERE c.document_id IN (" +
                          placeholders(ids.size()) + ") ORDER BY c.chunk_id LIMIT ?",
                      values);
  };
  if (expression && !attached.empty()) {
    std::vector<db::SqlValue> values{*expression};
    values.insert(values.end(), ids.begin(), ids.end());
    values.emplace_back(candidates);
    auto rows = chunk_rows(conn,
                           std::string(kChunkColumns) + std::string(kFromSearch) + " AND c.document_id IN (" +
                               placeholders(ids.size()) + ") LIMIT ?",
                           values);
    // Only a successful query without rows falls back to the first passages; a failed one is
    // returned as an error.
    if (!rows || !rows->empty()) return rows;
    return first_chunks();
  }
  if (expression) {
    return chunk_rows(conn, std::string(kChunkColumns) + std::string(kFromSearch) + " LIMIT ?",
                      {*expression, candidates});
  }
  if (!attached.empty()) return first_chunks();
  // No usable word and no attachment: an empty success, so that vector search can still supply
  // passages on its own.
  return std::vector<ChunkRow>{};
}

// The ids of the `limit` stored vectors most similar to `query` (of the attached documents when given), best
// first; rows of equal score keep the order of the store. One pass over the vectors held in memory, keeping only the
// best `limit`. A store that cannot be read gives no list.
std::vector<std::string> vector_ranked(db::Connection& conn, const fs::path& path, VectorCount count,
                                       const std::vector<float>& query, const std::vector<std::string>& attached,
                                       size_t limit) {
  auto snapshot = stored_vectors(conn, path, count);
  if (!snapshot) return {};
  const VectorSnapshot& vectors = **snapshot;
  const std::unordered_set<std::string> wanted(attached.begin(), attached.end());
  // The query's norm is the same for every row and is computed once; each row brings its own
  // stored norm, leaving one dot product per comparison.
  const float query_norm = std::sqrt(dot_product(query.data(), query.data(), query.size()));
  struct Ranked {
    float score;
    // A view into the snapshot's data, which avoids a string for each candidate. The snapshot must
    // outlive `best`; the ids are copied out before it goes.
    std::string_view id;
  };
  std::vector<Ranked> best;  // score descending; equal scores in the order of the store
  std::vector<uint8_t> document_wanted;
  for (size_t p = 0; p < vectors.parts.size(); ++p) {
    const VectorPart& part = *vectors.parts[p];
    const uint8_t* removed = vectors.removed[p] ? vectors.removed[p]->data() : nullptr;
    if (!wanted.empty()) {
      // Membership is settled once per document of the part, so the row loop needs an index lookup
      // instead of hashing an id for each row.
      document_wanted.assign(part.documents.size(), 0);
      for (size_t d = 0; d < part.documents.size(); ++d) document_wanted[d] = wanted.count(part.documents[d]) ? 1 : 0;
    }
    for (size_t r = 0; r < part.rows.size(); ++r) {
      const VectorPart::Row& row = part.rows[r];
      if (removed && removed[r]) continue;
      if (!wanted.empty() && !document_wanted[row.document]) continue;
      // A vector of another length than the query cannot be compared and scores 0 instead of being
      // skipped, so it may still fill a place while the list is short.
      const float score =
          row.length == query.size() && row.length > 0
              ? cosine_of(dot_product(query.data(), part.values.data() + row.offset, row.length), query_norm, row.norm)
              : 0.0f;
      // Once the list is full, a row must beat the last entry outright; an equal one loses to the
      // row stored earlier. `limit` must be at least 1, since back() is read here, and the caller
      // passes no less than 10.
      if (best.size() == limit && !(score > best.back().score)) continue;
      // upper_bound finds the place after all equal scores, which keeps ties in store order.
      auto at = std::upper_bound(best.begin(), best.end(), score, [](float s, const Ranked& r) { return s > r.score; });
      best.insert(at, Ranked{score, part.chunk_id(row)});
      if (best.size() > limit) best.pop_back();
    }
  }
  std::vector<std::string> ids;
  ids.reserve(best.size());
  for (const Ranked& r : best) ids.emplace_back(r.id);
  return ids;
}

std::vector<std::string> ids_of(const std::vector<ChunkRow>& rows) {
  std::vector<std::string> ids;
  ids.reserve(rows.size());
  for (const auto& r : rows) ids.push_back(r.chunk_id);
  return ids;
}

// The date is that of UTC, not of the user's zone: at 02:00 on 5 March in UTC+7 it is still
// "2024-03-04" in the year 2024. Month and day are padded with zeros.
std::string utc_today(const Clock& clock) {
  const std::chrono::year_month_day day{std::chrono::floor<std::chrono::days>(clock.now())};
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u", int(day.year()), unsigned(day.month()), unsigned(day.day()));
  return text;
}

}  // namespace

// Turns "Thuế GTGT: 10%" into "Thuế" OR "GTGT" OR "10", each word in double quotes. The quotes
// make the search engine read words such as AND or NOT as text and not as operators, and no word
// can contain a quote because a quote ends it. Without a usable word there is no expression.
std::optional<std::string> fts_match_query(std::string_view text) {
  std::vector<std::string_view> words;
  size_t start = 0;
  size_t chars = 0;
  auto close_word = [&](size_t end) {
    // Length is counted in characters, not bytes, so a single accented letter is dropped although
    // it takes several bytes.
    if (chars >= 2 && words.size() < kMaxQueryWords) words.push_back(text.substr(start, end - start));
    chars = 0;
  };
  for (size_t pos = 0; pos < text.size();) {
    const Utf8Char c = utf8_decode_at(text, pos);
    if (c.valid && is_query_word_char(c.value)) {
      if (chars == 0) start = pos;
      ++chars;
    } else {
      // An invalid byte sequence ends a word just as punctuation does, so the expression is built
      // from valid characters only.
      close_word(pos);
    }
    pos += c.length;
  }
  // A word that reaches the end of the text has no following character to close it.
  close_word(text.size());
  if (words.empty()) return std::nullopt;
  std::string out;
  for (std::string_view w : words) {
    if (!out.empty()) out += " OR ";
    out += '"';
    out += w;
    out += '"';
  }
  return out;
}

// Replaces digits with stars one for one, leaving separators and length unchanged: "0912.345.678"
// counts 4 + 3 + 3 = 10 digits and becomes "****.***.***". Only ASCII digits count, and since no
// byte of a multibyte UTF-8 character looks like one, other text is not damaged.
std::string mask_long_digits(std::string_view text) {
  std::string out(text);
  // Answers false past the end, so callers may ask about the byte after a separator without a
  // bounds test of their own.
  const auto is_digit = [&out](size_t at) { return at < out.size() && out[at] >= '0' && out[at] <= '9'; };
  const auto run_end = [&](size_t at) {
    while (is_digit(at)) ++at;
    return at;
  };
  for (size_t i = 0; i < out.size();) {
    if (!is_digit(i)) {
      ++i;
      continue;
    }
    // The run and the groups that continue it, all after the same separator: "1903 5678 9012", "0912.345.678",
    // "122.429.000" (not "50.000 255.000", two amounts side by side).
    size_t end = run_end(i);
    size_t digits = end - i;
    // Fixed by the first character after the run. In "50.000 255.000" it is the dot, so the blank
    // ends the chain at 5 digits and the second amount is judged by itself.
    const char separator = end < out.size() ? out[end] : '\0';
    while (end < out.size() && (separator == ' ' || separator == '.') && out[end] == separator && is_digit(end + 1)) {
      const size_t group_end = run_end(end + 1);
      const size_t group = group_end - (end + 1);
      // A group of the wrong size ends the chain and is not swallowed: in "2024 12345" the five
      // digits are looked at afresh as a run of their own.
      if (group < kMinGroupDigits || group > kMaxGroupDigits) break;
      digits += group;
      end = group_end;
    }
    if (digits >= kMinMaskedDigits) {
      for (size_t at = i; at < end; ++at) {
        if (is_digit(at)) out[at] = '*';
      }
    }
    // Resumes after the whole chain, so its groups are not counted again as the start of another;
    // `end` is always beyond `i` here, so the scan moves on.
    i = end;
  }
  return out;
}

// Sums 1 / (rank + k + 1) over the lists, with ranks from 0, so scores of different scales never
// meet. With k = 60, an id first in one list and third in the other gets 1/61 + 1/63, about 0.032,
// and passes an id that is first in one list only, with about 0.016.
std::vector<std::pair<std::string, float>> rrf_fuse(const std::vector<std::vector<std::string>>& lists, float k) {
  std::unordered_map<std::string, float> scores;
  for (const auto& list : lists) {
    for (size_t rank = 0; rank < list.size(); ++rank) {
      scores[list[rank]] += 1.0f / (static_cast<float>(rank) + k + 1.0f);
    }
  }
  std::vector<std::pair<std::string, float>> fused(scores.begin(), scores.end());
  std::stable_sort(fused.begin(), fused.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
  return fused;
}

Result<std::vector<RagContextChunk>> retrieve_local_context(const fs::path& data_dir, const std::string& question,
                                                            const std::vector<std::string>& attached, size_t wanted,
                                                            Embedder* embedder, DocsIndexPools* pools) {
  // At least one passage is sought even when 0 is wanted. Each search fetches three times as many,
  // within 10 to 30, to give the fusion a choice: 2 wanted means 10 candidates, 5 means 15.
  const size_t top = std::clamp<size_t>(wanted, 1, kContextChunks);
  const size_t candidates = std::clamp<size_t>(3 * top, 10, 30);
  const RagWorkspace ws = rag_workspace(data_dir);
  std::error_code ec;
  (void)fs::status(ws.docs_index_db, ec);
  // A missing index file sets `ec` as well, so a workspace without an index yields no passages and
  // no error, before any pool is asked for.
  if (ec) return std::vector<RagContextChunk>{};

  auto pool = docs_index_pool(pools, ws.docs_index_db);
  if (!pool) return pool.err();
  // Applied before a connection is taken, so that the queries below find their tables.
  if (auto st = rag_local_schema(**pool); !st) return st.err();
  auto conn = (*pool)->acquire();
  if (!conn) return conn.err();

  auto lexical = lexical_rows(**conn, fts_match_query(question), attached, static_cast<int64_t>(candidates));
  if (!lexical) return lexical.err();

  std::vector<std::string> by_vector;
  auto count = count_stored_vectors(**conn);
  // The cheap conditions come first: the question is embedded only when there are vectors to
  // compare it with and a model on disk. A failure at any of these steps leaves `by_vector` empty,
  // and the word search decides alone.
  if (count && count->rows > 0 && embedder && embedder->model_on_disk()) {
    if (auto query = embedder->embed_query(question)) {
      by_vector = vector_ranked(**conn, ws.docs_index_db, *count, *query, attached, candidates);
    }
  }

  std::vector<std::string> ranked;
  // The ids are copied out now because the rows of `lexical` are moved away further down.
  const std::vector<std::string> by_words = ids_of(*lexical);
  // A single non-empty list keeps its own order; fusion is needed only when both have something to
  // say.
  if (by_vector.empty()) {
    ranked = by_words;
  } else if (by_words.empty()) {
    ranked = by_vector;
  } else {
    for (auto& [id, score] : rrf_fuse({by_words, by_vector}, kRrfK)) ranked.push_back(std::move(id));
  }
  // Cut only after the fusion, so a passage in the middle of both lists can still overtake the
  // leader of one.
  if (ranked.size() > top) ranked.resize(top);

  std::unordered_map<std::string, ChunkRow> rows;
  // operator[] copies the id as the key before the assignment empties the row it came from.
  for (auto& row : *lexical) rows[row.chunk_id] = std::move(row);
  for (const std::string& id : ranked) {
    if (rows.count(id)) continue;
    // Only ids found by vector search alone get here. A failed lookup or a passage no longer in
    // the table costs just that id, which is skipped when the output is built.
    auto one = chunk_rows(**conn, std::string(kChunkColumns) + std::string(kFromChunks) + "WHERE c.chunk_id = ?", {id});
    if (one && !one->empty()) rows[id] = std::move(one->front());
  }

  std::vector<RagContextChunk> out;
  size_t used = 0;
  for (const std::string& id : ranked) {
    auto it = rows.find(id);
    if (it == rows.end()) continue;
    // Passages are taken best first, so it is the lowest-ranked ones that a used-up budget leaves
    // out.
    if (used >= kContextBudgetBytes) break;
    ChunkRow& row = it->second;
    const size_t remaining = kContextBudgetBytes - used;
    std::string text =
        row.text.size() > remaining ? std::string(utf8_first_chars(row.text, remaining)) : std::move(row.text);
    used += text.size();
    out.push_back(RagContextChunk{.document_id = row.document_id,
                                  .chunk_id = row.chunk_id,
                                  .page = row.page,
                                  .title = row.title,
                                  .text = std::move(text)});
  }
  return out;
}

Json build_rag_request(const fs::path& data_dir, const Clock& clock, Embedder* embedder, const RagQueryParams& params,
                       const std::string& session_id, const std::vector<std::string>& attached, DocsIndexPools* pools) {
  const std::string privacy = params.privacy_mode.value_or(kDefaultPrivacyMode);
  const std::string question(trim_unicode_space(params.question));
  std::vector<RagContextChunk> context;
  // In "strict_local" the index is not even opened. In the other modes a failed retrieval is
  // dropped here, and the question goes out with an empty local_context.
  if (privacy != "strict_local") {
    if (auto found = retrieve_local_context(data_dir, question, attached, kContextChunks, embedder, pools)) {
      context = std::move(*found);
    }
  }
  Json local = Json::array();
  for (RagContextChunk& chunk : context) {
    // Masking works on the copies made for this request; the stored passages keep their digits.
    if (privacy == "private_mask") {
      chunk.text = mask_long_digits(chunk.text);
      chunk.title = mask_long_digits(chunk.title);  // a file name carries the same numbers as its text
    }
    local.push_back(Json{{"chunk_id", chunk.chunk_id},
                         {"document_id", chunk.document_id},
                         {"page", chunk.page ? Json(*chunk.page) : Json(nullptr)},
                         {"text", chunk.text},
                         {"title", chunk.title}});
  }
  // The trimming serves only the test for blankness; a date that is given is sent exactly as it
  // came.
  const bool has_date = params.applicable_date && !trim_unicode_space(*params.applicable_date).empty();
  // The defaults for absent parameters are settled here, in one place, so the backend gets every
  // key on each request. The session and the attachments come from the arguments, not from
  // `params`.
  return Json{{"applicable_date", has_date ? *params.applicable_date : utc_today(clock)},
              {"attached_doc_ids", attached},
              {"filters", Json::object()},
              {"local_context", std::move(local)},
              {"mst", params.mst ? Json(*params.mst) : Json(nullptr)},
              {"privacy_mode", privacy},
              {"query_mode", params.query_mode.value_or("quick_lookup")},
              {"question", question},
              {"save_history", false},
              {"session_id", session_id},
              {"use_public_legal_corpus", params.use_public_legal_corpus.value_or(true)},
              {"use_web_fallback", params.use_web_fallback.value_or(true)}};
}

}  // namespace sokara::assistant
