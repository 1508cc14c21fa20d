/*
 * Runs the probe program as a child process, once inside a private D-Bus session and once with a
 * bus address that leads nowhere, and judges it by exit code and standard output alone.
 */
#include <gtest/gtest.h>

#include "qm/testing/program_run.h"
#include "qm/testing/temp_dir.h"

namespace qm::platform {
namespace {

using qm::test::run_program;

TEST(SecretServiceSessionTest, StoresReadsAndDeletesInGnomeKeyring) {
  QM_REQUIRE_PROGRAM("dbus-run-session");
  QM_REQUIRE_PROGRAM("gnome-keyring-daemon");
  const auto home = qm::test::make_temp_dir("keyring");
  std::filesystem::create_directories(home / "runtime");
  // An XDG runtime folder must be accessible to its owner alone, mode 0700.
  std::filesystem::permissions(home / "runtime", std::filesystem::perms::owner_all);
  // The keyring files and sockets stay inside the test's own folder.
  const auto run =
      run_program({"dbus-run-session", "--", QM_SECRET_SERVICE_PROBE, "roundtrip"},
                  {"HOME=" + home.string(), "XDG_DATA_HOME=" + (home / "data").string(),
                   "XDG_CONFIG_HOME=" + (home / "config").string(),
                   "XDG_CACHE_HOME=" + (home / "cache").string(),
                   "XDG_RUNTIME_DIR=" + (home / "runtime").string()});
  // The result is already in memory, so the folder goes first and a failed check leaves no folder
  // behind.
  std::filesystem::remove_all(home);
  EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
  EXPECT_EQ(run.out, "OK\n");
}

TEST(SecretServiceSessionTest, NoReachableServiceIsAStoreErrorNotACrash) {
  const auto home = qm::test::make_temp_dir("nobus");
  // Nothing creates no-bus in the fresh folder, so connecting to that socket path fails.
  const auto run = run_program({QM_SECRET_SERVICE_PROBE, "unreachable"},
                               {"DBUS_SESSION_BUS_ADDRESS=unix:path=" + (home / "no-bus").string(),
                                "HOME=" + home.string()});
  std::filesystem::remove_all(home);
  EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
  EXPECT_EQ(run.out, "OK\n");
}

}  // namespace
}  // namespace qm::platform
