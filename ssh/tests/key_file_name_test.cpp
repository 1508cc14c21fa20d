// The default file names of exported keys.
#include <gtest/gtest.h>

#include "qm/ssh/key_file_name.h"

namespace qm::ssh {
namespace {

TEST(KeyFileName, FromAlgorithmAndName) {
  struct Case {
    const char* algorithm;
    const char* name;
    const char* file;
  };
  const Case kCases[] = {
      {"Ed25519", "My Key", "id_ed25519_My-Key"},
      {"RSA 4096", "work laptop", "id_rsa_work-laptop"},
      {"ECDSA P-256", "--team--", "id_ecdsa_team"},
      {"Ed25519", "a.b_c", "id_ed25519_a.b_c"},
      // Every replaced character gives its own "-": runs are kept inside the name.
      {"Ed25519", "a  b", "id_ed25519_a--b"},
      {"Ed25519", "a/b+c\xc3\xa9", "id_ed25519_a-b-c"},
      // Only non-ASCII characters: no name part at all.
      {"Ed25519", "\xe5\xb7\xa5\xe4\xbd\x9c", "id_ed25519"},
      {"", "x", "id_key_x"},
      {" \t ", "", "id_key"},
      // The word is lower-cased in full and not reduced further.
      {"\xc3\x84rger Key", "k", "id_\xc3\xa4rger_k"},
      {"\xe3\x80\x80"
       "Ed25519",
       "k", "id_ed25519_k"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.file);
    EXPECT_EQ(ssh_key_file_name(c.algorithm, c.name), c.file);
  }
  EXPECT_EQ(ssh_key_name_slug("---"), "");
}

}  // namespace
}  // namespace qm::ssh
