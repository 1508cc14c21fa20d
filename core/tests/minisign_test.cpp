/*
 * Signs a small package with the minisign program through a test signer and checks which
 * signatures verify_signed_package accepts and which error text it returns for the rest. The
 * fixture owns one signer, and its verify helper passes that signer's public key, so a case varies
 * the signature, the data or the announced version. The version comparison and malformed keys are
 * tested by calling the library functions directly.
 */
#include "qm/core/update/minisign.h"

#include <gtest/gtest.h>

#include "qm/testing/minisign_signer.h"

namespace qm::core {
namespace {

using test::base64_of_text;
using test::bytes_of;
using test::MinisignSigner;

// The literal is split because a hex escape takes in as many hex digits as follow it: joined up,
// the "E" of "ELF" would become part of the escape.
constexpr std::string_view kPackage =
    "\x7f"
    "ELF package bytes";
constexpr std::string_view kComment = "timestamp:1\tfile:quivermarsh\tversion:0.6.0";

class MinisignTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QM_REQUIRE_PROGRAM("minisign");
    // signer_ is built before SetUp runs, so a failed construction shows up here, and the fatal
    // assertion keeps the test body from running without a usable key.
    ASSERT_TRUE(signer_.ok());
  }
  Result<void, MinisignError> verify(std::string_view signature, std::string_view data = kPackage,
                                     std::string_view version = "0.6.0") {
    return verify_signed_package(signer_.public_key(), signature, bytes_of(data), version);
  }
  MinisignSigner signer_;
};

TEST_F(MinisignTest, AcceptsWhatMinisignSigned) {
  // Legacy signatures cover the file's bytes and prehashed ones cover its hash, so the two take
  // different verification paths.
  for (const bool legacy : {false, true}) {
    const std::string signature = signer_.sign(kPackage, kComment, legacy);
    ASSERT_FALSE(signature.empty());
    EXPECT_TRUE(verify(signature).ok()) << (legacy ? "legacy" : "prehashed");
    EXPECT_TRUE(verify(signature, kPackage, "v0.6.0").ok()) << "a leading v is ignored";
  }
}

TEST_F(MinisignTest, RefusesTamperedPackagesAndSignatures) {
  const std::string text = signer_.signature_text(kPackage, kComment);
  ASSERT_FALSE(text.empty());
  // The trusted comment edited to name a newer version: the global signature no longer holds.
  std::string edited = text;
  // 13 is the length of "version:0.6.0". The replacement is equally long, and the rest of the
  // signature text stays as signed.
  edited.replace(edited.find("version:0.6.0"), 13, "version:0.9.0");
  ASSERT_FALSE(signer_.cli_verifies(kPackage, edited)) << "minisign itself refuses the edit";
  MinisignSigner other;
  ASSERT_TRUE(other.ok());

  struct Case {
    const char* name;
    std::string signature;
    std::string data;
    std::string version;
    std::string expected;
  };
  // Index 5 is the "p" of "package", after the 0x7f byte, "ELF" and a space. It becomes "X", so
  // the length stays the same and just the content differs.
  const std::string flipped =
      std::string(kPackage.substr(0, 5)) + "X" + std::string(kPackage.substr(6));
  // Each row spoils one thing. The edited comment is announced as 0.9.0 to match its own claim, so
  // the version comparison cannot be what refuses it. The 0.5.9 row is the reverse: the signature
  // is genuine and just the version disagrees.
  const Case cases[] = {
      {"a flipped package byte", base64_of_text(text), flipped, "0.6.0",
       std::string(kMinisignVerifyFailed)},
      {"another key", other.sign(kPackage, kComment), std::string(kPackage), "0.6.0",
       std::string(kMinisignOtherKey)},
      {"an edited trusted comment", base64_of_text(edited), std::string(kPackage), "0.9.0",
       std::string(kMinisignVerifyFailed)},
      {"signed for another version", signer_.sign(kPackage, "version:0.5.9"), std::string(kPackage),
       "0.6.0",
       "The update was signed for version 0.5.9 but the update endpoint announced version "
       "0.6.0. The endpoint response may have been tampered with to force installing a "
       "different release."},
      {"no signed version", signer_.sign(kPackage, "timestamp:1\tfile:quivermarsh"),
       std::string(kPackage), "0.6.0",
       "The update signature does not specify the version it was signed for, which "
       "`requireSignedVersion` requires. Re-sign and re-publish this release, or disable "
       "`requireSignedVersion`."},
      {"not base64", "%%% not base64 %%%", std::string(kPackage), "0.6.0",
       std::string(kMinisignNotBase64)},
      {"base64 of something else", base64_of_text("hello"), std::string(kPackage), "0.6.0",
       std::string(kMinisignBadEncoding)},
  };
  for (const Case& c : cases) {
    auto verified = verify(c.signature, c.data, c.version);
    ASSERT_FALSE(verified.ok()) << c.name;
    EXPECT_EQ(verified.error().text(), c.expected) << c.name;
  }
}

// The first tab-separated version field decides, with a leading "v" dropped. Build metadata
// counts, so "0.6.0+b1" does not match "0.6.0", and a word such as "nightly" matches itself.
TEST_F(MinisignTest, ReadsTheSignedVersionFieldByField) {
  struct Case {
    const char* comment;
    const char* announced;
    bool ok;
  };
  const Case cases[] = {
      {"version:0.6.0", "0.6.0", true},
      {"file:x\tversion:v0.6.0\tversion:0.7.0", "0.6.0", true},  // the first field counts
      {"version:0.6.0+b1", "0.6.0+b1", true},
      {"version:0.6.0+b1", "0.6.0", false},
      {"version:nightly", "nightly", true},
      {"version:nightly", "0.6.0", false},
      {"file:x version:0.6.0", "0.6.0", false},  // fields are split at tabs only
  };
  for (const Case& c : cases)
    EXPECT_EQ(minisign_signed_version(c.comment, c.announced).ok(), c.ok) << c.comment;
}

TEST_F(MinisignTest, RefusesMalformedKeys) {
  const std::string signature = signer_.sign(kPackage, kComment);
  std::string key = signer_.public_key_file_text();
  // The outer base64 decodes here, but the key line "AAAA" holds just three bytes, too few for a
  // key, so the refusal comes from the key's own decoding.
  EXPECT_EQ(verify_signed_package(base64_of_text("untrusted comment: x\nAAAA\n"), signature,
                                  bytes_of(kPackage), "0.6.0")
                .error()
                .text(),
            kMinisignBadEncoding);
  // The key data starts after the first newline. In base64 "R" is 17 and "k" is 36, which makes
  // the first byte 0x46, "F", where a minisign key has "E".
  key.replace(key.find('\n') + 1, 2, "Rk");  // the algorithm bytes become "F" + garbage
  EXPECT_FALSE(
      verify_signed_package(base64_of_text(key), signature, bytes_of(kPackage), "0.6.0").ok());
}

}  // namespace
}  // namespace qm::core
