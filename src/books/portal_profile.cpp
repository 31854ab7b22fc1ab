#include "books/portal_profile.h"

#include <mutex>
#include <optional>

#include "books/tax_code.h"
#include "core/utf8.h"
#include "db/rows.h"
#include "local_at_rest/column_cipher.h"
#include "records/schema.h"

namespace sokara::books {

namespace {

struct StoredCompany {
  std::string mst;
  std::string ten_cty;
  bool active = false;
  static auto fields() {
    return std::make_tuple(records::field("mst", &StoredCompany::mst),
                           records::field("ten_cty", &StoredCompany::ten_cty),
                           records::field("active", &StoredCompany::active));
  }
};

// The company of the tax code `mst`: stored under it, or else under it with white space, as builds that kept a code
// as typed stored it (one tax code is one company, whichever way its code was typed). None when neither is stored;
// a look-up that fails is treated as none.
std::optional<StoredCompany> company_of_code(db::Connection& conn, const std::string& mst) {
  auto stored = db::query_one<StoredCompany>(
      conn, "SELECT mst, ten_cty, active FROM cau_hinh_cong_ty WHERE mst = ? LIMIT 1", mst);
  if (stored && *stored) return std::move(**stored);
  auto all = db::query_all<StoredCompany>(conn, "SELECT mst, ten_cty, active FROM cau_hinh_cong_ty ORDER BY id");
  if (!all) return std::nullopt;
  for (StoredCompany& company : *all) {
    if (company.mst != mst && chuan_hoa_mst(company.mst) == mst) return std::move(company);
  }
  return std::nullopt;
}

// The member `key` of `data` when it is present as a text.
const std::string* text_member(const Json& data, const char* key) {
  if (!data.is_object()) return nullptr;
  auto it = data.find(key);
  return it != data.end() && it->is_string() ? it->get_ptr<const std::string*>() : nullptr;
}

// The first of `redirected_mst`, `profile_mst`, `profile.mst` present as a text; "" when none is.
std::string new_tax_code(const Json& data) {
  for (const char* key : {"redirected_mst", "profile_mst"}) {
    if (const auto* code = text_member(data, key)) return *code;
  }
  if (data.is_object() && data.contains("profile")) {
    if (const auto* code = text_member(data["profile"], "mst")) return *code;
  }
  return {};
}

// `ten_cty` when present as a text, else `profile.name`, else "".
std::string company_name(const Json& data) {
  if (const auto* name = text_member(data, "ten_cty")) return *name;
  if (data.is_object() && data.contains("profile")) {
    if (const auto* name = text_member(data["profile"], "name")) return *name;
  }
  return {};
}

}  // namespace

Result<PortalProfileCompany> luu_cong_ty_tu_profile_gdt(const AppState& state, std::string_view mst_arg,
                                                        std::string_view ten_cty_arg) {
  const std::string mst = chuan_hoa_mst(mst_arg);
  if (mst.empty()) return Err::invalid_input("Thiếu MST từ profile GDT");
  // A tax code the portal sent with a hidden character would make a second company that looks like the first.
  if (auto problem = records::tax_code_problem(mst))
    return Err::invalid_input("MST từ profile GDT không hợp lệ: " + *problem);
  std::string ten_cty(trim_unicode_space(ten_cty_arg));
  if (ten_cty.empty()) ten_cty = mst;

  auto conn = state.db->acquire();
  if (!conn) return conn.err();
  // A look-up that fails is treated as a missing row: the insert below then reports what is wrong.
  if (auto stored = company_of_code(**conn, mst)) {
    if (stored->active) return PortalProfileCompany{stored->mst, false, stored->ten_cty};
    auto updated =
        (*conn)->execute("UPDATE cau_hinh_cong_ty SET active = 1, ten_cty = ? WHERE mst = ?", ten_cty, stored->mst);
    if (!updated) return updated.err();
    return PortalProfileCompany{stored->mst, true, ten_cty};
  }

  std::string cipher;
  {
    std::lock_guard key_lock(state.app_key->mu);
    auto encrypted = encrypt_string("", state.app_key->value);
    if (!encrypted) return encrypted.err();
    cipher = std::move(*encrypted);
  }
  auto inserted = (*conn)->execute(
      "INSERT INTO cau_hinh_cong_ty (ten_cty, mst, mat_khau_ma_hoa, thu_muc_luu, active) VALUES (?, ?, ?, NULL, 1)",
      ten_cty, mst, cipher);
  if (!inserted) return inserted.err();
  return PortalProfileCompany{mst, true, ten_cty};
}

Result<std::optional<Json>> xu_ly_mst_chuyen_huong(EventBus& events, const AppState& state, std::string_view login_mst,
                                                   const Json& data) {
  const std::string redirected = chuan_hoa_mst(new_tax_code(data));
  const std::string from = chuan_hoa_mst(login_mst);
  const bool forced = data.is_object() && data.contains("mst_redirected") && data["mst_redirected"] == Json(true);
  if (!forced && (redirected.empty() || from.empty() || redirected == from)) return std::optional<Json>();

  auto company = luu_cong_ty_tu_profile_gdt(state, redirected, company_name(data));
  if (!company) return company.err();
  const OrderedJson payload = records::to_record_json(GdtCompanyRedirect{.company_created = company->created,
                                                                         .from_mst = from,
                                                                         .imported = 0,
                                                                         .redirected_mst = company->mst,
                                                                         .status = "redirected",
                                                                         .ten_cty = company->ten_cty});
  try {
    events.emit(kGdtCompanyRedirectEvent, payload);
  } catch (const std::exception&) {
    // A window that cannot be told does not undo the redirect.
  }
  return std::optional<Json>(Json(payload));
}

std::string gdt_mst_redirected_marker(const Json& payload) {
  const auto* code = text_member(payload, "redirected_mst");
  return "GDT_MST_REDIRECTED:" + (code ? *code : std::string());
}

}  // namespace sokara::books
