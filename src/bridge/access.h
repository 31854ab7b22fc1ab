// Who may use the bridge: the per-run token, and the Host and Origin a loopback page on our port must carry.
#pragma once

#include <string>
#include <string_view>

#include "core/result.h"

namespace sokara::bridge {

// 32 bytes from the system's secure random source as 64 lower-case hex digits.
Result<std::string> new_token();

// Equal texts, compared in time that does not depend on where they differ.
bool same_token(std::string_view presented, std::string_view expected);

// The Host header of a request to our port: "127.0.0.1:PORT" or "localhost:PORT" (host part in any case).
// Anything else means a page of another name reached us (DNS rebinding).
bool host_allowed(std::string_view host, int port);

// A present Origin header must be our own page: "http://127.0.0.1:PORT" or "http://localhost:PORT".
bool origin_allowed(std::string_view origin, int port);

// The name of the token cookie for a port; per port, because browsers share cookies between ports of one host.
std::string token_cookie_name(int port);

// The value of cookie `name` in one Cookie header ("a=1; b=2"), or empty.
std::string cookie_value(std::string_view header, std::string_view name);

}  // namespace sokara::bridge
