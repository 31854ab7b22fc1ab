// Rules about addresses that leave the application: their scheme and origin, which ones the desktop's default
// handler may open, and the URL test of the shell-open service.
#pragma once

#include <string>
#include <string_view>

namespace sokara::shell_services {

// The scheme of an address as RFC 3986 spells it (a letter, then letters, digits, "+", "-", "."), lower-cased;
// empty when the address has none.
std::string uri_scheme(std::string_view uri);

// "scheme://host[:port]" of an address, scheme and host in lower case and any user part dropped; empty for an
// address without an authority ("mailto:", "about:blank").
std::string uri_origin(std::string_view uri);

// True for the addresses the default handler may open: "http://", "https://", "mailto:" and "tel:" (scheme in any
// case) with something after the scheme.
bool opens_externally(std::string_view uri);

// The URL test of "plugin:shell|open": the address begins with "mailto:", "tel:", "http://" or "https://", then
// has a Unicode word character (a letter, mark, decimal digit or connector in any script), then at least one more
// character that is not a line feed. So "https://ab" and "tel:12" pass; "https://a", "tel:1", "ftp://x.y" and
// "/etc/passwd" do not.
bool shell_open_admits(std::string_view url);

}  // namespace sokara::shell_services
