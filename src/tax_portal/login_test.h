// The portal login test of a tax code and password just typed: one login on a sidecar of its own under the portal
// lock (the running backfill is asked to stop first); on success the company of the reported (or typed) tax code is
// saved and active, the password stored sealed with the app key, and a redirect to another tax code followed.
#pragma once

#include <string_view>

#include "core/result.h"
#include "db/app_state.h"
#include "records/fields.h"
#include "tax_portal/portal_env.h"
#include "tax_portal/records.h"

namespace sokara::tax_portal {

// The body of kiem_tra_ket_noi: success with LoginTestResult; a refused login or no login reply is the failure
// reply (nothing written); every other failure is the error text.
Result<records::ApiReply<LoginTestResult>> kiem_tra_ket_noi_gdt(const PortalEnv& env, const AppState& state,
                                                                std::string_view mst, std::string_view mat_khau);

}  // namespace sokara::tax_portal
