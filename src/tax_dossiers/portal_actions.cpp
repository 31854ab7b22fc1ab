/*
 * Turns each portal command into one named call on the request callable and wraps what comes back
 * in a response envelope. A failed portal request becomes an error envelope, while a failure to
 * store the result travels as the error of the outer Result, so callers can tell the two apart.
 * The login, detail and download functions share tax_portal_lock and so take turns at the portal.
 */
#include "tax_dossiers/portal_actions.h"

#include <mutex>

#include "tax_dossiers/dossier_file.h"
#include "tax_dossiers/dossier_store.h"

namespace sokara::tax_dossiers {

namespace {

records::ApiResponse answer(const Result<Json>& reply) {
  return reply ? records::api_ok_free(*reply) : records::api_error(reply.err());
}

// The reply member as compact JSON text; "null" when the data is not an object or lacks it.
std::string member_json(const Json& data, const char* key) {
  if (!data.is_object()) return "null";
  auto it = data.find(key);
  // For data {"fields":{"a":1}}, the key "fields" gives the text {"a":1} and the key "tien_trinh"
  // gives null.
  return it == data.end() ? "null" : write_json(*it);
}

Json dossier_payload(const std::string& mst, const std::string& ma_ho_so) {
  return Json{{"ma_ho_so", ma_ho_so}, {"mst", mst}};
}

}  // namespace

records::ApiResponse thue_dien_tu_lay_captcha(const EtaxRequest& request, const std::string& mst) {
  return answer(request("tax_captcha", Json{{"mst", mst}}));
}

records::ApiResponse thue_dien_tu_dang_nhap(const EtaxRequest& request, const AppState& state, const std::string& mst) {
  // The lambda bounds the guard's life: the lock is released as soon as the request returns,
  // before the envelope is built.
  Result<Json> reply = [&] {
    std::lock_guard portal(*state.tax_portal_lock);
    return request("tax_login", Json{{"mst", mst}});
  }();
  return answer(reply);
}

Result<records::ApiResponse> thue_dien_tu_lay_chi_tiet(const EtaxRequest& request, const AppState& state,
                                                       const std::string& mst, const std::string& ma_ho_so) {
  std::lock_guard portal(*state.tax_portal_lock);
  auto reply = request("tax_detail", dossier_payload(mst, ma_ho_so));
  // The row is left untouched when the portal call fails, so an earlier stored detail survives.
  if (!reply) return records::api_error(reply.err());
  const Json& data = *reply;
  const std::string* raw_html = json_text_member(data, "raw_html");
  auto stored = save_dossier_detail(*state.db, mst, ma_ho_so, member_json(data, "fields"),
                                    member_json(data, "tien_trinh"), raw_html ? *raw_html : std::string());
  // The fetched data is answered only once it is stored; otherwise the caller gets the database
  // error instead.
  if (!stored) return stored.err();
  return records::api_ok_free(data);
}

Result<records::ApiReply<DossierFile>> thue_dien_tu_tai_ho_so(const EtaxRequest& request, const AppState& state,
                                                              const std::string& mst, const std::string& ma_ho_so) {
  std::lock_guard portal(*state.tax_portal_lock);
  auto reply = request("tax_download", dossier_payload(mst, ma_ho_so));
  if (!reply) return records::ApiReply<DossierFile>::failure(reply.err());
  // A reply without these texts is not refused here: missing content goes on as an empty string
  // and a missing name as kDefaultFileName.
  const std::string* content = json_text_member(*reply, "bytes_base64");
  const std::string* name = json_text_member(*reply, "file_name");
  auto path = luu_file_ho_so(state, mst, ma_ho_so, content ? *content : std::string(),
                             name ? *name : std::string(kDefaultFileName));
  if (!path) return path.err();
  return records::api_ok_record(DossierFile{.file_path = *path});
}

}  // namespace sokara::tax_dossiers
