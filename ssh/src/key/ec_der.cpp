// ssh/src/key/ec_der.cpp — EC private keys whose curve OpenSSL does not name (explicit curve
// parameters): the curve is the one on which the stored public point belongs to the scalar.
#include <cstring>

#include "openssl_util.h"
#include "pem_import.h"
#include "qm/core/util/secure_memory.h"

namespace qm::ssh::detail {
namespace {

struct Der {
  std::uint8_t tag = 0;
  std::span<const std::uint8_t> body;
};

// Reads one DER element from the front of in; short-form lengths or long forms with one to
// three length bytes.
std::optional<Der> next_element(std::span<const std::uint8_t>& in) {
  if (in.size() < 2)
    return std::nullopt;
  Der e;
  e.tag = in[0];
  std::size_t len = in[1];
  std::size_t head = 2;
  if (len & 0x80) {
    const std::size_t n = len & 0x7f;
    if (n == 0 || n > 3 || in.size() < 2 + n)
      return std::nullopt;
    len = 0;
    for (std::size_t i = 0; i < n; ++i)
      len = (len << 8) | in[2 + i];
    head += n;
  }
  if (len > in.size() - head)
    return std::nullopt;
  e.body = in.subspan(head, len);
  in = in.subspan(head + len);
  return e;
}

constexpr std::uint8_t kSequence = 0x30, kInteger = 0x02, kOctetString = 0x04, kBitString = 0x03,
                       kPublicKeyTag = 0xa1;

std::optional<PrivateKey> from_sec1(std::span<const std::uint8_t> der) {
  auto outer = next_element(der);
  if (!outer || outer->tag != kSequence)
    return std::nullopt;
  auto in = outer->body;
  auto version = next_element(in);
  if (!version || version->tag != kInteger)
    return std::nullopt;
  auto scalar = next_element(in);
  if (!scalar || scalar->tag != kOctetString)
    return std::nullopt;
  std::span<const std::uint8_t> public_point;
  while (!in.empty()) {
    auto e = next_element(in);
    if (!e)
      break;
    if (e->tag != kPublicKeyTag)
      continue;
    auto inner = e->body;
    auto bits = next_element(inner);
    if (bits && bits->tag == kBitString && !bits->body.empty() && bits->body[0] == 0) {
      public_point = bits->body.subspan(1);
    }
  }
  if (public_point.empty())
    return std::nullopt;
  for (std::string_view curve : {"nistp256", "nistp384"}) {
    const std::size_t width = curve_field_bytes(curve);
    if (scalar->body.size() > width)
      continue;
    // Left-pad the scalar to the curve's width; the copy is wiped after use.
    SecretBytes fixed(width);
    std::memcpy(fixed.data() + (width - scalar->body.size()), scalar->body.data(),
                scalar->body.size());
    const auto point = ec_public_point(curve, fixed.view());
    if (point.empty() || point.size() != public_point.size() ||
        !std::equal(point.begin(), point.end(), public_point.begin())) {
      continue;
    }
    return ec_keypair(curve, fixed.view());
  }
  return std::nullopt;
}

}  // namespace

std::optional<PrivateKey> ec_key_from_der(std::span<const std::uint8_t> der) {
  auto probe = der;
  auto outer = next_element(probe);
  if (!outer || outer->tag != kSequence)
    return std::nullopt;
  auto in = outer->body;
  auto first = next_element(in);
  if (!first)
    return std::nullopt;
  if (first->tag == kInteger && first->body.size() == 1 && first->body[0] == 0) {
    // A PKCS#8 PrivateKeyInfo: version 0, algorithm identifier, then the SEC1 structure.
    auto algorithm = next_element(in);
    if (!algorithm || algorithm->tag != kSequence)
      return std::nullopt;
    auto wrapped = next_element(in);
    if (!wrapped || wrapped->tag != kOctetString)
      return std::nullopt;
    return from_sec1(wrapped->body);
  }
  return from_sec1(der);
}

}  // namespace qm::ssh::detail
