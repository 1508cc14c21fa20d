// Runs inside a private D-Bus session that the session test starts: brings up gnome-keyring's
// Secret Service there, then stores, reads and deletes one entry through our store. Prints what
// went wrong and exits non-zero on the first failure.
//
//   qm_secret_service_probe roundtrip    (inside dbus-run-session)
//   qm_secret_service_probe unreachable  (with a session bus address that leads nowhere)
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gio/gio.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>

#include "qm/platform/keystore.h"
#include "qm/platform/secret_service_store.h"
#include "qm/testing/files.h"

extern char** environ;

namespace {

using qm::platform::Keystore;
using qm::platform::SecretServiceStore;
using qm::platform::SecretStoreError;

int fail(const std::string& what) {
  std::fprintf(stdout, "FAIL %s\n", what.c_str());
  return 1;
}

// The daemon reads its unlock password from standard input; a non-empty one creates and
// unlocks a fresh login keyring (the default collection) in the test's own data folder.
bool start_keyring() {
  int in[2];
  if (::pipe(in) != 0)
    return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_addclose(&actions, in[1]);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  char arg0[] = "gnome-keyring-daemon";
  char arg1[] = "--unlock";
  char arg2[] = "--components=secrets";
  char* argv[] = {arg0, arg1, arg2, nullptr};
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, arg0, &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(in[0]);
  if (rc != 0) {
    ::close(in[1]);
    return false;
  }
  constexpr std::string_view kPassword = "qm-test-keyring";
  const bool written =
      ::write(in[1], kPassword.data(), kPassword.size()) == static_cast<ssize_t>(kPassword.size());
  ::close(in[1]);
  int status = 0;
  // The launcher returns once the daemon it forked is serving the session.
  return written && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

// The launcher may return before the daemon owns its bus name; a call made then would have the
// bus start a second daemon. Wait until the name is owned (a minute at most, far beyond the
// start of a daemon on a loaded machine).
bool wait_for_secret_service() {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (bus == nullptr)
    return false;
  bool owned = false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes{1};
  while (!owned && std::chrono::steady_clock::now() < deadline) {
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "NameHasOwner", g_variant_new("(s)", "org.freedesktop.secrets"), G_VARIANT_TYPE("(b)"),
        G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    if (reply != nullptr) {
      gboolean has = FALSE;
      g_variant_get(reply, "(b)", &has);
      g_variant_unref(reply);
      owned = has;
    }
    if (!owned)
      std::this_thread::sleep_for(std::chrono::milliseconds{20});
  }
  g_object_unref(bus);
  return owned;
}

using qm::test::bytes_of;

int roundtrip() {
  if (!start_keyring())
    return fail("gnome-keyring-daemon did not start");
  if (!wait_for_secret_service())
    return fail("the Secret Service did not appear on the session bus");
  SecretServiceStore store("Quivermarsh");
  Keystore keystore(store);
  const std::string_view scope = "01890a5d-ac96-774b-bcce-b302099a8057";
  // Binary values pass unchanged, zero bytes included.
  const std::string value("tok\0en\xff", 7);
  auto set = keystore.set(scope, "device-token", bytes_of(value));
  if (!set.ok())
    return fail("set: " + set.error().message());
  auto loaded = keystore.load(scope, "device-token");
  if (!loaded.ok())
    return fail("load: " + loaded.error().message());
  if (!loaded->has_value() || (*loaded)->as_text() != value)
    return fail("load returned other bytes");
  auto other = keystore.load(scope, "secret-key");
  if (!other.ok() || other->has_value())
    return fail("an entry never stored must read as none");
  auto removed = keystore.remove(scope, "device-token");
  if (!removed.ok())
    return fail("remove: " + removed.error().message());
  auto gone = store.load("01890a5d-ac96-774b-bcce-b302099a8057/device-token");
  if (!gone.ok() || gone->has_value())
    return fail("the entry is still there after remove");
  auto again = store.remove("01890a5d-ac96-774b-bcce-b302099a8057/device-token");
  if (again.ok() || again.error().kind() != SecretStoreError::Kind::kNoEntry)
    return fail("removing a missing entry must say so distinctly");
  if (!keystore.remove(scope, "device-token").ok())
    return fail("the keystore treats a missing entry as removed");
  std::fputs("OK\n", stdout);
  return 0;
}

int unreachable() {
  SecretServiceStore store("Quivermarsh");
  Keystore keystore(store);
  for (int attempt = 0; attempt < 2; ++attempt) {
    auto has = keystore.has("scope", "secret-key");
    if (has.ok())
      return fail("a store without a Secret Service answered");
    if (has.error().kind() != SecretStoreError::Kind::kNoDefaultStore)
      return fail("unexpected kind: " + has.error().message());
  }
  std::fputs("OK\n", stdout);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view mode = argc > 1 ? argv[1] : "";
  if (mode == "roundtrip")
    return roundtrip();
  if (mode == "unreachable")
    return unreachable();
  return fail("unknown mode");
}
