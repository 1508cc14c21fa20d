// The file names the key-file mode gives a list of keys.
#include <gtest/gtest.h>

#include "qm/ssh/identity_files.h"

namespace qm::ssh {
namespace {

TEST(IdentityFiles, NamesFollowDefaultsThenSuffixes) {
  struct Case {
    const char* title;
    std::vector<KeyFileNaming> keys;
    std::vector<std::string> names;
  };
  const std::string fp = "SHA256:ab+/cdEF12gh34ij";
  const Case kCases[] = {
      {"first of each algorithm takes its default",
       {{KeyType::kEd25519, "a", fp},
        {KeyType::kRsa, "b", fp},
        {KeyType::kEcdsaP384, "c", fp},
        {KeyType::kDsa, "d", fp},
        {KeyType::kSkEcdsa, "e", fp},
        {KeyType::kSkEd25519, "f", fp}},
       {"id_ed25519", "id_rsa", "id_ecdsa", "id_dsa", "id_ecdsa_sk", "id_ed25519_sk"}},
      {"same name twice counts up",
       {{KeyType::kEd25519, "x", fp},
        {KeyType::kEd25519, "work", fp},
        {KeyType::kEd25519, "work", fp}},
       {"id_ed25519", "id_ed25519_work", "id_ed25519_work-2"}},
      {"a name of no file-name characters takes the fingerprint",
       {{KeyType::kEd25519, "x", fp}, {KeyType::kEd25519, "\xe5\xb7\xa5\xe4\xbd\x9c", fp}},
       {"id_ed25519", "id_ed25519_abcdEF12"}},
      {"every leading SHA256: goes",
       {{KeyType::kEd25519, "x", fp}, {KeyType::kEd25519, "", "SHA256:SHA256:zz"}},
       {"id_ed25519", "id_ed25519_zz"}},
      {"no default for the algorithm",
       {{KeyType::kOther, "deploy", fp}, {KeyType::kOther, "deploy", fp}},
       {"id_key_deploy", "id_key_deploy-2"}},
      // "id_ecdsa_sk" is a default name, so the suffixed candidate is refused as well.
      {"a candidate that is a default name counts up",
       {{KeyType::kEcdsaP256, "a", fp}, {KeyType::kEcdsaP256, "sk", fp}},
       {"id_ecdsa", "id_ecdsa_sk-2"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.title);
    EXPECT_EQ(key_file_names(c.keys), c.names);
  }
  EXPECT_TRUE(is_default_identity_name("id_xmss"));
  EXPECT_FALSE(is_default_identity_name("id_ed25519_work"));
}

}  // namespace
}  // namespace qm::ssh
