// The installation's one 32-byte secret: kept in `app.key` in the data folder, with a second copy in the credential
// store, made once on the first start and reused ever after.
#pragma once

#include <array>
#include <string>

#include "core/result.h"
#include "local_at_rest/key_store.h"

namespace sokara {

using AppKey = std::array<unsigned char, 32>;

// The key file's name inside the data folder.
inline constexpr const char* kAppKeyFileName = "app.key";

// Loads the key from `<data_dir>/app.key`, else restores the file from the credential-store copy, else makes and saves
// a new key; logs one "[crypto] app.key source=..." line. A present but damaged file is an error and is never
// replaced. The error text is the underlying description, without any prefix.
Result<AppKey> load_or_create_app_key(const std::string& data_dir, KeyStore& store);

// The first 12 lowercase hex digits of the SHA-256 of the key: safe to log, the same on every start with that key.
std::string app_key_fingerprint(const AppKey& key);

}  // namespace sokara
