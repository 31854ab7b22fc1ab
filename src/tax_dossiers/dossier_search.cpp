/*
 * Runs one portal search and carries its items into the database and the company's folder. The
 * reply is read in full before anything is stored, so a malformed list changes nothing; after that
 * each item is written on its own, with no rollback of earlier ones. A failed upsert stops the
 * loop, while a failed file only leaves `files_saved` lower.
 */
#include "tax_dossiers/dossier_search.h"

#include <fmt/format.h>

#include <mutex>

#include "core/json.h"
#include "core/json_text.h"
#include "core/log.h"
#include "records/fields.h"
#include "tax_dossiers/dossier_file.h"
#include "tax_dossiers/dossier_store.h"

namespace sokara::tax_dossiers {

namespace {

// Saves the file attached to one dossier item; the outcome only reaches the log.
bool save_attached_file(const AppState& state, const std::string& mst, const std::string& ma_ho_so,
                        const Json& download) {
  // The lambda gathers missing content and every failure of luu_file_ho_so into one result, so
  // there is a single place that logs. The default name stands in only for an absent name; an
  // empty one is passed on and refused there.
  auto saved = [&]() -> Result<std::string> {
    const std::string* content = json_text_member(download, "bytes_base64");
    if (!content || content->empty()) return Err::failed(kMissingFileContent);
    const std::string* name = json_text_member(download, "file_name");
    return luu_file_ho_so(state, mst, ma_ho_so, *content, name ? *name : std::string(kDefaultFileName));
  }();
  if (saved) {
    log_line("TaxPortal", fmt::format("Saved local file {}: {}", ma_ho_so, *saved));
    return true;
  }
  log_line("TaxPortal", fmt::format("Save file {} failed: {}", ma_ho_so, saved.error()));
  return false;
}

}  // namespace

Result<PortalSearchResult> parse_portal_search_result(const Json& value) {
  return records::read_typed<PortalSearchResult>(value);
}

Result<records::ApiReply<DossierSearchResult>> tim_kiem_ho_so_thue(const EtaxRequest& request, const AppState& state,
                                                                   const std::string& mst) {
  // Held until the function returns, so the database and file writes are covered as well as the
  // portal request.
  std::lock_guard portal(*state.tax_portal_lock);
  auto reply = request("tax_search", Json{{"mst", mst}});
  if (!reply) return records::ApiReply<DossierSearchResult>::failure(reply.err());
  auto result = parse_portal_search_result(*reply);
  if (!result) return Err::outside_service(kBadSearchList + result.error());

  int64_t saved = 0;
  int64_t files_saved = 0;
  for (const Json& item : result->items) {
    const std::string code = doc_chuoi_json(item, "ma_ho_so");
    // An item without a code has no key to store it under, but it stays in the returned `items`.
    // With three items, one lacking a code and one whose attached content is empty, the answer has
    // 3 items, `saved` 2 and `files_saved` at most 1.
    if (code.empty()) continue;
    // The row must exist before the file is saved: luu_file_ho_so records the path with an UPDATE,
    // which would match nothing for a dossier seen for the first time.
    if (auto stored = upsert_dossier(*state.db, mst, code, item); !stored) return stored.err();
    ++saved;
    if (!item.is_object()) continue;
    if (auto it = item.find("download"); it != item.end() && save_attached_file(state, mst, code, *it)) ++files_saved;
  }
  return records::api_ok_record(DossierSearchResult{.downloaded = result->downloaded,
                                                    .enriched = result->enriched,
                                                    .files_saved = files_saved,
                                                    .items = std::move(result->items),
                                                    .saved = saved,
                                                    .total = result->total,
                                                    .validated = result->validated});
}

}  // namespace sokara::tax_dossiers
