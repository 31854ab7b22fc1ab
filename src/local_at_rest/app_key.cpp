#include "local_at_rest/app_key.h"

#include <fmt/format.h>
#include <openssl/crypto.h>
#include <openssl/rand.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <span>
#include <system_error>

#include "core/base64.h"
#include "core/digest.h"
#include "core/fs.h"
#include "core/log.h"
#include "core/utf8.h"

namespace sokara {
namespace {

namespace fs = std::filesystem;

// Holds key material in a string and wipes it when it goes out of scope.
struct SecretText {
  std::string text;
  ~SecretText() { OPENSSL_cleanse(text.data(), text.size()); }
};

Err wrong_length(size_t length) {
  return Err::failed(
      fmt::format("app.key không hợp lệ ({} bytes, cần 32). Không tạo key mới để dữ liệu đã mã hóa không bị mất; "
                  "hãy khôi phục app.key từ bản sao lưu.",
                  length));
}

AppKey to_key(std::string_view bytes) {
  AppKey key{};
  std::copy(bytes.begin(), bytes.end(), key.begin());
  return key;
}

std::string encode_key(const AppKey& key) {
  return base64_encode(std::string_view(reinterpret_cast<const char*>(key.data()), key.size()));
}

void log_source(std::string_view source, const AppKey& key) {
  log_line("crypto", fmt::format("app.key source={} bytes={} fp={}", source, key.size(), app_key_fingerprint(key)));
}

// The key file lives in a folder only its owner may enter and is readable by its owner alone.
Status write_key_file(const std::string& data_dir, const std::string& path, const std::string& text) {
  if (auto made = create_private_folders(data_dir); !made) return made.err();
  // Best effort: the file's own mode already keeps other users out where the folder is not ours to change.
  (void)::chmod(data_dir.c_str(), 0700);
  return write_file_atomic(path, text, 0600);
}

Result<AppKey> load_from_file(const std::string& path, KeyStore& store) {
  auto read = read_file(path);
  if (!read) return read.err();
  SecretText raw{std::move(read).value()};
  if (!is_valid_utf8(raw.text)) return Err::failed("app.key không phải văn bản UTF-8 hợp lệ");
  auto decoded = base64_decode(trim_unicode_space(raw.text));
  if (!decoded) return decoded.err();
  SecretText bytes{std::move(decoded).value()};
  if (bytes.text.size() != AppKey{}.size()) return wrong_length(bytes.text.size());
  // Refreshed on every start, so a lost or damaged second copy heals itself; a store that refuses changes nothing.
  (void)store.write(kKeyringService, kKeyringAccount, raw.text);
  AppKey key = to_key(bytes.text);
  log_source("file", key);
  return key;
}

// The key from the credential-store copy; none when the copy is absent, unreadable or not base64.
std::optional<Result<AppKey>> load_from_store(const std::string& data_dir, const std::string& path, KeyStore& store) {
  KeyStoreSecret entry = store.read(kKeyringService, kKeyringAccount);
  SecretText secret{std::move(entry.secret)};
  if (entry.state != KeyStoreState::found) return std::nullopt;
  auto decoded = base64_decode(trim_unicode_space(secret.text));
  if (!decoded) return std::nullopt;
  SecretText bytes{std::move(decoded).value()};
  if (bytes.text.size() != AppKey{}.size()) return Result<AppKey>(wrong_length(bytes.text.size()));
  AppKey key = to_key(bytes.text);
  SecretText text{encode_key(key)};
  if (Status written = write_key_file(data_dir, path, text.text); !written) {
    return Result<AppKey>(written.err());
  }
  log_source("keyring→file", key);
  return Result<AppKey>(key);
}

Result<AppKey> create_new(const std::string& data_dir, const std::string& path, KeyStore& store) {
  AppKey key{};
  if (RAND_bytes(key.data(), static_cast<int>(key.size())) != 1) {
    return Err::failed("không lấy được byte ngẫu nhiên an toàn từ hệ điều hành");
  }
  SecretText text{encode_key(key)};
  // The file comes first: a key that could not be saved is never used, so nothing is encrypted under it.
  if (Status written = write_key_file(data_dir, path, text.text); !written) return written.err();
  (void)store.write(kKeyringService, kKeyringAccount, text.text);
  log_source("generated_new", key);
  return key;
}

}  // namespace

std::string app_key_fingerprint(const AppKey& key) {
  const auto digest = sha256(std::string_view(reinterpret_cast<const char*>(key.data()), key.size()));
  return to_hex(std::span<const std::uint8_t>(digest.data(), 6));
}

Result<AppKey> load_or_create_app_key(const std::string& data_dir, KeyStore& store) {
  const std::string path = data_dir + "/" + kAppKeyFileName;
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0) return load_from_file(path, store);
  if (auto restored = load_from_store(data_dir, path, store)) return std::move(*restored);
  return create_new(data_dir, path, store);
}

}  // namespace sokara
