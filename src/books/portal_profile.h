// When a tax-portal login answers with the profile of another tax code: detecting the redirect, making sure the
// company of the new code exists and is active, and telling the front end with the event "gdt-company-redirect".
// Called by the tax-portal synchronisation after every successful login.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/events.h"
#include "core/json.h"
#include "core/result.h"
#include "db/app_state.h"
#include "records/fields.h"

namespace sokara::books {

// The event sent to every window when a login was redirected to another tax code.
inline constexpr const char* kGdtCompanyRedirectEvent = "gdt-company-redirect";

// Its payload (keys in byte order): the company the login went to, whether it was created for it, and the code the
// login was made for; `imported` 0 and `status` "redirected", as a download that ends there answers.
struct GdtCompanyRedirect {
  bool company_created = false;
  std::string from_mst{};
  int64_t imported = 0;
  std::string redirected_mst{};
  std::string status{};
  std::string ten_cty{};
  static constexpr const char* kRecordName = "GdtCompanyRedirect";
  static constexpr bool kSortedKeys = true;
  static auto fields() {
    using records::field;
    using G = GdtCompanyRedirect;
    return std::make_tuple(field("company_created", &G::company_created), field("from_mst", &G::from_mst),
                           field("imported", &G::imported), field("redirected_mst", &G::redirected_mst),
                           field("status", &G::status), field("ten_cty", &G::ten_cty));
  }
};

// The company row behind a portal profile, as `luu_cong_ty_tu_profile_gdt` left it.
struct PortalProfileCompany {
  std::string mst;  // the code the company is stored under: the normalised one, or an earlier build's with white space
  bool created = false;  // true when a row was inserted or reactivated, false when an active row already existed
  std::string ten_cty;   // the name the row now holds
};

// Makes sure the company `mst` (normalised with chuan_hoa_mst; a company an earlier build stored under the same code
// with white space is that company) exists and is active: an active row is left alone
// (its stored name wins), an inactive one is reactivated under `ten_cty`, a missing one is inserted with an empty
// portal password (encrypted) and no folder. The name is `ten_cty` trimmed, or the tax code when that is blank.
// Fails with "Thiếu MST từ profile GDT" for a blank code, the cipher's text, or the database's text.
Result<PortalProfileCompany> luu_cong_ty_tu_profile_gdt(const AppState& state, std::string_view mst,
                                                        std::string_view ten_cty);

// Decides from the login reply `data` whether the login made for `login_mst` was redirected (`mst_redirected` true,
// or a new code in `redirected_mst`, `profile_mst` or `profile.mst` that differs once normalised). On a redirect the
// company of the new code is made present and active, "gdt-company-redirect" is sent on `events`, and its payload
// (GdtCompanyRedirect) is returned as JSON; none when there
// was no redirect (nothing written, no event); the failure of luu_cong_ty_tu_profile_gdt as the error (no event).
Result<std::optional<Json>> xu_ly_mst_chuyen_huong(EventBus& events, const AppState& state, std::string_view login_mst,
                                                   const Json& data);

// The failure marker "GDT_MST_REDIRECTED:{redirected_mst}" with which a redirected portal operation ends; the code
// is empty when the payload's `redirected_mst` is not a text.
std::string gdt_mst_redirected_marker(const Json& payload);

}  // namespace sokara::books
