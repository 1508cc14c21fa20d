// qm-test-account-server: the test account server as a program of its own, for tests that run
// the program's back end in another process (the browser tests). Serves on 127.0.0.1 with an
// ephemeral port; with --account, first registers one account through the sync client, from a
// new vault of its own as a first device would. Writes one line {"url": ..., "secretKey": ...}
// (secretKey null without --account) once it listens, and ends when standard input closes.
// A test program only, not installed.
//
// Usage: qm-test-account-server [--account <email> <master password>]
#include <iostream>
#include <mutex>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "account_server.h"
#include "qm/core/sync/account_connection.h"
#include "qm/core/vault/vault_lifecycle.h"
#include "qm/testing/cheap_kdf.h"
#include "qm/testing/temp_dir.h"

namespace {

using namespace qm;

// The account's Secret Key in its text form, or the failure's text.
Result<SecretString, std::string> register_account(const std::string& server_url,
                                                   const std::string& email,
                                                   const std::string& password) {
  test::TempDir dir;
  auto created =
      core::vault_create(dir.path() / "vault.db", email, password, test::kCheapKdf, false);
  if (!created.ok())
    return fail(created.error().message());
  std::mutex mutex;
  std::optional<core::Vault> vault(std::move(created->vault));
  auto client = core::sync::SyncClient::make(server_url);
  if (!client.ok())
    return fail(client.error().message());
  auto session =
      core::sync::register_account(*client, {mutex, vault}, email, password, created->secret_key,
                                   std::nullopt, {"first device", "linux"});
  if (!session.ok())
    return fail(session.error().message());
  return core::secret_key_to_text(created->secret_key);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string usage = "usage: qm-test-account-server [--account <email> <password>]\n";
  if (argc != 1 && !(argc == 4 && std::string(argv[1]) == "--account")) {
    std::cerr << usage;
    return 2;
  }
  qm::test::AccountServer server;
  nlohmann::json ready = {{"url", server.base_url()}, {"secretKey", nullptr}};
  if (argc == 4) {
    auto secret_key = register_account(server.base_url(), argv[2], argv[3]);
    if (!secret_key.ok()) {
      std::cerr << "qm-test-account-server: " << secret_key.error() << '\n';
      return 1;
    }
    ready["secretKey"] = std::string(secret_key->view());
  }
  std::cout << ready.dump() << std::endl;
  while (std::cin.get() != EOF) {
  }
  for (const auto& v : server.violations())
    std::cerr << "qm-test-account-server: protocol breach: " << v << '\n';
  return server.violations().empty() ? 0 : 1;
}
