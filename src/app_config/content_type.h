// The content type of a served file: its bytes first (magic numbers), then the extension of its name.
#pragma once

#include <optional>
#include <string_view>

namespace sokara::app_config {

// The type that the file's first bytes announce (images, fonts, PDF, archives, HTML, XML, shell scripts); none when
// no signature matches.
std::optional<std::string_view> sniff_content_type(std::string_view bytes);

// The type of the extension (the text after the name's last ".", or the whole name) in the embedded table; none
// for an extension the table does not list.
std::optional<std::string_view> extension_content_type(std::string_view name);

// Sniffs the bytes (skipped for ".svg" names), then maps the extension; `fallback` when neither knows the file.
// The embedded front end uses the default fallback "text/html", so route-like names serve the entry page as HTML.
std::string_view content_type_for(std::string_view name, std::string_view bytes,
                                  std::string_view fallback = "text/html");

}  // namespace sokara::app_config
