/*
 * Checks how envelopes are sealed and opened, and the associated data that ties each one to its
 * use. An envelope is a version byte, a 24-byte nonce, the ciphertext and a 16-byte tag, so the
 * shortest one has 41 bytes. The tests seal under fixed keys from key_of and then change the key,
 * the associated data, the nonce or the tag, each of which has to end in kDecrypt. Wrong lengths
 * and versions are reported as errors of their own. The last tests pin the bytes of the associated
 * data itself.
 */
#include "qm/core/crypto/envelope.h"

#include <gtest/gtest.h>

#include <string>

#include "qm/core/crypto/aad.h"

namespace qm::core {
namespace {

using CK = CryptoError::Kind;

// Takes two digits at a time; an odd last digit would be dropped.
Bytes from_hex(std::string_view hex) {
  Bytes out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
  return out;
}

// Consecutive bytes from first on: key_of(0x80) is 80, 81 and so on up to 9f, the key of the
// published vector.
Key32 key_of(std::uint8_t first) {
  std::array<std::uint8_t, kKeySize> bytes{};
  for (std::size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = static_cast<std::uint8_t>(first + i);
  return Key32(bytes);
}

std::string text_of(const SecretBytes& b) {
  return std::string(b.as_text());
}

// Test vector A.3.1 of draft-irtf-cfrg-xchacha-03 (AEAD_XChaCha20_Poly1305), cross-checked with
// an HChaCha20 written in Python over the `cryptography` package's ChaCha20Poly1305.
TEST(EnvelopeTest, OpensThePublishedXChaChaVector) {
  const Key32 key = key_of(0x80);
  const Bytes nonce = from_hex("404142434445464748494a4b4c4d4e4f5051525354555657");
  const Bytes aad = from_hex("50515253c0c1c2c3c4c5c6c7");
  // The ciphertext with its tag at the end: 114 bytes of text and 16 of tag make 130.
  const Bytes sealed = from_hex(
      "bd6d179d3e83d43b9576579493c0e939572a1700252bfaccbed2902c21396cbb731c7f1b0b4aa6440bf3a82f4eda"
      "7e"
      "39ae64c6708c54c216cb96b72e1213b4522f8c9ba40db5d945b11b69b982c1bb9e3f3fac2bc369488f76b2383565"
      "d3"
      "fff921f9664c97637da9768812f615c68b13b52ec0875924c1c7987947deafd8780acf49");
  // The published vector knows no version byte, so the envelope is put together here in its stored
  // order: version, nonce, ciphertext with tag.
  Bytes envelope{kEnvelopeVersion};
  envelope.insert(envelope.end(), nonce.begin(), nonce.end());
  envelope.insert(envelope.end(), sealed.begin(), sealed.end());

  auto plain = envelope_open(key, aad, envelope);
  ASSERT_TRUE(plain.ok());
  EXPECT_EQ(text_of(*plain),
            "Ladies and Gentlemen of the class of '99: If I could offer you only one tip for the "
            "future, sunscreen would be it.");
}

TEST(EnvelopeTest, SealsAndOpensWithFreshNonces) {
  const Key32 key = key_of(1);
  const Bytes aad = aad_item("0190a0b0-0000-7000-8000-000000000001", "api_key", 1);
  for (const std::string& plain :
       {std::string(), std::string("sk-secret"), std::string(70000, 'x')}) {
    auto a = envelope_seal(key, aad, as_bytes(plain));
    auto b = envelope_seal(key, aad, as_bytes(plain));
    ASSERT_TRUE(a.ok() && b.ok());
    // The overhead is 1 byte of version, 24 of nonce and 16 of tag. The cipher adds no padding, so
    // an empty value takes exactly 41 bytes.
    EXPECT_EQ(a->size(), plain.size() + 41);
    EXPECT_EQ((*a)[0], 1);
    EXPECT_NE(*a, *b) << "each seal draws a new nonce";
    auto opened_a = envelope_open(key, aad, *a);
    auto opened_b = envelope_open(key, aad, *b);
    ASSERT_TRUE(opened_a.ok() && opened_b.ok());
    EXPECT_EQ(text_of(*opened_a), plain);
    EXPECT_EQ(text_of(*opened_b), plain);
  }
}

// A reader of many envelopes opens them one after another into one buffer: each opens to its
// own plaintext whatever the one before left there, and a refused one leaves the buffer empty.
TEST(EnvelopeTest, OpensOneAfterAnotherIntoOneBuffer) {
  const Key32 key = key_of(1);
  const Bytes aad = aad_item("0190a0b0-0000-7000-8000-000000000001", "api_key", 1);
  SecretBytes plain;
  // The lengths run 70000, 9, 0 and 5, so both a shorter and a longer text follow another one, and
  // bytes left by a longer one would show.
  for (const std::string& text :
       {std::string(70000, 'x'), std::string("sk-secret"), std::string(), std::string("value")}) {
    auto sealed = envelope_seal(key, aad, as_bytes(text));
    ASSERT_TRUE(sealed.ok());
    ASSERT_TRUE(envelope_open_into(key, aad, *sealed, plain).ok());
    EXPECT_EQ(text_of(plain), text);
    (*sealed)[sealed->size() - 1] ^= 0x01;
    // The byte changed above is the last of the tag. The buffer still holds the text just opened,
    // which must not pass for the result of the refused call.
    const auto refused = envelope_open_into(key, aad, *sealed, plain);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), CK::kDecrypt);
    EXPECT_TRUE(plain.empty());
  }
  const auto malformed = envelope_open_into(key, aad, Bytes(40, 1), plain);
  ASSERT_FALSE(malformed.ok());
  EXPECT_EQ(malformed.error(), CK::kMalformedCiphertext);
}

// Length is checked first, then the version, then the tag. 40 bytes of 9 are malformed whatever
// their version, 41 bytes that start with 2 name that version, and only version 1 gets as far as
// kDecrypt.
TEST(EnvelopeTest, MalformedInputsFailInTheOrderOfTheChecks) {
  const Key32 key = key_of(1);
  auto good = envelope_seal(key, {}, as_bytes("value"));
  ASSERT_TRUE(good.ok());
  Bytes flipped = *good;
  flipped.back() ^= 0x01;
  Bytes bad_nonce = *good;
  // Byte 0 is the version and bytes 1 to 24 are the nonce, so index 5 lies inside the nonce.
  bad_nonce[5] ^= 0x80;

  const struct {
    const char* name;
    Bytes envelope;
    CryptoError expected;
  } kCases[] = {
      {"empty", {}, CK::kMalformedCiphertext},
      {"forty_bytes_with_bad_version_is_still_malformed", Bytes(40, 9), CK::kMalformedCiphertext},
      {"forty_one_bytes_version_two",
       [] {
         Bytes b(41, 0);
         b[0] = 2;
         return b;
       }(),
       CryptoError::unsupported_version(2)},
      {"forty_one_zero_bytes", Bytes(41, 0), CryptoError::unsupported_version(0)},
      {"forty_one_bytes_right_version_bad_tag",
       [] {
         Bytes b(41, 0);
         b[0] = 1;
         return b;
       }(),
       CK::kDecrypt},
      {"changed_tag", flipped, CK::kDecrypt},
      {"changed_nonce", bad_nonce, CK::kDecrypt},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    auto r = envelope_open(key, {}, c.envelope);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), c.expected);
  }
  EXPECT_EQ(CryptoError::unsupported_version(2).message(), "不支持的密文版本 2");
}

TEST(EnvelopeTest, AssociatedDataBindsTheValueToItsUse) {
  const Key32 key = key_of(3);
  const std::string id = "0190a0b0-0000-7000-8000-000000000001";
  const std::string other = "0190a0b0-0000-7000-8000-000000000002";

  // Each pair differs in one thing, so a failure points to the field that is not bound. The pair
  // with the same fields differs in its label alone, and the two chunk pairs differ in the index
  // and in the final flag.
  const struct {
    const char* name;
    Bytes sealed_with;
    Bytes opened_with;
  } kCases[] = {
      {"other_item_id", aad_item(id, "api_key", 1), aad_item(other, "api_key", 1)},
      {"other_type_text", aad_item(id, "api_key", 1), aad_item(id, "note", 1)},
      {"other_device_key", aad_device_local(id, "local_path"), aad_device_local(id, "auto_pull")},
      {"other_chunk_index", aad_chunk(id, 2, 0), aad_chunk(id, 3, 0)},
      {"final_flag_changed", aad_chunk(id, 2, 0), aad_chunk(id, 2, 1)},
      {"other_account", aad_vault_key(id), aad_vault_key(other)},
      {"other_kind_same_fields", aad_vault_key(id), aad_vault_key_recovery(id)},
      {"other_key_wrong_key", aad_file_key(id), aad_file_key(id)},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    auto sealed = envelope_seal(key, c.sealed_with, as_bytes("secret"));
    ASSERT_TRUE(sealed.ok());
    // The last case uses the same associated data on both sides, so there the key has to differ
    // for the open to fail; the other cases keep the key.
    const Key32 open_key =
        std::string_view(c.name) == "other_key_wrong_key" ? key_of(4) : key.clone();
    auto r = envelope_open(open_key, c.opened_with, *sealed);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), CryptoError{CK::kDecrypt});
  }
}

// chunk_open gets the owner, index and flag instead of finished associated data and has to build
// the same bytes as aad_chunk. Opening with flag 0 what was sealed with flag 1 must fail.
TEST(EnvelopeTest, ChunkOpenBuildsTheChunkAssociatedData) {
  const Key32 file_key = key_of(9);
  // The owner is free text, here an id with a suffix, which keeps the chunks of a thumbnail apart
  // from those of the file itself.
  const std::string owner = "0190a0b0-0000-7000-8000-000000000001:thumb";
  auto sealed = envelope_seal(file_key, aad_chunk(owner, 0, 1), as_bytes("pixels"));
  ASSERT_TRUE(sealed.ok());
  auto opened = chunk_open(file_key, owner, 0, 1, *sealed);
  ASSERT_TRUE(opened.ok());
  EXPECT_EQ(text_of(*opened), "pixels");
  EXPECT_FALSE(chunk_open(file_key, owner, 0, 0, *sealed).ok());
}

// Key and associated data are right in the loop, so the envelope itself opens and the refusal
// comes from the length of its content. A wrong wrapping key is told apart from that by kDecrypt.
TEST(EnvelopeTest, OpenKeyRequiresExactlyThirtyTwoBytes) {
  const Key32 wrapping = key_of(5);
  const Bytes aad = aad_vault_key("acct");
  for (std::size_t n : {31u, 33u, 0u}) {
    SCOPED_TRACE(n);
    auto sealed = envelope_seal(wrapping, aad, Bytes(n, 7));
    ASSERT_TRUE(sealed.ok());
    auto r = envelope_open_key(wrapping, aad, *sealed);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().kind(), VaultError::Kind::kCrypto);
    EXPECT_EQ(r.error().crypto(), CryptoError{CK::kMalformedCiphertext});
  }
  const Key32 vault_key = key_of(0x40);
  auto sealed = envelope_seal(wrapping, aad, vault_key.view());
  ASSERT_TRUE(sealed.ok());
  auto opened = envelope_open_key(wrapping, aad, *sealed);
  ASSERT_TRUE(opened.ok());
  EXPECT_TRUE(opened->equals(vault_key));

  auto wrong = envelope_open_key(key_of(6), aad, *sealed);
  ASSERT_FALSE(wrong.ok());
  EXPECT_EQ(wrong.error(), VaultError(CryptoError{CK::kDecrypt}));
}

TEST(AadTest, LayoutsMatchTheirFieldEncoding) {
  const std::string id = "0190a0b0-0000-7000-8000-000000000001";
  ASSERT_EQ(id.size(), 36u);

  // Each field is a four-byte big-endian length followed by its bytes. 4+7 for the label, 4+36 for
  // the id, 4+7 for the type and 4+8 for the number make 74.
  const Bytes item = aad_item(id, "api_key", 1);
  EXPECT_EQ(item.size(), 74u);
  EXPECT_EQ(Bytes(item.end() - 8, item.end()), Bytes({0, 0, 0, 0, 0, 0, 0, 1}));
  EXPECT_EQ(Bytes(item.begin(), item.begin() + 4), Bytes({0, 0, 0, 7}));

  // 4+8 for the label, 4+36 for the id, 4+8 for the index and 4+1 for the flag make 69. The 17
  // bytes compared below are the last two fields with their lengths.
  const Bytes chunk = aad_chunk(id, 2, 0);
  EXPECT_EQ(chunk.size(), 69u);
  EXPECT_EQ(Bytes(chunk.end() - 17, chunk.end()),
            Bytes({0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 1, 0}));

  const Bytes check = aad_label(aad_labels::kKeyCheck);
  EXPECT_EQ(check.size(), 16u);
  EXPECT_EQ(Bytes(check.begin(), check.begin() + 4), Bytes({0, 0, 0, 0x0c}));

  // An empty field is four zero bytes.
  EXPECT_EQ(aad_agent_cache("").size(), 4u + 14u + 4u);
}

// The label is the first field and is what separates uses whose other fields are equal. Changing
// one alters the associated data, and envelopes sealed under the old text would no longer open.
TEST(AadTest, LabelsAreDistinctWithTheirFixedLengths) {
  const std::pair<std::string_view, std::size_t> kLabels[] = {
      {aad_labels::kVaultKey, 12},
      {aad_labels::kVaultKeyRecovery, 21},
      {aad_labels::kVaultKeyDevice, 19},
      {aad_labels::kKeyCheck, 12},
      {aad_labels::kItem, 7},
      {aad_labels::kDeviceLocal, 15},
      {aad_labels::kFileKey, 11},
      {aad_labels::kChunk, 8},
      {aad_labels::kAgentCache, 14},
  };
  for (std::size_t i = 0; i < std::size(kLabels); ++i) {
    EXPECT_EQ(kLabels[i].first.size(), kLabels[i].second) << kLabels[i].first;
    for (char ch : kLabels[i].first)
      EXPECT_TRUE((ch >= 'a' && ch <= 'z') || ch == '-');
    // Starting at i + 1 compares each pair once and no label with itself.
    for (std::size_t j = i + 1; j < std::size(kLabels); ++j)
      EXPECT_NE(kLabels[i].first, kLabels[j].first);
  }
}

}  // namespace
}  // namespace qm::core
