// The security policy of the embedded pages and the folders the asset protocol may serve.
#pragma once

#include <array>
#include <string_view>

namespace sokara::app_config {

// The Content-Security-Policy every embedded HTML page starts from; serving adds nonces and script hashes.
inline constexpr std::string_view kContentSecurityPolicy =
    "default-src 'self'; img-src 'self' data: blob: asset: http://asset.localhost https://asset.localhost; "
    "media-src 'self' blob: asset: http://asset.localhost https://asset.localhost; "
    "style-src 'self' 'unsafe-inline'; script-src 'self' 'wasm-unsafe-eval' blob:; worker-src 'self' blob:; "
    "connect-src 'self' ipc: http://ipc.localhost blob: data: https: http://localhost:* http://127.0.0.1:*; "
    "object-src 'self' blob: asset: http://asset.localhost https://asset.localhost";
static_assert(kContentSecurityPolicy.size() == 463);

// The asset protocol serves only files below these folders, in this order: the data folder, the web view's local
// folder and the installed resources. "/**" means any file at any depth below.
inline constexpr std::array<std::string_view, 3> kAssetScopePatterns = {"$APPDATA/**", "$APPLOCALDATA/**",
                                                                        "$RESOURCE/**"};

// Placeholders that the build writes into the nonce attribute of inline script and style elements of the embedded
// HTML files; serving replaces each occurrence with a fresh nonce.
inline constexpr std::string_view kScriptNonceToken = "__SOKARA_SCRIPT_NONCE__";
inline constexpr std::string_view kStyleNonceToken = "__SOKARA_STYLE_NONCE__";

}  // namespace sokara::app_config
