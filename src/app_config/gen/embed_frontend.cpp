// Build tool: turns the front end's build output into a C++ source holding the EmbeddedFrontend table.
//
//   embed_frontend DIST_DIR OUTPUT_CPP FUNCTION_NAME
//
// Every file below DIST_DIR becomes one key ("/" + its relative path). HTML files first get the nonce tokens written
// into their inline script and style elements; then every distinct content is Brotli-compressed once (22-bit
// window) and keys with identical files share that stream. Script files (.js, .mjs) get a "'sha256-…'" source each,
// ordered by file name ignoring case; every HTML file gets an (empty) list of page sources. A missing DIST_DIR gives
// an empty table. The output is rewritten only when its text changes, so an unchanged front end compiles nothing.
#include <brotli/encode.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app_config/security.h"

namespace fs = std::filesystem;
using sokara::app_config::kScriptNonceToken;
using sokara::app_config::kStyleNonceToken;

namespace {

constexpr int kBrotliQuality = 11;
constexpr int kBrotliWindowBits = 22;

struct File {
  std::string key;
  std::string bytes;
  size_t blob = 0;
};

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool read_whole(const fs::path& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream buffer;
  buffer << in.rdbuf();
  out = buffer.str();
  return static_cast<bool>(in) || in.eof();
}

// Adds nonce="TOKEN" to every <script> without src and every <style> that has no nonce yet. Tags are found by
// name followed by a blank, "/" or ">", in any letter case.
std::string add_nonce_tokens(const std::string& html) {
  const std::string lowered = lower(html);
  std::string out;
  size_t copied = 0;
  for (size_t pos = lowered.find('<'); pos != std::string::npos; pos = lowered.find('<', pos + 1)) {
    std::string_view token;
    size_t name_end = 0;
    for (auto [tag, tok] : {std::pair{std::string_view("<script"), kScriptNonceToken},
                            std::pair{std::string_view("<style"), kStyleNonceToken}}) {
      if (lowered.compare(pos, tag.size(), tag) != 0) continue;
      size_t after = pos + tag.size();
      if (after < lowered.size() && std::string_view(" \t\r\n/>").find(lowered[after]) != std::string_view::npos) {
        token = tok;
        name_end = after;
      }
    }
    if (token.empty()) continue;
    size_t tag_end = lowered.find('>', name_end);
    if (tag_end == std::string::npos) break;
    std::string_view attributes = std::string_view(lowered).substr(name_end, tag_end - name_end);
    bool has_source = token == kScriptNonceToken && attributes.find("src=") != std::string_view::npos;
    if (has_source || attributes.find("nonce=") != std::string_view::npos) continue;
    out.append(html, copied, name_end - copied);
    out.append(" nonce=\"").append(token).append("\"");
    copied = name_end;
  }
  out.append(html, copied, std::string::npos);
  return out;
}

std::string sha256_source(const std::string& bytes) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
  unsigned char encoded[4 * ((SHA256_DIGEST_LENGTH + 2) / 3) + 1];
  EVP_EncodeBlock(encoded, digest, SHA256_DIGEST_LENGTH);
  return "'sha256-" + std::string(reinterpret_cast<char*>(encoded)) + "'";
}

bool compress(const std::string& in, std::string& out) {
  size_t size = BrotliEncoderMaxCompressedSize(in.size());
  if (size == 0) size = in.size() + 1024;
  out.resize(size);
  if (!BrotliEncoderCompress(kBrotliQuality, kBrotliWindowBits, BROTLI_MODE_GENERIC, in.size(),
                             reinterpret_cast<const uint8_t*>(in.data()), &size,
                             reinterpret_cast<uint8_t*>(out.data()))) {
    return false;
  }
  out.resize(size);
  return true;
}

// A C++ string literal of arbitrary bytes, every byte escaped so no escape can run into the next character.
void write_bytes_literal(std::ostream& os, const std::string& bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i % 64 == 0) os << (i ? "\"\n    \"" : "\n    \"");
    auto b = static_cast<unsigned char>(bytes[i]);
    os << "\\x" << kHex[b >> 4] << kHex[b & 15];
  }
  os << (bytes.empty() ? "\"\"" : "\"");
}

// A key as a C++ string literal: keys are paths, so only quotes, backslashes and control bytes need escaping.
std::string quoted(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\' || c < 0x20 || c >= 0x7f) {
      static constexpr char kHex[] = "0123456789abcdef";
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
      out += "\" \"";  // ends the escape, so a following hex digit is not swallowed
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

bool collect(const fs::path& dist, std::vector<File>& files) {
  std::error_code ec;
  if (!fs::is_directory(dist, ec)) return true;
  for (auto it = fs::recursive_directory_iterator(dist, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (!it->is_regular_file()) continue;
    File f;
    f.key = "/" + fs::relative(it->path(), dist).generic_string();
    if (!read_whole(it->path(), f.bytes)) {
      std::cerr << "embed_frontend: cannot read " << it->path() << "\n";
      return false;
    }
    if (f.key.ends_with(".html")) f.bytes = add_nonce_tokens(f.bytes);
    files.push_back(std::move(f));
  }
  if (ec) {
    std::cerr << "embed_frontend: cannot list " << dist << ": " << ec.message() << "\n";
    return false;
  }
  std::sort(files.begin(), files.end(), [](const File& a, const File& b) { return a.key < b.key; });
  return true;
}

std::string generate(std::vector<File>& files, const std::string& function) {
  std::ostringstream os;
  os << "// Generated by embed_frontend from the front end's build output. Do not edit.\n"
     << "#include \"app_config/embedded_frontend.h\"\n\n"
     << "namespace sokara::app_config {\n\nnamespace {\n\n";

  std::map<std::string, size_t> blob_of;  // identical files are stored once
  for (File& f : files) {
    auto [it, added] = blob_of.try_emplace(f.bytes, blob_of.size());
    f.blob = it->second;
    if (!added) continue;
    std::string compressed;
    if (!compress(f.bytes, compressed)) {
      std::cerr << "embed_frontend: cannot compress " << f.key << "\n";
      std::exit(1);
    }
    os << "// " << f.key << ": " << f.bytes.size() << " bytes\n"
       << "constexpr char kBlob" << f.blob << "[] =";
    write_bytes_literal(os, compressed);
    os << ";\n";
  }

  os << "\nconstexpr AssetEntry kAssets[] = {\n";
  for (const File& f : files) {
    os << "    {" << quoted(f.key) << ", {kBlob" << f.blob << ", sizeof kBlob" << f.blob << " - 1}},\n";
  }
  os << "    {\"\", {}}};\n";

  std::vector<const File*> scripts;
  for (const File& f : files) {
    if (f.key.ends_with(".js") || f.key.ends_with(".mjs")) scripts.push_back(&f);
  }
  auto file_name = [](const File* f) { return lower(f->key.substr(f->key.rfind('/') + 1)); };
  std::stable_sort(scripts.begin(), scripts.end(),
                   [&](const File* a, const File* b) { return file_name(a) < file_name(b); });
  os << "\nconstexpr CspSource kGlobalSources[] = {\n";
  for (const File* f : scripts) os << "    {CspKind::script, \"" << sha256_source(f->bytes) << "\"},\n";
  os << "    {CspKind::script, \"\"}};\n";

  os << "\nconstexpr PageCsp kPages[] = {\n";
  size_t pages = 0;
  for (const File& f : files) {
    if (!f.key.ends_with(".html")) continue;
    os << "    {" << quoted(f.key) << ", {}},\n";
    ++pages;
  }
  os << "    {\"\", {}}};\n";

  // Each array carries one unused last element, so none is ever empty; the spans leave it out.
  os << "\n}  // namespace\n\n"
     << "const EmbeddedFrontend& " << function << "() {\n"
     << "  static constexpr EmbeddedFrontend kFrontend{\n"
     << "      .assets = {kAssets, " << files.size() << "},\n"
     << "      .global_sources = {kGlobalSources, " << scripts.size() << "},\n"
     << "      .pages = {kPages, " << pages << "},\n"
     << "  };\n"
     << "  return kFrontend;\n"
     << "}\n\n"
     << "}  // namespace sokara::app_config\n";
  return os.str();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: embed_frontend DIST_DIR OUTPUT_CPP FUNCTION_NAME\n";
    return 2;
  }
  std::vector<File> files;
  if (!collect(argv[1], files)) return 1;
  std::string text = generate(files, argv[3]);

  std::string existing;
  if (read_whole(argv[2], existing) && existing == text) return 0;
  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  if (!out) {
    std::cerr << "embed_frontend: cannot write " << argv[2] << "\n";
    return 1;
  }
  return 0;
}
