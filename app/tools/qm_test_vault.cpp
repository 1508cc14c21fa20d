// qm-test-vault: creates a vault file at the given path with cheap key-derivation parameters,
// so that tests of the desktop program can start it over an existing vault. Given a second path,
// it writes the new vault's Secret Key there (mode 0600), for tests that unlock it.
#include <fstream>
#include <iostream>

#include <sys/stat.h>

#include "qm/core/crypto/kdf_params.h"
#include "qm/core/crypto/secret_key.h"
#include "qm/core/vault/vault_lifecycle.h"
#include "qm/testing/cheap_kdf.h"

namespace {

bool write_secret_key(const char* path, const qm::core::SecretKey& key) {
  const mode_t old_mask = ::umask(077);
  std::ofstream out(path, std::ios::trunc);
  ::umask(old_mask);
  out << qm::core::secret_key_to_text(key).view() << '\n';
  return static_cast<bool>(out.flush());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::cerr << "usage: qm-test-vault <vault file> [<Secret Key file>]" << std::endl;
    return 2;
  }
  auto created = qm::core::vault_create(argv[1], std::nullopt, "smoke-test-password",
                                        qm::test::kCheapKdf, false);
  if (!created.ok()) {
    std::cerr << created.error().message() << std::endl;
    return 1;
  }
  if (argc == 3 && !write_secret_key(argv[2], created->secret_key)) {
    std::cerr << "cannot write " << argv[2] << std::endl;
    return 1;
  }
  return 0;
}
