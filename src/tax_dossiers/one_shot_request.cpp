#include "tax_dossiers/one_shot_request.h"

#include "core/uuid.h"
#include "tax_portal/session_call.h"

namespace sokara::tax_dossiers {

Result<std::string> etax_request_id(std::string_view action) {
  auto uuid = random_uuid();
  if (!uuid) return uuid.err();
  return std::string(action) + "_" + *uuid;
}

Result<Json> sidecar_request_once(const tax_portal::SidecarConfig& config, std::string_view action, Json payload) {
  auto id = etax_request_id(action);
  if (!id) return id.err();
  auto child = tax_portal::SidecarChild::start(config, tax_portal::kOneShotStartFailure);
  if (!child) return child.err();

  // The first line only says the sidecar has started; an output that has ended already still gets the request.
  if (auto ready = child->read_line(); !ready) return ready.err();
  auto data = tax_portal::send_one_request(*child, *id, action, payload, kNoErrorDetail);
  child->terminate();
  return data;
}

EtaxRequest sidecar_etax_request(tax_portal::SidecarConfig config) {
  return [config = std::move(config)](const std::string& action, Json payload) {
    return sidecar_request_once(config, action, std::move(payload));
  };
}

}  // namespace sokara::tax_dossiers
