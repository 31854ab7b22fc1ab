#include "tax_portal/sync_runs.h"


#include "core/json.h"
#include "tax_portal/backfill.h"
#include "tax_portal/invoice_sync.h"
#include "tax_portal/portal_password.h"
#include "tax_portal/sync_state.h"

namespace sokara::tax_portal {

namespace {

// A direction's "imported" when it is an integer within the signed 64-bit range; 0 otherwise.
int64_t imported_count(const records::ApiResponse& reply) {
  if (!reply.data.is_object()) return 0;
  auto it = reply.data.find("imported");
  if (it == reply.data.end()) return 0;
  return json_int64(*it).value_or(0);
}

// Both directions' downloads, sales first: the imported counts, or the reply of the direction that was
// redirected (purchases are then not asked for); the first direction's error ends it.
struct BothDirections {
  int64_t ban_ra = 0;
  int64_t mua_vao = 0;
  std::optional<records::ApiResponse> redirect;
};

Result<BothDirections> download_both(const PortalEnv& env, const AppState& state, std::string_view mst,
                                     std::string_view tu_ngay, std::string_view den_ngay, bool allow_browser) {
  BothDirections out;
  for (const char* chieu : {"ban_ra", "mua_vao"}) {
    OneDirectionSync request{std::string(mst), chieu, std::string(tu_ngay), std::string(den_ngay),
                           std::nullopt, std::nullopt, allow_browser};
    auto reply = gdt_sync_invoices(env, state, request);
    if (!reply) return reply.err();
    if (la_ket_qua_chuyen_huong(*reply)) {
      out.redirect = std::move(*reply);
      return out;
    }
    (std::string_view(chieu) == "ban_ra" ? out.ban_ra : out.mua_vao) = imported_count(*reply);
  }
  return out;
}

}  // namespace

Result<records::ApiResponse> dong_bo_gdt_day_du(const PortalEnv& env, const std::shared_ptr<AppState>& state,
                                                std::string_view mst, std::string_view tu_ngay,
                                                std::string_view den_ngay) {
  dung_backfill(*state);
  if (auto st = danh_dau_dong_bo_dang_chay(*state->db, mst); !st) return st.err();
  auto fail = [&](const std::string& error) -> Result<records::ApiResponse> {
    (void)ghi_dong_bo_that_bai(*state->db, mst, error);
    return Err{error};
  };
  auto counts = download_both(env, *state, mst, tu_ngay, den_ngay, true);
  if (!counts) return fail(counts.error());
  if (counts->redirect) return *counts->redirect;
  const int64_t imported = counts->ban_ra + counts->mua_vao;
  if (auto st = ghi_dong_bo_thanh_cong(*state->db, mst, "full", tu_ngay, den_ngay, imported); !st) {
    return fail(st.error());
  }
  bat_dau_backfill(env, state, mst);
  return records::api_ok_free(Json{{"ban_ra", counts->ban_ra},
                                   {"imported", imported},
                                   {"mua_vao", counts->mua_vao},
                                   {"status", "success"},
                                   {"sync_kind", "full"}});
}

Result<records::ApiResponse> dong_bo_gdt_nen(const PortalEnv& env, const std::shared_ptr<AppState>& state,
                                            std::string_view mst, const LocalClock& clock) {
  auto row = read_sync_state(*state->db, mst);
  if (!row) return row.err();
  if (!*row || !(*row)->initial_sync_done) {
    return records::api_ok_free(Json{{"imported", 0}, {"reason", "initial_sync_required"}, {"status", "skipped"}});
  }
  const bool session_expired = portal_session_expired(**row, clock);
  const auto [tu_ngay, den_ngay] = cua_so_dong_bo_tang_dan(*row, clock);
  if (auto st = danh_dau_dong_bo_dang_chay(*state->db, mst); !st) return st.err();

  if (auto password = lay_mat_khau_gdt(*state, mst); !password) {
    (void)ghi_dong_bo_that_bai(*state->db, mst, password.error());
    return records::api_ok_free(Json{{"imported", 0},
                                     {"message", password.error()},
                                     {"reason", "password_decrypt_failed"},
                                     {"status", "skipped"}});
  }
  auto fail = [&](const std::string& error) -> Result<records::ApiResponse> {
    (void)ghi_dong_bo_that_bai(*state->db, mst, error);
    if (error.find("SESSION_EXPIRED") != std::string::npos) {
      return records::api_ok_free(
          Json{{"imported", 0}, {"message", kPhienGdtHetHan}, {"reason", "session_expired"}, {"status", "skipped"}});
    }
    return Err{error};
  };
  auto counts = download_both(env, *state, mst, tu_ngay, den_ngay, false);
  if (!counts) return fail(counts.error());
  if (counts->redirect) return *counts->redirect;
  const int64_t imported = counts->ban_ra + counts->mua_vao;
  if (auto st = ghi_dong_bo_thanh_cong(*state->db, mst, "incremental", tu_ngay, den_ngay, imported, clock); !st) {
    return fail(st.error());
  }
  Json data{{"ban_ra", counts->ban_ra},   {"den_ngay", den_ngay},
            {"imported", imported},  {"mua_vao", counts->mua_vao},
            {"session_expired", session_expired}, {"status", "success"},
            {"sync_kind", "incremental"}, {"tu_ngay", tu_ngay}};
  bat_dau_backfill(env, state, mst);
  return records::api_ok_free(data);
}

Result<records::ApiResponse> sync_one_direction(const PortalEnv& env, const std::shared_ptr<AppState>& state,
                                                   std::string_view mst, std::string_view chieu,
                                                   std::string_view tu_ngay, std::string_view den_ngay,
                                                   std::optional<int32_t> tthai, std::optional<int32_t> ttxly) {
  OneDirectionSync request{std::string(mst), std::string(chieu), std::string(tu_ngay), std::string(den_ngay), tthai,
                         ttxly, true};
  auto reply = gdt_sync_invoices(env, *state, request);
  if (!reply) return reply.err();
  if (reply->success && !la_ket_qua_chuyen_huong(*reply)) bat_dau_backfill(env, state, mst);
  return reply;
}

}  // namespace sokara::tax_portal
