/*
 * Turns one login reply into stored state and a reply for the user. The sidecar's first line is
 * read, log_in runs the exchange, and a refused or ended login leaves before anything is written.
 * From an accepted reply the small JSON readers pick the tax code and name, which give the company
 * row, then the sealed password on that row, then the redirect. The later steps use the tax code
 * the registry returned, so the company must be saved first.
 */
#include "tax_portal/login_test.h"

#include <fmt/format.h>

#include <initializer_list>
#include <mutex>

#include "books/company_registry.h"
#include "books/portal_profile.h"
#include "books/tax_code.h"
#include "local_at_rest/column_cipher.h"
#include "tax_portal/backfill.h"
#include "tax_portal/portal_login.h"
#include "tax_portal/sidecar_protocol.h"

namespace sokara::tax_portal {

namespace {

// The member `key` of `object` when it is a text.
const std::string* text_member(const Json& object, const char* key) {
  // Gives null for a non-object, a missing key or another JSON type, so callers can pass any value
  // unchecked. The pointer aims into `object` and holds only while that document lives unchanged.
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get_ptr<const std::string*>() : nullptr;
}

// The first of the login data's own `keys` that is a text, else its profile's `profile_key` when a text; "" else.
std::string first_text(const Json& data, std::initializer_list<const char*> keys, const char* profile_key) {
  // The order of `keys` is their priority, and an empty text counts as found. With
  // {"profile_mst":"A","profile":{"mst":"B"}} the result is "A"; "B" is reached only when none of
  // the keys holds a text.
  for (const char* key : keys) {
    if (auto v = text_member(data, key)) return *v;
  }
  if (data.is_object()) {
    if (auto profile = data.find("profile"); profile != data.end()) {
      if (auto v = text_member(*profile, profile_key)) return *v;
    }
  }
  return "";
}

// A copy of the login data's "profile" when it is an object; none otherwise.
std::optional<GdtProfile> profile_of(const Json& data) {
  if (!data.is_object()) return std::nullopt;
  auto it = data.find("profile");
  if (it == data.end() || !it->is_object()) return std::nullopt;
  return records::read_relayed<GdtProfile>(*it);
}

// Strict about the type: 1 or "true" count as false, as does a missing key.
bool is_true(const Json& data, const char* key) {
  if (!data.is_object()) return false;
  auto it = data.find(key);
  return it != data.end() && it->is_boolean() && it->get<bool>();
}

std::string text_or_empty(const Json& object, const char* key) {
  const std::string* v = text_member(object, key);
  return v ? *v : "";
}

}  // namespace

Result<records::ApiReply<LoginTestResult>> kiem_tra_ket_noi_gdt(const PortalEnv& env, const AppState& state,
                                                                std::string_view mst, std::string_view mat_khau) {
  dung_backfill(state);
  // The wait for the portal lock ends without it when the stop flag is raised, and the flag's
  // failure is returned. Once taken, the lock is held until the function returns; adopt_lock makes
  // the guard release it without locking again.
  if (!state.tax_portal_lock->lock_unless(env.stop.get())) return env.stopped().err();
  std::lock_guard portal(*state.tax_portal_lock, std::adopt_lock);

  auto child = SidecarChild::start(env.sidecar);
  if (!child) return child.err();
  if (auto ready = child->read_line(); !ready) return ready.err();

  LoginExchange exchange;
  exchange.setup_id = exchange.setup_label = "setup_key_test";
  exchange.login_id = "test_login";
  exchange.login_label = "test_login_loop";
  // No handler for other lines is set, so a captcha request is dropped here, and allow_browser is
  // left out of the payload.
  auto login = log_in(*child, exchange, mst, mat_khau);
  if (!login) return login.err();
  // The reply is already held in `login`, so the sidecar can end before the database work starts.
  child->terminate();
  if (login->kind == LoginOutcome::Kind::ended) {
    return records::ApiReply<LoginTestResult>::failure(Err::outside_service("Không nhận được phản hồi từ cổng GDT"));
  }
  if (login->kind == LoginOutcome::Kind::refused) {
    const std::string why = login->error ? *login->error : "Sai mật khẩu hoặc mã số thuế";
    return records::ApiReply<LoginTestResult>::failure(Err::of(sidecar_error_kind(why), why));
  }

  const Json& data = login->data;
  const bool offline = is_true(data, "offline");
  const std::string profile_mst = first_text(data, {"redirected_mst", "profile_mst"}, "mst");
  std::string effective = books::chuan_hoa_mst(profile_mst);
  // A reply without a usable tax code falls back to the typed one, normalised the same way.
  if (effective.empty()) effective = books::chuan_hoa_mst(mst);
  const std::string profile_name = first_text(data, {"ten_cty"}, "name");

  auto company = books::luu_cong_ty_tu_profile_gdt(state, effective, profile_name);
  if (!company) return company.err();
  const std::string& company_mst = company->mst;
  if (!mat_khau.empty() && !company_mst.empty()) {
    // The lambda limits the app key lock to the encryption, so it is not held while a connection
    // is acquired and the row written.
    Result<std::string> sealed = [&] {
      std::lock_guard key(state.app_key->mu);
      return encrypt_string(mat_khau, state.app_key->value);
    }();
    if (!sealed) return sealed.err();
    auto conn = state.db->acquire();
    if (!conn) return conn.err();
    if (auto st = books::store_company_password(**conn, company_mst, *sealed); !st) return st.err();
  }

  auto redirect = books::xu_ly_mst_chuyen_huong(env.events, state, mst, data);
  if (!redirect) return redirect.err();

  LoginTestResult result{.mst = std::string(mst),
                         .offline = offline,
                         .profile = profile_of(data),
                         .profile_mst = company->mst,
                         .reused = is_true(data, "reused")};
  // After a redirect the names and codes come from the redirect's own data, otherwise from the
  // company row. A missing text leaves its result field unset but reads as "" in the message.
  if (*redirect) {
    const Json& r = **redirect;
    const bool created = is_true(r, "company_created");
    const std::string ten = text_or_empty(r, "ten_cty");
    const std::string to = text_or_empty(r, "redirected_mst");
    result.company_created = created;
    result.mst_redirected = true;
    if (auto v = text_member(r, "redirected_mst")) result.redirected_mst = *v;
    if (auto v = text_member(r, "ten_cty")) result.ten_cty = *v;
    result.message = created ? fmt::format("Đã thêm công ty {} (MST {}) và chuyển sang", ten, to)
                             : fmt::format("Đã chuyển sang {} (MST {})", ten, to);
  } else {
    result.company_created = company->created;
    result.mst_redirected = false;
    result.ten_cty = company->ten_cty;
    // A newly created company is reported first, even when the login was offline; the offline text
    // is for a company that already existed.
    if (company->created) {
      result.message = fmt::format("Đã thêm {} (MST {}) — kết nối GDT thành công", company->ten_cty, company->mst);
    } else if (offline) {
      result.message = "Không có mạng — dùng lại phiên đăng nhập đã lưu trên máy";
    } else {
      result.message = fmt::format("Kết nối thành công — {} (MST {})", company->ten_cty, company->mst);
    }
  }
  return records::api_ok_record(result);
}

}  // namespace sokara::tax_portal
