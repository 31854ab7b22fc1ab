/*
 * Implements the two stores that need no system service: one answers each call with the same fixed
 * message, the other keeps its secrets in a map for as long as the object lives.
 */
#include "local_at_rest/key_store.h"

namespace sokara {
namespace {
constexpr const char* kUnavailable = "Kho thông tin xác thực của hệ thống không khả dụng";
}  // namespace

KeyStoreSecret UnavailableKeyStore::read(const std::string&, const std::string&) {
  return {KeyStoreState::unavailable, {}, kUnavailable};
}

Status UnavailableKeyStore::write(const std::string&, const std::string&, const std::string&) {
  return Err::failed(kUnavailable);
}

Status UnavailableKeyStore::remove(const std::string&, const std::string&) { return Err::failed(kUnavailable); }

KeyStoreSecret InMemoryKeyStore::read(const std::string& service, const std::string& account) {
  auto it = entries_.find({service, account});
  if (it == entries_.end()) return {KeyStoreState::no_entry, {}, {}};
  return {KeyStoreState::found, it->second, {}};
}

Status InMemoryKeyStore::write(const std::string& service, const std::string& account, const std::string& secret) {
  entries_[{service, account}] = secret;
  // Overwriting an entry counts as well, even with an identical secret.
  ++writes_;
  return {};
}

Status InMemoryKeyStore::remove(const std::string& service, const std::string& account) {
  // Erasing an absent key does nothing, hence the unconditional success.
  entries_.erase({service, account});
  return {};
}

}  // namespace sokara
