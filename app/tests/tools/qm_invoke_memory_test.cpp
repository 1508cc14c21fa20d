// After a session of create, reveal, lock, unlock and lock through qm-invoke, a core dump of the
// still running process holds none of the secrets that passed through it: not the master
// password and the Secret Key of the request lines, not the recovery kit it answered, not the
// API key it revealed, in UTF-8 or UTF-16.
#include <gtest/gtest.h>

#include <string.h>

#include <filesystem>
#include <fstream>
#include <tuple>

#include "answer_line.h"
#include "invoke_process.h"
#include "qm/testing/program_run.h"
#include "qm/testing/temp_dir.h"

namespace qm::app {
namespace {

using nlohmann::json;
using qm::test::run_program;
using testbed::ok_of;
using testing::InvokeProcess;

std::string utf16le(std::string_view ascii) {
  std::string out;
  for (char c : ascii) {
    out.push_back(c);
    out.push_back('\0');
  }
  return out;
}

std::string read_whole(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::string bytes(std::filesystem::file_size(path), '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return bytes;
}

// glibc's memmem: a search of its own would crawl through the dump in a debug build.
int copies(const std::string& dump, const std::string& text) {
  int n = 0;
  const char* from = dump.data();
  const char* end = dump.data() + dump.size();
  while (const void* at =
             ::memmem(from, static_cast<std::size_t>(end - from), text.data(), text.size())) {
    ++n;
    from = static_cast<const char*>(at) + 1;
  }
  return n;
}

TEST(QmInvokeMemory, NoSecretOfTheSessionIsLeftInTheProcess) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer keeps freed blocks aside and maps terabytes of shadow "
                  "memory: a dump of such a process says nothing about the program's own";
#endif
  QM_REQUIRE_PROGRAM("gcore");
  test::TempDir home("qm-invoke-memory");
  std::filesystem::create_directories(home / "run");
  std::filesystem::permissions(home / "run", std::filesystem::perms::owner_all);
  // Longer than a small-string buffer, as real passwords and keys are.
  const std::string password = "canary-master-password-Vq81Lx";
  const std::string api_key = "sk-canary-api-key-Ha27Nw5Rc0Tz";

  InvokeProcess invoke(home);
  const json kit = ok_of(invoke.call(
      {{"cmd", "create_vault"}, {"args", {{"password", password}, {"withRecoveryCode", true}}}}));
  const std::string secret_key = kit.value("secret_key", "");
  const std::string recovery_code = kit.value("recovery_code", "");
  ASSERT_TRUE(secret_key.starts_with("QM1-")) << kit.dump();
  ASSERT_FALSE(recovery_code.empty()) << kit.dump();
  const json item = ok_of(invoke.call(
      {{"cmd", "create_item"},
       {"args", {{"itemType", "api_key"}, {"data", {{"name", "canary"}, {"key", api_key}}}}}}));
  ASSERT_TRUE(item.contains("id")) << item.dump();
  EXPECT_EQ(ok_of(invoke.call(
                {{"cmd", "reveal_field"}, {"args", {{"id", item["id"]}, {"field", "key"}}}})),
            api_key);
  EXPECT_TRUE(ok_of(invoke.call({{"cmd", "lock"}})).is_null());
  EXPECT_TRUE(ok_of(invoke.call({{"cmd", "unlock_with_password"},
                                 {"args", {{"password", password}, {"secretKey", secret_key}}}}))
                  .is_null());
  EXPECT_TRUE(ok_of(invoke.call({{"cmd", "lock"}})).is_null());
  // Answered after everything before it, so the session's work is over when the dump is taken.
  EXPECT_FALSE(ok_of(invoke.call({{"cmd", "status"}})).value("unlocked", true));

  const auto run =
      run_program({"gcore", "-o", (home / "core").string(), std::to_string(invoke.pid())});
  const auto dump_path = home / ("core." + std::to_string(invoke.pid()));
  ASSERT_TRUE(std::filesystem::exists(dump_path)) << run.out << run.err;
  const std::string dump = read_whole(dump_path);
  std::filesystem::remove(dump_path);
  ASSERT_FALSE(dump.empty());
  // The dump is of the right process: the vault's file name is in it.
  EXPECT_GT(copies(dump, "vault.db"), 0);
  // The in-memory credential store keeps the device's Secret Key for the whole run, as the
  // system keyring keeps it for the program: that one copy is the store's.
  const std::vector<std::tuple<const char*, std::string, int>> canaries = {
      {"master password", password, 0},
      {"Secret Key", secret_key, 1},
      {"recovery code", recovery_code, 0},
      {"API key", api_key, 0},
  };
  for (const auto& [name, text, kept] : canaries) {
    EXPECT_EQ(copies(dump, text), kept) << name << " in UTF-8";
    EXPECT_EQ(copies(dump, utf16le(text)), 0) << name << " in UTF-16";
  }
  EXPECT_EQ(invoke.finish(), 0);
}

}  // namespace
}  // namespace qm::app
