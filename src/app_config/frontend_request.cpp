/*
 * Answers a page request from the embedded front end. handle_frontend_request cuts the URI down to
 * a path, resolve_request tries several table keys for it, and an HTML hit goes through
 * build_csp_header, which puts fresh nonces into the page and the same nonces into its policy.
 * Errors travel up as Result values and become a plain-text response at the end.
 */
#include "app_config/frontend_request.h"

#include <openssl/rand.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "app_config/content_type.h"
#include "app_config/security.h"
#include "app_config/uri_internal.h"
#include "core/utf8.h"

namespace sokara::app_config {

namespace {

constexpr std::string_view kEntryPage = "index.html";
constexpr std::string_view kNotFoundPrefix = "asset not found: ";
constexpr const char* kRandomFailedText = "Không tạo được số ngẫu nhiên cho chính sách bảo mật của trang";

struct Directive {
  std::string name;
  std::vector<std::string> sources;
};

// "a b c; d e" -> {a: [b, c]}, {d: [e]}; pieces are trimmed and words split at single spaces.
std::vector<Directive> parse_policy(std::string_view policy) {
  std::vector<Directive> directives;
  size_t start = 0;
  // The bound is inclusive so that text after the last ";" is handled too; a final empty piece is
  // skipped, and end + 1 then passes the size and ends the loop.
  while (start <= policy.size()) {
    size_t end = policy.find(';', start);
    if (end == std::string_view::npos) end = policy.size();
    std::string_view piece = policy.substr(start, end - start);
    while (!piece.empty() && piece.front() == ' ') piece.remove_prefix(1);
    while (!piece.empty() && piece.back() == ' ') piece.remove_suffix(1);
    if (!piece.empty()) {
      Directive d;
      size_t word_start = 0;
      while (word_start <= piece.size()) {
        size_t word_end = piece.find(' ', word_start);
        if (word_end == std::string_view::npos) word_end = piece.size();
        std::string word(piece.substr(word_start, word_end - word_start));
        // The piece was trimmed and is not empty, so its first word is never empty and this test
        // holds for that word alone.
        if (d.name.empty()) {
          d.name = std::move(word);
        } else {
          d.sources.push_back(std::move(word));
        }
        word_start = word_end + 1;
      }
      directives.push_back(std::move(d));
    }
    start = end + 1;
  }
  return directives;
}

// The reverse of parse_policy: {a: [b, c]}, {d: [e]} becomes "a b c; d e", with no separator at
// the end.
std::string write_policy(const std::vector<Directive>& directives) {
  std::string out;
  for (const Directive& d : directives) {
    if (!out.empty()) out += "; ";
    out += d.name;
    for (const std::string& s : d.sources) out += " " + s;
  }
  return out;
}

// Replaces every occurrence of `token` in `html` with its own random number; the numbers in order of occurrence.
Result<std::vector<std::string>> replace_token(std::string& html, std::string_view token) {
  std::vector<std::string> nonces;
  // `token` must not be empty: an empty one would match at every position and the loop would never
  // end.
  for (size_t pos = html.find(token); pos != std::string::npos; pos = html.find(token, pos)) {
    uint64_t value = 0;
    // On failure `html` may already be partly rewritten, so the caller must drop it.
    if (RAND_bytes(reinterpret_cast<unsigned char*>(&value), sizeof value) != 1) return Err::failed(kRandomFailedText);
    std::string nonce = std::to_string(value);
    html.replace(pos, token.size(), nonce);
    // Steps over the inserted digits so that the search resumes in the original text.
    pos += nonce.size();
    nonces.push_back(std::move(nonce));
  }
  return nonces;
}

void extend_directive(std::vector<Directive>& directives, std::string_view name, const std::vector<std::string>& nonces,
                      const std::vector<std::string_view>& hashes) {
  // With nothing to add the policy stays as configured; not even 'self' is put in.
  if (nonces.empty() && hashes.empty()) return;
  Directive* d = nullptr;
  for (Directive& existing : directives) {
    if (existing.name == name) d = &existing;
  }
  if (!d) d = &directives.emplace_back(Directive{std::string(name), {}});
  // A script-src or style-src created here replaces default-src for its kind in the browser, so
  // 'self' is needed to keep files of the page's own origin loadable.
  if (std::find(d->sources.begin(), d->sources.end(), "'self'") == d->sources.end()) d->sources.push_back("'self'");
  // Nonces are bare numbers and get their quotes and prefix here, 42 becoming 'nonce-42'; hashes
  // come from the table already quoted.
  for (const std::string& n : nonces) d->sources.push_back("'nonce-" + n + "'");
  for (std::string_view h : hashes) d->sources.emplace_back(h);
}

}  // namespace

// Splits at both kinds of slash and drops empty segments: "a//b\c/" becomes "/a/b/c", and an empty
// name becomes "/". Segments such as ".." are kept as ordinary text, since the key is only
// compared with table keys and never opens a file.
std::string normalise_key(std::string_view name) {
  std::string key;
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = name.size();
    if (end > start) key.append("/").append(name.substr(start, end - start));
    start = end + 1;
  }
  return key.empty() ? "/" : key;
}

// The returned header and html belong together: the browser runs a nonce-marked script only when
// the header of the same response names its nonce. `key` must be the page's table key, as it
// selects the page's own hashes.
Result<CspHeader> build_csp_header(const EmbeddedFrontend& frontend, std::string_view html, std::string_view key) {
  std::vector<Directive> directives = parse_policy(kContentSecurityPolicy);
  std::vector<std::string_view> script_hashes;
  std::vector<std::string_view> style_hashes;
  for (const CspSource& s : page_csp_sources(frontend, key)) {
    (s.kind == CspKind::script ? script_hashes : style_hashes).push_back(s.text);
  }
  CspHeader out{.header = {}, .html = std::string(html)};
  auto script_nonces = replace_token(out.html, kScriptNonceToken);
  if (!script_nonces) return script_nonces.err();
  extend_directive(directives, "script-src", *script_nonces, script_hashes);
  auto style_nonces = replace_token(out.html, kStyleNonceToken);
  if (!style_nonces) return style_nonces.err();
  extend_directive(directives, "style-src", *style_nonces, style_hashes);
  out.header = write_policy(directives);
  return out;
}

Result<ResolvedAsset> resolve_request(const EmbeddedFrontend& frontend, std::string_view path,
                                      FrontendPrefetch* prefetch) {
  // Only one trailing slash goes, so "/" becomes empty and leads to the entry page, while
  // "/about/" is looked up as "about".
  if (path.ends_with('/')) path.remove_suffix(1);
  // Escapes are decoded first because they can themselves produce invalid UTF-8.
  std::string name = replace_invalid_utf8(percent_decode(path));
  if (name.empty()) {
    name = kEntryPage;
  } else if (name.front() == '/') {
    name.erase(0, 1);
  }

  // For "about" the keys are "/about", "/about.html", "/about/index.html" and "/index.html". The
  // last one lets a route known only to the page's scripts receive the entry page, so the
  // not-found error below needs an entry page that is absent or does not decode.
  const std::string candidates[] = {normalise_key(name), normalise_key(name + ".html"),
                                    normalise_key(name + "/index.html"), normalise_key(kEntryPage)};
  for (const std::string& key : candidates) {
    std::optional<std::string> bytes = prefetch ? prefetch->take(key) : std::nullopt;
    // The prefetch hands a file out once, so later requests for it are decoded from the table.
    if (!bytes) bytes = lookup_asset(frontend, key);
    if (!bytes) continue;
    ResolvedAsset asset;
    // Tests the key that matched, not the requested name, so a route answered with the entry page
    // gets its policy too.
    if (key.ends_with(".html")) {
      auto csp = build_csp_header(frontend, replace_invalid_utf8(*bytes), key);
      if (!csp) return csp.err();
      asset.bytes = std::move(csp->html);
      asset.csp = std::move(csp->header);
    } else {
      asset.bytes = std::move(*bytes);
    }
    asset.content_type = content_type_for(name, asset.bytes);
    return asset;
  }
  return Err::not_found(std::string(kNotFoundPrefix) + name);
}

HttpResponse handle_frontend_request(const EmbeddedFrontend& frontend, std::string_view uri, std::string_view origin,
                                     FrontendPrefetch* prefetch) {
  std::string_view path = without_query(uri);
  // A URI that does not start with `origin` gives an empty path and thus the entry page.
  path = path.starts_with(origin) ? path.substr(origin.size()) : std::string_view{};

  HttpResponse response;
  // Added before the lookup so that error responses carry it as well.
  if (!origin.empty()) response.headers.emplace_back("Access-Control-Allow-Origin", origin);
  auto resolved = resolve_request(frontend, path, prefetch);
  if (!resolved) {
    // Every failure is answered with 500, a missing asset included.
    response.status = 500;
    response.headers.emplace_back("Content-Type", "text/plain");
    response.body = resolved.error();
    return response;
  }
  response.headers.emplace_back("Content-Type", resolved->content_type);
  if (resolved->csp) response.headers.emplace_back("Content-Security-Policy", *resolved->csp);
  response.body = std::move(resolved->bytes);
  return response;
}

}  // namespace sokara::app_config
