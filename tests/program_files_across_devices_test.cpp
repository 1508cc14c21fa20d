// The program as the headless hosts build it, two devices of one account against the test account
// server: a file imported on the first is uploaded by its "files" thread, with no command asking
// for it, and read on the second.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <variant>

#include <nlohmann/json.hpp>

#include "../app/tests/support/answer_line.h"
#include "../app/tests/support/headless_test_host.h"
#include "account_server.h"
#include "qm/app/command/invoke.h"
#include "qm/app/program/program_assembly.h"
#include "qm/app/shell/headless_shortcuts.h"
#include "qm/app/shell/stderr_log.h"
#include "qm/app/state/settings_defaults.h"
#include "qm/testing/cheap_kdf.h"
#include "qm/testing/temp_dir.h"
#include "test_account.h"

namespace qm::app {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The settings of a new data folder in the SSH mode "off": the devices here serve no agent.
Settings without_agent() {
  Settings settings = settings_default();
  settings.ssh_mode = SshMode::kOff;
  return settings;
}

// One device: the program's assembly over a data folder of its own, every worker running but the
// updater, its home folder inside the device's folder.
class ProgramDevice {
 public:
  ProgramDevice(const fs::path& root, const std::string& server_url)
      : endpoint_{server_url, {}},
        program_(device_adapters(root), {root / "data", std::nullopt, without_agent()}),
        shortcuts_(program_.state(), host_.headless.timers) {
    program_.state().set_new_vault_kdf(test::kCheapKdf);
    program_.states().manage<SyncEndpoint>(endpoint_);
    shortcuts_.manage(program_.states());
    host_.quota_env.set("HOME", (root / "home").string());
  }

  std::optional<std::string> start() { return program_.start({.updater = true}); }

  BridgeAnswer call(std::string_view name, const json& payload = json::object()) {
    return invoke(program_.dispatcher(), name, payload.dump());
  }
  // The "ok" member of a successful answer.
  json ok(std::string_view name, const json& payload = json::object()) {
    return testbed::ok_of(answer_line(call(name, payload)));
  }

 private:
  // The headless adapters, with the home folder inside the device's folder.
  ProgramAdapters device_adapters(const fs::path& root) {
    ProgramAdapters adapters = host_.adapters(worker_log_);
    adapters.home = [root] { return std::optional(root / "home"); };
    return adapters;
  }

  testbed::HeadlessTestHost host_;
  shell::StderrLog worker_log_{"device"};
  SyncEndpoint endpoint_;
  ProgramAssembly program_;
  shell::HeadlessShortcuts shortcuts_;
};

TEST(ProgramFilesAcrossDevices, AFileImportedOnOneDeviceIsUploadedByItsWorkerAndReadOnAnother) {
  test::AccountServer server;
  test::TempDir dir{"qm-program-devices"};
  for (const char* device : {"first", "second"})
    fs::create_directories(dir / device / "data");

  ProgramDevice first(dir / "first", server.base_url());
  ASSERT_EQ(first.start(), std::nullopt);
  const json created =
      first.ok("create_vault",
               {{"password", test::kPassword}, {"email", nullptr}, {"withRecoveryCode", false}});
  const std::string secret_key = created.value("secret_key", "");
  ASSERT_FALSE(secret_key.empty());
  first.ok("sync_connect", {{"email", test::kEmail},
                            {"password", test::kPassword},
                            {"inviteCode", nullptr},
                            {"mode", "register"}});

  // Content no other test writes, of a size spanning more than one read.
  std::string content;
  for (int i = 0; content.size() < 300'000; ++i)
    content += "line " + std::to_string(i) + " of the imported file\n";
  const fs::path source = dir / "report.txt";
  std::ofstream(source, std::ios::binary) << content;
  const json imported = first.ok(
      "file_import",
      {{"paths", {source.string()}},
       {"options", {{"sensitive", false}, {"strip_metadata", false}, {"compress", false}}}});
  ASSERT_TRUE(imported.is_array() && imported.size() == 1) << imported.dump();
  const std::string id = imported[0].value("id", "");

  ProgramDevice second(dir / "second", server.base_url());
  ASSERT_EQ(second.start(), std::nullopt);
  second.ok("sync_login_new_device",
            {{"email", test::kEmail}, {"password", test::kPassword}, {"secretKey", secret_key}});

  // The second device reads the file once the first device's item has synced and its "files"
  // thread has put the blobs on the server; until then the content is not there to fetch.
  std::string read;
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  while (std::chrono::steady_clock::now() < give_up) {
    second.ok("sync_now");
    const BridgeAnswer answer = second.call("file_content", {{"id", id}});
    if (const auto* bytes = std::get_if<BytesAnswer>(&answer)) {
      read.assign(bytes->bytes.begin(), bytes->bytes.end());
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_EQ(read.size(), content.size());
  EXPECT_TRUE(read == content);
  for (const auto& v : server.violations())
    ADD_FAILURE() << v;
}

}  // namespace
}  // namespace qm::app
