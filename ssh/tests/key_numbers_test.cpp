// The numbers of keys and signatures, read as OpenSSH reads them: an mpint must not be negative
// nor longer than its field allows (a sign byte aside), leading zeros beyond that are dropped,
// and an ECDSA public point must lie on its curve. Every key and signature row is also given to
// ssh-keygen, which must answer as we do.
#include <gtest/gtest.h>
#include <openssl/sha.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "peer_process.h"
#include "qm/core/util/base64.h"
#include "qm/ssh/private_key.h"
#include "qm/ssh/public_key.h"
#include "qm/ssh/wire.h"

namespace qm::ssh {
namespace {

using Bytes = std::vector<std::uint8_t>;
using qm::test::run_program;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

Bytes field(const Bytes& body) {
  WireWriter w;
  w.string(body);
  return w.copy();
}

Bytes join(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts)
    out.insert(out.end(), p.begin(), p.end());
  return out;
}

Bytes prefixed(std::uint8_t first, const Bytes& rest) {
  Bytes out{first};
  out.insert(out.end(), rest.begin(), rest.end());
  return out;
}

// The fields of a blob, each as it stands (without its length).
std::vector<Bytes> fields_of(std::span<const std::uint8_t> blob) {
  std::vector<Bytes> out;
  WireReader in(blob);
  while (!in.empty()) {
    auto f = in.read_string(blob.size());
    if (!f)
      return {};
    out.emplace_back(f->begin(), f->end());
  }
  return out;
}

// The bytes of an armoured text ("-----BEGIN …-----", base64 lines, "-----END …-----").
Bytes unarmoured(const std::string& text) {
  std::string b64;
  for (std::size_t at = text.find('\n') + 1; at < text.size();) {
    const std::size_t end = text.find('\n', at);
    const std::string line = text.substr(at, end - at);
    if (line.starts_with("-----"))
      break;
    b64 += line;
    at = end + 1;
  }
  return base64_decode(b64).value_or(Bytes{});
}

// The bytes armoured under the label, in 70-column lines as OpenSSH writes them.
std::string armoured(std::string_view label, const Bytes& bytes) {
  const std::string b64 = base64_encode(bytes);
  std::string out = "-----BEGIN " + std::string(label) + "-----\n";
  for (std::size_t at = 0; at < b64.size(); at += 70)
    out += b64.substr(at, 70) + "\n";
  return out + "-----END " + std::string(label) + "-----\n";
}

TEST(WireReader, MpintsAreReadAsOpenSshReadsThem) {
  struct Case {
    const char* name;
    Bytes input;
    std::size_t max;
    std::optional<Bytes> magnitude;  // none: refused with `error`
    WireError error = WireError::kBadValue;
  };
  const Bytes full_cap(kMaxMpintBytes, 0x80);
  const Case kCases[] = {
      {"zero_is_empty", field({}), 4, Bytes{}},
      {"zero_as_a_zero_byte_is_read_as_zero", field({0}), 4, Bytes{}},
      {"small", field({0x7f}), 4, Bytes{0x7f}},
      {"top_bit_behind_its_sign_byte", field({0, 0x80}), 4, Bytes{0x80}},
      {"more_leading_zeros_are_dropped", field({0, 0, 0, 0x80}), 4, Bytes{0x80}},
      {"full_size_with_its_sign_byte", field({0, 0x80, 1, 2, 3}), 4, Bytes{0x80, 1, 2, 3}},
      {"negative_top_bit_without_sign_byte", field({0x80, 1}), 4, std::nullopt},
      {"negative_all_ones", field({0xff}), 4, std::nullopt},
      {"one_byte_longer_than_allowed", field({1, 2, 3, 4, 5}), 4, std::nullopt,
       WireError::kTooLong},
      {"longer_than_allowed_behind_a_sign_byte", field({0, 0x80, 2, 3, 4, 5}), 4, std::nullopt,
       WireError::kTooLong},
      {"largest_number_with_its_sign_byte", field(prefixed(0, full_cap)), kMaxMpintBytes, full_cap},
      {"largest_number_and_one_byte_more", field(prefixed(1, full_cap)), kMaxMpintBytes,
       std::nullopt, WireError::kTooLong},
      {"largest_number_behind_two_zeros", field(prefixed(0, prefixed(0, full_cap))), kMaxMpintBytes,
       std::nullopt, WireError::kTooLong},
      {"body_short_by_one", Bytes{0, 0, 0, 2, 0x01}, 4, std::nullopt, WireError::kIncomplete},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    WireReader in(c.input);
    auto read = in.read_mpint(c.max);
    if (c.magnitude) {
      ASSERT_TRUE(read.ok());
      EXPECT_EQ(Bytes(read->begin(), read->end()), *c.magnitude);
      EXPECT_TRUE(in.empty());
    } else {
      ASSERT_FALSE(read.ok());
      EXPECT_EQ(read.error(), c.error);
      EXPECT_EQ(in.remaining(), c.input.size());
    }
  }
}

// Keys made by ssh-keygen once for the whole program.
class KeyNumbers : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!qm::test::program_on_path("ssh-keygen"))
      return;
    dir_ = new TempDir("key-numbers");
    for (const char* bits : {"256", "384", "521"})
      keygen(std::string("ec") + bits, {"-t", "ecdsa", "-b", bits});
    keygen("rsa", {"-t", "rsa", "-b", "2048"});
    write_file(*dir_ / "message", "the message signed\n");
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  void SetUp() override { QM_REQUIRE_PROGRAM("ssh-keygen"); }

  static void keygen(const std::string& name, std::vector<std::string> args) {
    std::vector<std::string> argv = {"ssh-keygen", "-q", "-N", "", "-f", (*dir_ / name).string()};
    argv.insert(argv.end(), args.begin(), args.end());
    const auto made = run_program(argv);
    ASSERT_EQ(made.exit_code, 0) << made.err;
  }
  static Bytes public_blob(const std::string& name) {
    const std::string line = read_file(*dir_ / (name + ".pub"));
    const auto start = line.find(' ') + 1;
    return *base64_decode(line.substr(start, line.find(' ', start) - start));
  }
  // Whether ssh-keygen reads the public key blob as a key.
  static bool openssh_reads_key(const Bytes& blob) {
    const auto fields = fields_of(blob);
    const std::string algorithm(fields.at(0).begin(), fields.at(0).end());
    write_file(*dir_ / "probe.pub", algorithm + " " + base64_encode(blob) + "\n");
    return run_program({"ssh-keygen", "-l", "-f", (*dir_ / "probe.pub").string()}).exit_code == 0;
  }

  static TempDir* dir_;
};

TempDir* KeyNumbers::dir_ = nullptr;

// An ssh-keygen signature of the message in its SSHSIG form: the fields around the signature,
// the data the key signed, and the signature's own fields (algorithm, then r and s).
struct SshSig {
  Bytes head;  // "SSHSIG", version, public key, namespace, reserved, hash algorithm
  Bytes signed_data;
  Bytes algorithm;
  Bytes r, s;

  static std::optional<SshSig> read(const std::string& text, const std::string& message) {
    const Bytes raw = unarmoured(text);
    if (raw.size() < 10)
      return std::nullopt;
    const Bytes magic(raw.begin(), raw.begin() + 10);  // "SSHSIG" and the version
    const auto f = fields_of(std::span(raw).subspan(10));
    if (f.size() != 5)
      return std::nullopt;
    SshSig sig;
    sig.head = join({magic, field(f[0]), field(f[1]), field(f[2]), field(f[3])});
    Bytes digest(SHA512_DIGEST_LENGTH);
    SHA512(reinterpret_cast<const unsigned char*>(message.data()), message.size(), digest.data());
    sig.signed_data = join({Bytes(magic.begin(), magic.begin() + 6), field(f[1]), field(f[2]),
                            field(f[3]), field(digest)});
    const auto parts = fields_of(f[4]);
    if (parts.size() != 2)
      return std::nullopt;
    sig.algorithm = parts[0];
    const auto numbers = fields_of(parts[1]);
    if (numbers.size() != 2)
      return std::nullopt;
    sig.r = numbers[0];
    sig.s = numbers[1];
    return sig;
  }

  // The SSH signature blob with r and s written as given, and `extra` after them.
  Bytes blob(const Bytes& r2, const Bytes& s2, const Bytes& extra = {}) const {
    return join({field(algorithm), field(join({field(r2), field(s2), extra}))});
  }
  std::string text(const Bytes& signature_blob) const {
    return armoured("SSH SIGNATURE", join({head, field(signature_blob)}));
  }
};

TEST_F(KeyNumbers, EcdsaSignaturesAreReadAsOpenSshReadsThem) {
  const std::string message = read_file(*dir_ / "message");
  const std::pair<const char*, std::size_t> kCurves[] = {
      {"ec256", 32}, {"ec384", 48}, {"ec521", 66}};
  for (const auto& [name, width] : kCurves) {
    SCOPED_TRACE(name);
    const auto key = PublicKey::from_blob(public_blob(name));
    ASSERT_TRUE(key.ok());
    // A signature whose r has its top bit set, so that it needs a sign byte (never on P-521,
    // whose top byte holds one bit).
    std::optional<SshSig> sig;
    const std::filesystem::path sig_path = *dir_ / "message.sig";
    for (int attempt = 0; attempt < 64; ++attempt) {
      std::filesystem::remove(sig_path);
      const auto signed_by = run_program({"ssh-keygen", "-q", "-Y", "sign", "-n", "test", "-f",
                                          (*dir_ / name).string(), (*dir_ / "message").string()});
      ASSERT_EQ(signed_by.exit_code, 0) << signed_by.err;
      sig = SshSig::read(read_file(sig_path), message);
      ASSERT_TRUE(sig);
      if (width == 66 || (sig->r.size() == width + 1 && sig->r[0] == 0))
        break;
    }
    Bytes r_magnitude = sig->r;
    while (!r_magnitude.empty() && r_magnitude[0] == 0)
      r_magnitude.erase(r_magnitude.begin());
    Bytes r_full = r_magnitude;
    r_full.insert(r_full.begin(), width - r_full.size(), 0);

    struct Case {
      std::string name;
      Bytes blob;
      bool accepted;
    };
    std::vector<Case> cases = {
        {"as_signed", sig->blob(sig->r, sig->s), true},
        {"r_behind_one_more_zero", sig->blob(prefixed(0, sig->r), sig->s), true},
        {"r_behind_two_more_zeros", sig->blob(prefixed(0, prefixed(0, sig->r)), sig->s), true},
        {"r_zero", sig->blob({}, sig->s), false},
        {"r_as_a_zero_byte", sig->blob({0}, sig->s), false},
        {"r_one_byte_longer_than_the_curve", sig->blob(prefixed(1, r_full), sig->s), false},
        {"s_negative", sig->blob(sig->r, prefixed(0xff, sig->s)), false},
        {"bytes_after_s", sig->blob(sig->r, sig->s, {0}), false},
    };
    if (width != 66)
      cases.push_back({"r_negative_without_its_sign_byte", sig->blob(r_magnitude, sig->s), false});
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      EXPECT_EQ(verify_signature(*key, sig->signed_data, c.blob), c.accepted);
      write_file(*dir_ / "probe.sig", sig->text(c.blob));
      const auto checked = run_program({"ssh-keygen", "-Y", "check-novalidate", "-n", "test", "-s",
                                        (*dir_ / "probe.sig").string()},
                                       {}, message);
      EXPECT_EQ(checked.exit_code == 0, c.accepted) << checked.err;
    }
  }
}

TEST_F(KeyNumbers, PublicKeysAreReadAsOpenSshReadsThem) {
  struct Case {
    std::string name;
    Bytes blob;
    bool accepted;
  };
  std::vector<Case> cases;
  for (const char* name : {"ec256", "ec384", "ec521"}) {
    const Bytes blob = public_blob(name);
    const auto f = fields_of(blob);
    Bytes off_curve = f[2];
    off_curve.back() ^= 1;  // y no longer fits x
    Bytes x_only = f[2];
    std::fill(x_only.begin() + 1 + (x_only.size() - 1) / 2, x_only.end(), 0);
    cases.push_back({std::string(name) + "_as_made", blob, true});
    cases.push_back({std::string(name) + "_point_off_the_curve",
                     join({field(f[0]), field(f[1]), field(off_curve)}), false});
    cases.push_back({std::string(name) + "_point_with_y_zero",
                     join({field(f[0]), field(f[1]), field(x_only)}), false});
  }
  const Bytes rsa = public_blob("rsa");
  const auto f = fields_of(rsa);  // name, e, n
  const Bytes n_magnitude(f[2].begin() + 1, f[2].end());
  cases.push_back({"rsa_as_made", rsa, true});
  cases.push_back({"rsa_e_behind_one_more_zero",
                   join({field(f[0]), field(prefixed(0, f[1])), field(f[2])}), true});
  cases.push_back({"rsa_n_behind_one_more_zero",
                   join({field(f[0]), field(f[1]), field(prefixed(0, f[2]))}), true});
  cases.push_back({"rsa_n_negative_without_its_sign_byte",
                   join({field(f[0]), field(f[1]), field(n_magnitude)}), false});
  cases.push_back({"rsa_n_over_16384_bits",
                   join({field(f[0]), field(f[1]), field(prefixed(1, Bytes(kMaxMpintBytes, 0)))}),
                   false});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(PublicKey::from_blob(c.blob).ok(), c.accepted);
    EXPECT_EQ(openssh_reads_key(c.blob), c.accepted);
  }
}

// The parts of an unencrypted RSA key in the container ssh-keygen writes, and the key made of
// them again.
struct RsaKeyFile {
  Bytes head;    // everything before the private section
  Bytes checks;  // the section's two check numbers
  Bytes type;
  std::vector<Bytes> numbers;  // n, e, d, iqmp, p, q
  Bytes comment;

  static RsaKeyFile read(const std::string& written) {
    const Bytes raw = unarmoured(written);
    constexpr std::size_t kMagic = 15;  // "openssh-key-v1" and its NUL
    WireReader in(std::span<const std::uint8_t>(raw).subspan(kMagic));
    for (int i = 0; i < 3; ++i)  // cipher, KDF, KDF options
      (void)in.read_string(raw.size());
    (void)in.read_u32();               // one key
    (void)in.read_string(raw.size());  // its public blob
    RsaKeyFile key;
    key.head.assign(raw.begin(), raw.end() - static_cast<std::ptrdiff_t>(in.remaining()));
    const auto section = *in.read_string(raw.size());
    key.checks.assign(section.begin(), section.begin() + 8);
    WireReader fields(section.subspan(8));
    const auto copy = [&] {
      const auto f = *fields.read_string(section.size());
      return Bytes(f.begin(), f.end());
    };
    key.type = copy();
    for (int i = 0; i < 6; ++i)
      key.numbers.push_back(copy());
    key.comment = copy();
    return key;
  }

  std::string text() const {
    Bytes section = join({checks, field(type)});
    for (const Bytes& n : numbers)
      section = join({section, field(n)});
    section = join({section, field(comment)});
    for (std::uint8_t pad = 1; section.size() % 8 != 0; ++pad)
      section.push_back(pad);
    return armoured("OPENSSH PRIVATE KEY", join({head, field(section)}));
  }
};

TEST_F(KeyNumbers, RsaPrivateKeysAreReadAsOpenSshReadsThem) {
  const RsaKeyFile made = RsaKeyFile::read(read_file(*dir_ / "rsa"));
  const std::vector<Bytes>& numbers = made.numbers;
  ASSERT_EQ(numbers[0][0], 0) << "a 2048-bit n carries its sign byte";
  const auto with = [&](std::size_t at, const Bytes& value) {
    RsaKeyFile changed = made;
    changed.numbers[at] = value;
    return changed.text();
  };
  struct Case {
    std::string name;
    std::string text;
    bool accepted;
  };
  const Case cases[] = {
      {"as_made", made.text(), true},
      {"d_behind_one_more_zero", with(2, prefixed(0, numbers[2])), true},
      {"n_negative_without_its_sign_byte", with(0, Bytes(numbers[0].begin() + 1, numbers[0].end())),
       false},
      {"p_negative", with(4, prefixed(0xff, numbers[4])), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(parse_private_key(c.text, "").ok(), c.accepted);
    const auto path = *dir_ / "probe_key";
    write_file(path, c.text);
    ::chmod(path.c_str(), 0600);
    const auto read = run_program({"ssh-keygen", "-y", "-f", path.string()});
    EXPECT_EQ(read.exit_code == 0, c.accepted) << read.err;
  }
}

}  // namespace
}  // namespace qm::ssh
