// Helpers shared by the tests of the embedded front end.
#pragma once

#include <openssl/evp.h>
#include <openssl/sha.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "app_config/embedded_frontend.h"
#include "support/temp_dir.h"

namespace sokara::app_config {

// Defined by the table generated from tests/fixtures/app_config/site.
const EmbeddedFrontend& test_site_frontend();

namespace testing_support {

using sokara::testing::contents;

// "'sha256-" + base64 of the digest + "'", computed independently of the generator.
inline std::string sha256_source(std::string_view bytes) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
  unsigned char b64[64] = {};
  EVP_EncodeBlock(b64, digest, SHA256_DIGEST_LENGTH);
  return "'sha256-" + std::string(reinterpret_cast<char*>(b64)) + "'";
}

// The policy as directive name -> its sources in order.
inline std::map<std::string, std::vector<std::string>> parse_policy(std::string_view header) {
  std::map<std::string, std::vector<std::string>> out;
  std::istringstream directives{std::string(header)};
  std::string directive;
  while (std::getline(directives, directive, ';')) {
    std::istringstream words(directive);
    std::string name, word;
    words >> name;
    auto& sources = out[name];
    while (words >> word) sources.push_back(word);
  }
  return out;
}

// The numbers of every `nonce="N"` attribute of a page, in order.
inline std::vector<std::string> nonce_attributes(const std::string& html) {
  std::vector<std::string> out;
  const std::string marker = "nonce=\"";
  for (size_t pos = html.find(marker); pos != std::string::npos; pos = html.find(marker, pos + 1)) {
    size_t start = pos + marker.size();
    out.push_back(html.substr(start, html.find('"', start) - start));
  }
  return out;
}

}  // namespace testing_support
}  // namespace sokara::app_config
