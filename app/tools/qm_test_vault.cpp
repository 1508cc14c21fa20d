// qm-test-vault: creates a vault file at the given path with cheap key-derivation parameters,
// so that tests of the desktop program can start it over an existing vault.
#include <iostream>

#include "qm/core/crypto/kdf_params.h"
#include "qm/core/vault/vault_lifecycle.h"
#include "qm/testing/cheap_kdf.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: qm-test-vault <vault file>" << std::endl;
    return 2;
  }
  auto created = qm::core::vault_create(argv[1], std::nullopt, "smoke-test-password",
                                        qm::test::kCheapKdf, false);
  if (!created.ok()) {
    std::cerr << created.error().message() << std::endl;
    return 1;
  }
  return 0;
}
