// One request of the tax e-portal in a sidecar of its own: the child is started, its first line awaited, one request
// written under an id made of the action and a random UUID, the reply with that id read, and the child killed.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "core/json.h"
#include "core/result.h"
#include "tax_portal/sidecar_process.h"

namespace sokara::tax_dossiers {

// The text of tax_portal::send_one_request for an output that ends before the reply.
inline constexpr const char* kEndedBeforeReply = "Sidecar kết thúc trước khi trả kết quả";
inline constexpr const char* kNoErrorDetail = "Sidecar không trả lỗi chi tiết";

// The e-tax portal as the dossier commands reach it: one action with its payload, answered with the reply's `data`
// (null when it has none) or a failure text. Tests put a recording or slow one in its place.
using EtaxRequest = std::function<Result<Json>(const std::string& action, Json payload)>;

// A request id: the action, "_" and a new random UUID.
Result<std::string> etax_request_id(std::string_view action);

// Runs one request in a fresh sidecar. Fails with the sidecar's start texts, a read, write or JSON reader's text,
// kEndedBeforeReply when the output ends first, or the reply's error text (kNoErrorDetail when it has none). Every
// way out kills and reaps the child; every wait is bounded by the configuration's inactivity limit.
Result<Json> sidecar_request_once(const tax_portal::SidecarConfig& config, std::string_view action, Json payload);

// sidecar_request_once over a fixed configuration.
EtaxRequest sidecar_etax_request(tax_portal::SidecarConfig config);

}  // namespace sokara::tax_dossiers
