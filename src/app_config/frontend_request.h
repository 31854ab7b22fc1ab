// How a request for a front-end file becomes a response: path resolution with the entry-page fallback, the
// content type and the page's Content-Security-Policy header with fresh nonces.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "app_config/embedded_frontend.h"
#include "app_config/frontend_prefetch.h"
#include "app_config/http_response.h"
#include "core/result.h"

namespace sokara::app_config {

// A name as a table key: "/" and "\" both separate, empty components drop out, ".." stays; always a leading "/"
// and no trailing one (unless the key is "/").
std::string normalise_key(std::string_view name);

// The policy header of one HTML response and the page text with every nonce token replaced.
struct CspHeader {
  std::string header;
  std::string html;
};

// Replaces each nonce token of `html` with a fresh random number and extends the configured policy: "script-src"
// and "style-src" gain "'self'" (if missing), one nonce source per replaced token, then the page's hashes. The error
// is a Vietnamese text when the system's random source fails.
Result<CspHeader> build_csp_header(const EmbeddedFrontend& frontend, std::string_view html, std::string_view key);

// The file a request path resolves to.
struct ResolvedAsset {
  std::string bytes;
  std::string content_type;
  std::optional<std::string> csp;  // HTML pages only
};

// Resolves a request path (no query) by trying the decoded name, name + ".html", name + "/index.html", then
// "index.html". The error is "asset not found: " + the decoded name when even the entry page is missing. A file that
// `prefetch` holds is taken from it instead of being decoded again.
Result<ResolvedAsset> resolve_request(const EmbeddedFrontend& frontend, std::string_view path,
                                      FrontendPrefetch* prefetch = nullptr);

// Answers one request of the window's front-end scheme or of the bridge: `uri` is cut at "?" or "#" and `origin`
// is taken off its front (a URI that does not start with it asks for the entry page); 200 with the file, or 500
// with the error text. A non-empty `origin` is also sent as Access-Control-Allow-Origin; the bridge, which sees
// paths of its own origin only, passes an empty one. `prefetch`: as for resolve_request.
HttpResponse handle_frontend_request(const EmbeddedFrontend& frontend, std::string_view uri, std::string_view origin,
                                     FrontendPrefetch* prefetch = nullptr);

}  // namespace sokara::app_config
