// The operating system's credential store, behind one small interface: the Secret Service (libsecret) on a desktop
// session, an always-unavailable store where there is none, and an in-memory store for tests.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>

#include "core/result.h"

namespace sokara {

// The entry that holds the second copy of the app key.
inline constexpr const char* kKeyringService = "sokara-service";
inline constexpr const char* kKeyringAccount = "encryption-key";

// What a read found. `unavailable` (no store on this machine) is distinct from `no_entry` (a store without the entry)
// and from `failed` (the store answered with an error).
enum class KeyStoreState { found, no_entry, unavailable, failed };

// The outcome of one read: the secret when `state` is `found`, else a description in `error` (empty for no_entry).
struct KeyStoreSecret {
  KeyStoreState state = KeyStoreState::no_entry;
  std::string secret;
  std::string error;
};

// A store of text secrets addressed by (service, account). Implementations never block for long and never throw.
class KeyStore {
 public:
  virtual ~KeyStore() = default;

  // Reads the secret of (service, account).
  virtual KeyStoreSecret read(const std::string& service, const std::string& account) = 0;

  // Creates or replaces the secret of (service, account); an error when the store is unavailable or refuses.
  virtual Status write(const std::string& service, const std::string& account, const std::string& secret) = 0;

  // Deletes the entry of (service, account); deleting a missing entry succeeds.
  virtual Status remove(const std::string& service, const std::string& account) = 0;
};

// The Secret Service store when $DBUS_SESSION_BUS_ADDRESS names a session bus on which a secret service answers
// within a short time-out; otherwise a store whose every call reports "not available". Never auto-launches a bus.
std::unique_ptr<KeyStore> make_system_key_store();

// A store that exists nowhere: reads are `unavailable`, writes and deletes fail.
class UnavailableKeyStore final : public KeyStore {
 public:
  KeyStoreSecret read(const std::string& service, const std::string& account) override;
  Status write(const std::string& service, const std::string& account, const std::string& secret) override;
  Status remove(const std::string& service, const std::string& account) override;
};

// A store kept in memory, for tests; counts writes so that a test can tell "not touched" from "rewritten".
class InMemoryKeyStore final : public KeyStore {
 public:
  KeyStoreSecret read(const std::string& service, const std::string& account) override;
  Status write(const std::string& service, const std::string& account, const std::string& secret) override;
  Status remove(const std::string& service, const std::string& account) override;

  // How many writes succeeded since construction.
  size_t write_count() const { return writes_; }

 private:
  std::map<std::pair<std::string, std::string>, std::string> entries_;
  size_t writes_ = 0;
};

}  // namespace sokara
