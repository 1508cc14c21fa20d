// Private-key import against keys made by ssh-keygen and openssl in every accepted format, with
// and without passphrases, and the refusal text of each rejected one.
#include <gtest/gtest.h>

#include <map>

#include "peer_process.h"
#include "qm/core/util/base64.h"
#include "qm/ssh/private_key.h"

namespace qm::ssh {
namespace {

using qm::test::run_program;
using testing::read_file;
using testing::TempDir;

// Keys are made once for the whole program: RSA generation is the slow part.
class KeyFormats : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!qm::test::program_on_path("ssh-keygen") || !qm::test::program_on_path("openssl"))
      return;
    dir_ = new TempDir();
    auto keygen = [](const std::string& name, std::vector<std::string> args) {
      std::vector<std::string> argv = {"ssh-keygen", "-q", "-C",
                                       "c-" + name,  "-f", (*dir_ / name).string()};
      argv.insert(argv.end(), args.begin(), args.end());
      const auto r = run_program(argv);
      ASSERT_EQ(r.exit_code, 0) << name << ": " << r.err;
    };
    // Cheap bcrypt rounds keep the passphrase cases fast.
    keygen("ed", {"-t", "ed25519", "-N", ""});
    keygen("ed_pw", {"-t", "ed25519", "-N", "pw", "-a", "2"});
    keygen("ed_cbc", {"-t", "ed25519", "-N", "pw", "-a", "2", "-Z", "aes128-cbc"});
    keygen("ed_gcm", {"-t", "ed25519", "-N", "pw", "-a", "2", "-Z", "aes256-gcm@openssh.com"});
    keygen("ed_chacha",
           {"-t", "ed25519", "-N", "pw", "-a", "2", "-Z", "chacha20-poly1305@openssh.com"});
    keygen("ec256", {"-t", "ecdsa", "-b", "256", "-N", ""});
    keygen("ec384_pw", {"-t", "ecdsa", "-b", "384", "-N", "pw", "-a", "2"});
    keygen("ec521", {"-t", "ecdsa", "-b", "521", "-N", ""});
    keygen("rsa", {"-t", "rsa", "-b", "2048", "-N", ""});
    keygen("rsa1024", {"-t", "rsa", "-b", "1024", "-N", ""});
    keygen("dsa", {"-t", "dsa", "-N", ""});
    // Conversions of copies into the PEM formats.
    auto convert = [](const std::string& from, const std::string& to,
                      std::vector<std::string> args) {
      std::filesystem::copy_file(*dir_ / from, *dir_ / to);
      std::vector<std::string> argv = {"ssh-keygen",         "-q", "-p", "-P", "", "-f",
                                       (*dir_ / to).string()};
      argv.insert(argv.end(), args.begin(), args.end());
      const auto r = run_program(argv);
      ASSERT_EQ(r.exit_code, 0) << to << ": " << r.err;
    };
    convert("rsa", "rsa_pem", {"-N", "", "-m", "PEM"});
    convert("rsa", "rsa_p8", {"-N", "", "-m", "PKCS8"});
    convert("rsa", "rsa_pem_pw", {"-N", "pwpwpw", "-m", "PEM"});
    convert("rsa", "rsa_p8_pw", {"-N", "pwpwpw", "-m", "PKCS8"});
    convert("ec256", "ec256_pem", {"-N", "", "-m", "PEM"});
    convert("ec256", "ec256_p8", {"-N", "", "-m", "PKCS8"});
    convert("ec521", "ec521_pem", {"-N", "", "-m", "PEM"});
    convert("ec521", "ec521_p8", {"-N", "", "-m", "PKCS8"});
    convert("dsa", "dsa_pem", {"-N", "", "-m", "PEM"});
    auto openssl = [](std::vector<std::string> argv) {
      argv.insert(argv.begin(), "openssl");
      const auto r = run_program(argv);
      ASSERT_EQ(r.exit_code, 0) << argv[1] << ": " << r.err;
    };
    openssl({"genpkey", "-algorithm", "ed25519", "-out", (*dir_ / "ed_p8").string()});
    openssl({"ecparam", "-name", "prime256v1", "-genkey", "-param_enc", "explicit", "-noout",
             "-out", (*dir_ / "ec_explicit").string()});
    openssl({"pkcs8", "-topk8", "-nocrypt", "-in", (*dir_ / "ec_explicit").string(), "-out",
             (*dir_ / "ec_explicit_p8").string()});
    openssl({"req", "-x509", "-newkey", "ed25519", "-nodes", "-subj", "/CN=x", "-keyout",
             (*dir_ / "cert_key").string(), "-out", (*dir_ / "cert").string()});
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  void SetUp() override {
    QM_REQUIRE_PROGRAM("ssh-keygen");
    QM_REQUIRE_PROGRAM("openssl");
    ASSERT_NE(dir_, nullptr);
  }
  static std::string key(const std::string& name) { return read_file(*dir_ / name); }
  static std::string pub(const std::string& name) { return read_file(*dir_ / (name + ".pub")); }

  static TempDir* dir_;
};
TempDir* KeyFormats::dir_ = nullptr;

const std::string kLegacy =
    "这是旧格式的加密私钥，先运行 ssh-keygen -p -f <私钥文件> 转成 OpenSSH 新格式再导入";
const std::string kPkcs8 = "只支持 RSA、Ed25519、ECDSA P-256 / P-384 的 PKCS#8 私钥";
const std::string kSec1 = "只支持 P-256 和 P-384 曲线的 EC 私钥";
const std::string kDsa = "DSA 私钥已被 OpenSSH 弃用，请换成 Ed25519";

TEST_F(KeyFormats, AcceptedFormatsGiveTheKeyOfTheirPublicFile) {
  struct Case {
    const char* file;
    const char* passphrase;
    const char* same_as;  // the ssh-keygen key whose .pub it must match
    const char* label;
    bool keeps_comment;
  };
  const Case kCases[] = {
      {"ed", "", "ed", "Ed25519", true},
      {"ed", "ignored", "ed", "Ed25519", true},
      {"ed_pw", "pw", "ed_pw", "Ed25519", true},
      {"ed_cbc", "pw", "ed_cbc", "Ed25519", true},
      {"ed_gcm", "pw", "ed_gcm", "Ed25519", true},
      {"ed_chacha", "pw", "ed_chacha", "Ed25519", true},
      {"ec256", "", "ec256", "ECDSA P-256", true},
      {"ec384_pw", "pw", "ec384_pw", "ECDSA P-384", true},
      {"rsa", "", "rsa", "RSA 2048", true},
      {"rsa_pem", "", "rsa", "RSA 2048", false},
      {"rsa_p8", "", "rsa", "RSA 2048", false},
      {"ec256_pem", "", "ec256", "ECDSA P-256", false},
      {"ec256_p8", "ignored", "ec256", "ECDSA P-256", false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.file);
    auto k = parse_private_key(key(c.file), c.passphrase);
    ASSERT_TRUE(k.ok()) << k.error().message();
    auto expected = PublicKey::from_line(pub(c.same_as));
    ASSERT_TRUE(expected.ok());
    EXPECT_TRUE(k->public_key().same_key(*expected));
    EXPECT_EQ(algorithm_label(k->public_key()), c.label);
    EXPECT_EQ(k->comment(), c.keeps_comment ? "c-" + std::string(c.same_as) : "");
  }
}

TEST_F(KeyFormats, KeysOnlyOpensslWritesAreAccepted) {
  for (const char* file : {"ed_p8", "ec_explicit", "ec_explicit_p8"}) {
    SCOPED_TRACE(file);
    auto k = parse_private_key(key(file), "");
    ASSERT_TRUE(k.ok()) << k.error().message();
    EXPECT_EQ(k->comment(), "");
  }
}

TEST_F(KeyFormats, RefusalsCarryTheirVariantAndText) {
  struct Case {
    const char* name;
    std::string text;
    const char* passphrase;
    KeyError::Kind kind;
    std::string message;  // empty: only the kind is fixed (a reading error's wording)
  };
  const std::string ed = key("ed");
  const Case kCases[] = {
      {"encrypted_without_passphrase", key("ed_pw"), "", KeyError::Kind::kNeedPassphrase,
       "私钥有密码保护，请输入密码"},
      {"encrypted_wrong_passphrase", key("ed_pw"), "nope", KeyError::Kind::kWrongPassphrase,
       "私钥密码不正确"},
      {"gcm_wrong_passphrase", key("ed_gcm"), "nope", KeyError::Kind::kWrongPassphrase, ""},
      {"chacha_wrong_passphrase", key("ed_chacha"), "nope", KeyError::Kind::kWrongPassphrase, ""},
      {"p521_openssh", key("ec521"), "", KeyError::Kind::kUnsupported,
       "暂时导入不了这把 ECDSA P-521 私钥（依赖库的已知问题），建议换成 Ed25519"},
      {"p521_sec1", key("ec521_pem"), "", KeyError::Kind::kUnsupported, kSec1},
      {"p521_pkcs8", key("ec521_p8"), "", KeyError::Kind::kUnsupported, kPkcs8},
      {"rsa_1024", key("rsa1024"), "", KeyError::Kind::kUnsupported, "RSA 私钥至少要 2048 位"},
      {"dsa_openssh", key("dsa"), "", KeyError::Kind::kUnsupported, kDsa},
      {"dsa_pem", key("dsa_pem"), "", KeyError::Kind::kUnsupported, kDsa},
      {"pem_encrypted", key("rsa_pem_pw"), "pw", KeyError::Kind::kUnsupported, kLegacy},
      {"pkcs8_encrypted", key("rsa_p8_pw"), "pw", KeyError::Kind::kUnsupported, kLegacy},
      {"certificate", key("cert"), "", KeyError::Kind::kInvalid,
       "不是有效的私钥：不认识的格式 CERTIFICATE"},
      {"no_armour", "hello", "", KeyError::Kind::kInvalid,
       "不是有效的私钥：没有找到 -----BEGIN … PRIVATE KEY----- 开头"},
      {"putty", "\n\nPuTTY-User-Key-File-3: ssh-ed25519\n", "", KeyError::Kind::kUnsupported,
       "这是 PuTTY 格式的私钥，请先用 PuTTYgen 的 Conversions → Export OpenSSH key 导出"},
      {"text_before_openssh", "note\n" + ed, "", KeyError::Kind::kInvalid, ""},
      {"text_before_rsa_pem", "note\n" + key("rsa_pem"), "", KeyError::Kind::kInvalid, ""},
      {"text_before_pkcs8", "note\n" + key("rsa_p8"), "", KeyError::Kind::kUnsupported, kPkcs8},
      {"text_before_sec1", "note\n" + key("ec256_pem"), "", KeyError::Kind::kUnsupported, kSec1},
      {"damaged_body", ed.substr(0, 80) + "!!" + ed.substr(82), "", KeyError::Kind::kInvalid, ""},
      {"cut_short", ed.substr(0, ed.size() / 2) + "\n-----END OPENSSH PRIVATE KEY-----\n", "",
       KeyError::Kind::kInvalid, ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    auto k = parse_private_key(c.text, c.passphrase);
    ASSERT_FALSE(k.ok());
    EXPECT_EQ(k.error().kind(), c.kind) << k.error().message();
    if (!c.message.empty()) {
      EXPECT_EQ(k.error().message(), c.message);
    }
  }
}

TEST_F(KeyFormats, WhiteSpaceAroundThePastedKeyIsIgnored) {
  auto k = parse_private_key("\n \t\n" + key("ed") + "\n\n  ", "");
  EXPECT_TRUE(k.ok());
}

TEST_F(KeyFormats, SwappedPublicPartIsAMismatch) {
  // Replace the container's public blob with another Ed25519 key's: same length, other key.
  auto other = parse_private_key(key("ed_pw"), "pw");
  ASSERT_TRUE(other.ok());
  auto mine = parse_private_key(key("ed"), "");
  ASSERT_TRUE(mine.ok());
  std::string text = key("ed");
  // The blob's base64 in the file differs from the .pub's only by alignment, so rebuild it.
  auto written = private_key_to_openssh(*mine);
  ASSERT_TRUE(written.ok());
  std::string body;
  for (std::string_view rest = written->view(); !rest.empty();) {
    auto nl = rest.find('\n');
    auto line = rest.substr(0, nl);
    rest = rest.substr(nl + 1);
    if (!line.starts_with("-----"))
      body += line;
  }
  auto bytes = *base64_decode(body);
  auto from = std::search(bytes.begin(), bytes.end(), mine->public_key().blob().begin(),
                          mine->public_key().blob().end());
  ASSERT_NE(from, bytes.end());
  std::copy(other->public_key().blob().begin(), other->public_key().blob().end(), from);
  std::string swapped = "-----BEGIN OPENSSH PRIVATE KEY-----\n" + base64_encode(bytes) +
                        "\n-----END OPENSSH PRIVATE KEY-----\n";
  auto k = parse_private_key(swapped, "");
  ASSERT_FALSE(k.ok());
  EXPECT_EQ(k.error().message(), "不是有效的私钥：私钥和公钥不匹配");
}

TEST_F(KeyFormats, StoredKeysAreReadWithoutChecks) {
  EXPECT_TRUE(parse_stored_key(key("ed")).ok());
  EXPECT_EQ(parse_stored_key(key("ed_pw")).error().kind(), KeyError::Kind::kNeedPassphrase);
  EXPECT_EQ(parse_stored_key("garbage").error().kind(), KeyError::Kind::kInvalid);
  // The import rules are not repeated: a small RSA key kept in the vault still reads.
  EXPECT_TRUE(parse_stored_key(key("rsa1024")).ok());
}

TEST_F(KeyFormats, FingerprintsMatchSshKeygen) {
  for (const char* name : {"ed", "ec256", "ec384_pw", "rsa"}) {
    SCOPED_TRACE(name);
    const auto r =
        run_program({"ssh-keygen", "-l", "-E", "sha256", "-f", (*dir_ / name).string() + ".pub"});
    ASSERT_EQ(r.exit_code, 0);
    auto p = PublicKey::from_line(pub(name));
    ASSERT_TRUE(p.ok());
    const std::string fp = public_key_fingerprint(*p);
    EXPECT_EQ(fp.size(), 50u);
    EXPECT_NE(r.out.find(" " + fp + " "), std::string::npos) << r.out;
    p->set_comment("other");
    EXPECT_EQ(public_key_fingerprint(*p), fp);
  }
}

TEST_F(KeyFormats, ExportsAreReadBackBySshKeygen) {
  struct Case {
    const char* file;
    const char* source_passphrase;
    const char* export_passphrase;
  };
  const Case kCases[] = {
      {"ed", "", ""},          {"ed", "", "secret"},
      {"ec384_pw", "pw", "x"}, {"rsa_pem", "", "secret"},
      {"ec256_p8", "", ""},
  };
  TempDir out;
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.file) + "/" + c.export_passphrase);
    auto k = parse_private_key(key(c.file), c.source_passphrase);
    ASSERT_TRUE(k.ok());
    auto text = export_private_key(*k, c.export_passphrase);
    ASSERT_TRUE(text.ok());
    for (std::string_view rest = text->view(); !rest.empty();) {
      auto nl = rest.find('\n');
      ASSERT_NE(nl, std::string_view::npos);
      EXPECT_LE(nl, 70u);
      rest = rest.substr(nl + 1);
    }
    const auto path = out / "k";
    std::filesystem::remove(path);
    testing::write_file(path, text->view());
    std::filesystem::permissions(path, std::filesystem::perms::owner_read);
    const auto r =
        run_program({"ssh-keygen", "-y", "-P", c.export_passphrase, "-f", path.string()});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    auto back = PublicKey::from_line(r.out);
    ASSERT_TRUE(back.ok());
    EXPECT_TRUE(back->same_key(k->public_key()));
    // Our own reader takes the export back, comment included.
    auto again = parse_private_key(text->view(), c.export_passphrase);
    ASSERT_TRUE(again.ok()) << again.error().message();
    EXPECT_EQ(again->comment(), k->comment());
  }
}

TEST_F(KeyFormats, ReExportingAnEncryptedKeyIsRefused) {
  auto sealed = read_openssh_key(key("ed_pw"));
  ASSERT_TRUE(sealed.ok());
  EXPECT_TRUE(sealed->encrypted());
  EXPECT_EQ(export_private_key(*sealed, "x").error().kind(), KeyError::Kind::kInvalid);
}

}  // namespace
}  // namespace qm::ssh
