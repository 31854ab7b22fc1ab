// The Secret Service backend of KeyStore. A desktop session without a bus or without a secret service must never make
// start-up wait or fail, so the bus is only used when its address is given explicitly (no auto-launch), the service
// is probed first, and every call is cut off by a deadline.
#include <gio/gio.h>
#include <libsecret/secret.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string_view>
#include <thread>

#include "core/thread.h"
#include "local_at_rest/key_store.h"

namespace sokara {
namespace {

using namespace std::chrono_literals;

constexpr auto kProbeTimeout = 2s;
constexpr auto kCallTimeout = 5s;
constexpr const char* kSecretsBusName = "org.freedesktop.secrets";

// Cancels a GIO call that outlives `limit`: the watchdog thread fires the cancellable unless the call returned first.
class Deadline {
 public:
  explicit Deadline(std::chrono::milliseconds limit)
      : cancellable_(g_cancellable_new()), watchdog_(start_thread("sokara-deadline", [this, limit] {
          std::unique_lock lock(mutex_);
          if (!done_cv_.wait_for(lock, limit, [this] { return done_; })) g_cancellable_cancel(cancellable_);
        })) {}
  ~Deadline() {
    {
      std::lock_guard lock(mutex_);
      done_ = true;
    }
    done_cv_.notify_one();
    watchdog_.join();
    g_object_unref(cancellable_);
  }
  Deadline(const Deadline&) = delete;
  Deadline& operator=(const Deadline&) = delete;

  GCancellable* cancellable() const { return cancellable_; }

 private:
  GCancellable* cancellable_;
  std::mutex mutex_;
  std::condition_variable done_cv_;
  bool done_ = false;
  std::thread watchdog_;
};

// Owns a GError and turns it into a message.
struct GErrorHolder {
  GError* error = nullptr;
  ~GErrorHolder() {
    if (error) g_error_free(error);
  }
  std::string text() const {
    return std::string("Secret Service báo lỗi: ") + (error ? error->message : "không rõ nguyên nhân");
  }
};

const SecretSchema* credential_schema() {
  static const SecretSchema schema = {"com.sokara.app.Credential",
                                      SECRET_SCHEMA_NONE,
                                      {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                       {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                       {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                      0,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr};
  return &schema;
}

bool reply_is_true(GDBusConnection* bus, const char* method, GVariant* args, const GVariantType* reply_type,
                   bool (*check)(GVariant*)) {
  Deadline deadline(kProbeTimeout);
  GErrorHolder err;
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", method, args, reply_type,
      G_DBUS_CALL_FLAGS_NO_AUTO_START,
      static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(kProbeTimeout).count()),
      deadline.cancellable(), &err.error);
  if (!reply) return false;
  bool result = check(reply);
  g_variant_unref(reply);
  return result;
}

bool name_has_owner(GVariant* reply) {
  gboolean owned = FALSE;
  g_variant_get(reply, "(b)", &owned);
  return owned;
}

bool name_is_activatable(GVariant* reply) {
  GVariantIter* names = nullptr;
  g_variant_get(reply, "(as)", &names);
  bool found = false;
  const char* name = nullptr;
  while (g_variant_iter_loop(names, "&s", &name)) found = found || std::string_view(name) == kSecretsBusName;
  g_variant_iter_free(names);
  return found;
}

// True when the session bus named in the environment answers and a secret service runs on it or can be started.
bool secret_service_reachable() {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (!address || !*address || std::string_view(address).starts_with("autolaunch:")) return false;
  Deadline deadline(kProbeTimeout);
  GErrorHolder err;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, deadline.cancellable(), &err.error);
  if (!bus) return false;
  // This is the process-wide connection libsecret uses as well: a bus that goes away must not end the application.
  g_dbus_connection_set_exit_on_close(bus, FALSE);
  bool reachable = reply_is_true(bus, "NameHasOwner", g_variant_new("(s)", kSecretsBusName), G_VARIANT_TYPE("(b)"),
                                 name_has_owner) ||
                   reply_is_true(bus, "ListActivatableNames", nullptr, G_VARIANT_TYPE("(as)"), name_is_activatable);
  g_object_unref(bus);
  return reachable;
}

class SecretServiceKeyStore final : public KeyStore {
 public:
  KeyStoreSecret read(const std::string& service, const std::string& account) override {
    Deadline deadline(kCallTimeout);
    GErrorHolder err;
    gchar* secret = secret_password_lookup_sync(credential_schema(), deadline.cancellable(), &err.error, "service",
                                                service.c_str(), "account", account.c_str(), nullptr);
    if (err.error) return {KeyStoreState::failed, {}, err.text()};
    if (!secret) return {KeyStoreState::no_entry, {}, {}};
    KeyStoreSecret out{KeyStoreState::found, secret, {}};
    secret_password_free(secret);  // wipes the copy libsecret handed out
    return out;
  }

  Status write(const std::string& service, const std::string& account, const std::string& secret) override {
    Deadline deadline(kCallTimeout);
    GErrorHolder err;
    std::string label = service + "/" + account;
    if (!secret_password_store_sync(credential_schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), secret.c_str(),
                                    deadline.cancellable(), &err.error, "service", service.c_str(), "account",
                                    account.c_str(), nullptr)) {
      return Err::failed(err.text());
    }
    return {};
  }

  Status remove(const std::string& service, const std::string& account) override {
    Deadline deadline(kCallTimeout);
    GErrorHolder err;
    secret_password_clear_sync(credential_schema(), deadline.cancellable(), &err.error, "service", service.c_str(),
                               "account", account.c_str(), nullptr);
    if (err.error) return Err::failed(err.text());
    return {};
  }
};

}  // namespace

std::unique_ptr<KeyStore> make_system_key_store() {
  if (secret_service_reachable()) return std::make_unique<SecretServiceKeyStore>();
  return std::make_unique<UnavailableKeyStore>();
}

}  // namespace sokara
