/*
 * Splits a text into search words with SQLite's own FTS5 tokenizer: it fetches the extension's API
 * pointer from the connection, creates a unicode61 instance, gathers its tokens through a callback
 * and deletes the instance.
 */
#include "db/fts_tokens.h"

#include <sqlite3.h>

namespace sokara::db {

namespace {

constexpr const char* kUnavailable = "Không dùng được bộ tách từ tìm kiếm";

// The connection's full-text extension, reached as SQLite documents it: "SELECT fts5(?1)" with a pointer bound.
fts5_api* fts_api(sqlite3* db) {
  fts5_api* api = nullptr;
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db, "SELECT fts5(?1)", -1, &stmt, nullptr) != SQLITE_OK) return nullptr;
  // Running the statement makes fts5() write the API's address into `api`; the type string must
  // match exactly, and if the step fails `api` stays null, which the caller checks.
  sqlite3_bind_pointer(stmt, 1, static_cast<void*>(&api), "fts5_api_ptr", nullptr);
  sqlite3_step(stmt);
  sqlite3_finalize(stmt);
  return api;
}

// Called once per token; `token` need not end in a null byte, so `size` sets its length.
int keep_token(void* context, int /*flags*/, const char* token, int size, int /*start*/, int /*end*/) {
  static_cast<std::vector<std::string>*>(context)->emplace_back(token, static_cast<size_t>(size));
  return SQLITE_OK;
}

}  // namespace

Result<std::vector<std::string>> fts_query_tokens(Connection& conn, std::string_view text) {
  fts5_api* api = fts_api(conn.handle());
  if (api == nullptr || api->iVersion < 2) return Err::database(kUnavailable);
  void* user_data = nullptr;
  fts5_tokenizer tokenizer{};
  if (api->xFindTokenizer(api, "unicode61", &user_data, &tokenizer) != SQLITE_OK) {
    return Err::database(kUnavailable);
  }
  Fts5Tokenizer* instance = nullptr;
  if (tokenizer.xCreate(user_data, nullptr, 0, &instance) != SQLITE_OK) {
    return Err::database(kUnavailable);
  }
  std::vector<std::string> tokens;
  const int rc = tokenizer.xTokenize(instance, &tokens, FTS5_TOKENIZE_QUERY, text.data(), static_cast<int>(text.size()),
                                     keep_token);
  // Deleted before `rc` is checked, so a failed run releases it too.
  tokenizer.xDelete(instance);
  if (rc != SQLITE_OK) return Err::database("Bộ tách từ tìm kiếm không đọc được văn bản");
  return tokens;
}

}  // namespace sokara::db
