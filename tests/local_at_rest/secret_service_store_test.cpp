// The system credential store must degrade to "not available" without waiting whenever there is no secret service:
// no session bus at all, a bus address that leads nowhere, or a bus on which no secret service runs.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>

#include <chrono>
#include <string>

#include "local_at_rest/key_store.h"

namespace sokara {
namespace {

// Restores the session bus address of the test process when the test ends.
class BusAddress {
 public:
  BusAddress() {
    if (const char* old = getenv("DBUS_SESSION_BUS_ADDRESS")) old_ = old;
  }
  ~BusAddress() {
    if (old_.empty()) {
      unsetenv("DBUS_SESSION_BUS_ADDRESS");
    } else {
      setenv("DBUS_SESSION_BUS_ADDRESS", old_.c_str(), 1);
    }
  }
  void set(const char* address) {
    if (address) {
      setenv("DBUS_SESSION_BUS_ADDRESS", address, 1);
    } else {
      unsetenv("DBUS_SESSION_BUS_ADDRESS");
    }
  }

 private:
  std::string old_;
};

void expect_unavailable_quickly() {
  auto start = std::chrono::steady_clock::now();
  auto store = make_system_key_store();
  KeyStoreSecret read = store->read(kKeyringService, kKeyringAccount);
  EXPECT_EQ(read.state, KeyStoreState::unavailable);
  EXPECT_FALSE(read.error.empty());
  EXPECT_FALSE(store->write(kKeyringService, kKeyringAccount, "secret").ok());
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST(SystemKeyStore, IsUnavailableWithoutAUsableSessionBus) {
  BusAddress bus;
  for (const char* address :
       {static_cast<const char*>(nullptr), "", "autolaunch:", "unix:path=/nonexistent/sokara-test-bus"}) {
    SCOPED_TRACE(address ? address : "(unset)");
    bus.set(address);
    expect_unavailable_quickly();
  }
}

TEST(SystemKeyStore, IsUnavailableOnABusWithoutASecretService) {
  FILE* daemon = popen("dbus-daemon --session --fork --nopidfile --print-address=1 --print-pid=1 2>/dev/null", "r");
  ASSERT_NE(daemon, nullptr);
  char address[512] = {0};
  char pid[32] = {0};
  bool started = fgets(address, sizeof address, daemon) && fgets(pid, sizeof pid, daemon);
  pclose(daemon);
  if (!started) GTEST_SKIP() << "dbus-daemon could not be started";
  std::string addr(address);
  addr.erase(addr.find_last_not_of("\n") + 1);

  BusAddress bus;
  bus.set(addr.c_str());
  expect_unavailable_quickly();
  kill(static_cast<pid_t>(std::stol(pid)), SIGTERM);
}

}  // namespace
}  // namespace sokara
