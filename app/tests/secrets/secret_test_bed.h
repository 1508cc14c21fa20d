// app/tests/secrets/secret_test_bed.h — an unlocked vault with the secret-file subsystem
// registered as the program registers it (no thread: tests run passes themselves), a wall clock
// the test sets, and real git working copies below a temporary folder.
#pragma once

#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <optional>
#include <string>

#include "qm/app/secrets/secret_file.h"
#include "qm/app/secrets/secret_pass.h"
#include "qm/app/secrets/secrets_subsystem.h"
#include "qm/core/util/base64.h"
#include "qm/core/util/clock.h"
#include "qm/core/util/sha256.h"
#include "qm/core/vault/item_store.h"
#include "recording_log.h"
#include "support/test_env.h"
#include "unlocked_vault_fixture.h"

namespace qm::app::testbed {

namespace fs = std::filesystem;

class SecretTest : public UnlockedVaultTest {
 protected:
  SecretTest()
      : secrets_(SecretsSubsystemDeps{.state = bed_.state(),
                                      .events = bed_.backend().events(),
                                      .notifier = *bed_.backend().states().find<ChangeNotifier>(),
                                      .worker_log = worker_log_,
                                      .states = bed_.backend().states(),
                                      .clock = &clock_,
                                      .write_fault = [this](const SecretTarget& t) {
                                        return fault_ ? fault_(t) : std::nullopt;
                                      }}) {
    EXPECT_TRUE(bed_.state().with_settings([](Settings& s) { s.secret_auto = true; }).ok());
  }

  // A working copy at tmp_/<name> whose .gitignore ignores ".env*" files, with one commit, and
  // the git_repo item that names it as cloned here.
  std::string working_copy(const std::string& name) {
    const fs::path dir = tmp_ / name;
    fs::create_directories(dir);
    gitops::testing::git(dir, {"init", "-q"});
    qm::test::write_file(dir / ".gitignore", ".env*\n");
    qm::test::write_file(dir / "README", "readme\n");
    gitops::testing::git(dir, {"add", "."});
    gitops::testing::git(dir, {"commit", "-q", "-m", "first"});
    const std::string id = create("git_repo", {{"name", name}, {"url", "file:///nowhere/" + name}});
    set_local(id, "local_path", dir.string());
    dirs_[id] = dir;
    return id;
  }
  fs::path dir_of(const std::string& repo_id) { return dirs_.at(repo_id); }

  void set_local(const std::string& id, std::string_view key,
                 std::optional<std::string_view> value) {
    ASSERT_TRUE(
        bed_.state()
            .with_vault([&](core::Vault& v) { return core::device_local_set(v, id, key, value); })
            .ok());
  }
  std::optional<std::string> local(const std::string& id, std::string_view key) {
    auto v = bed_.state().with_vault(
        [&](core::Vault& vault) { return core::device_local_get(vault, id, key); });
    if (!v.ok() || !v->has_value())
      return std::nullopt;
    return std::string((*v)->view());
  }

  // A repo_secret item made as another device's sync would bring it: no base on this device.
  std::string stored_secret(const std::string& repo_id, const std::string& path,
                            std::string_view content,
                            nlohmann::json extra = nlohmann::json::object()) {
    extra["repo_id"] = repo_id;
    extra["path"] = path;
    const std::vector<std::uint8_t> bytes(content.begin(), content.end());
    secret_content_fields(extra, bytes);
    auto created = bed_.state().with_vault([&](core::Vault& v) {
      return core::vault_create_item(v, core::ItemType::kRepoSecret, extra);
    });
    EXPECT_TRUE(created.ok());
    return created.ok() ? created->id : std::string();
  }
  core::Item item(const std::string& id) {
    auto got = bed_.state().with_vault([&](core::Vault& v) { return core::vault_get_item(v, id); });
    EXPECT_TRUE(got.ok());
    return got.ok() ? std::move(got).value() : core::Item();
  }
  std::string vault_content(const std::string& id) {
    return std::string(secret_file_from_item(item(id)).content.as_text());
  }

  // Writes the file and dates its last change `age_ms` before the test's wall clock.
  void disk(const fs::path& path, std::string_view content, std::int64_t age_ms = 10'000) {
    fs::create_directories(path.parent_path());
    qm::test::write_file(path, content);
    const std::int64_t at = wall_.load() - age_ms;
    const timespec times[2] = {{at / 1000, (at % 1000) * 1'000'000},
                               {at / 1000, (at % 1000) * 1'000'000}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  }

  bool pass() { return secret_worker_pass(secrets_.services()); }

  std::optional<SecretStateEntry> state_of(const std::string& id) {
    return secrets_.hub().with_states([&](SecretStates& s) -> std::optional<SecretStateEntry> {
      const auto it = s.find(id);
      if (it == s.end())
        return std::nullopt;
      return it->second;
    });
  }

  // The names of the events sent since the last look.
  std::vector<std::string> event_names() {
    std::vector<std::string> out;
    for (auto& e : bed_.backend().events().take())
      out.push_back(e.name);
    return out;
  }

  // The names in the folder that look like our temporary files.
  static std::vector<std::string> temp_files(const fs::path& dir) {
    std::vector<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(dir))
      if (e.path().filename().string().find(".qm-") != std::string::npos)
        out.push_back(e.path().string());
    return out;
  }
  static unsigned mode_of(const fs::path& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0);
    return st.st_mode & 0777;
  }

  std::atomic<std::int64_t> wall_{1'800'000'000'000};
  // The subsystem's clock: the wall time the test sets.
  struct SetWallClock final : Clock {
    explicit SetWallClock(const std::atomic<std::int64_t>& wall) : wall(wall) {}
    std::int64_t wall_ms() const override { return wall.load(); }
    std::chrono::steady_clock::time_point monotonic() const override {
      return system_clock().monotonic();
    }
    const std::atomic<std::int64_t>& wall;
  } clock_{wall_};
  SecretWriteFault fault_;
  qm::test::TempDir tmp_;
  std::map<std::string, fs::path> dirs_;
  qm::test::RecordingLog worker_log_;
  SecretsSubsystem secrets_;
};

}  // namespace qm::app::testbed
