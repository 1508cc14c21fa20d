// libFuzzer entry: the envelope opener over arbitrary bytes under a fixed key, for a whole
// envelope, a wrapped key and a file chunk; and sealing the bytes, which must open to them.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "qm/core/crypto/aad.h"
#include "qm/core/crypto/envelope.h"

namespace {

const qm::core::Key32& fuzz_key() {
  static const qm::core::Key32 key = [] {
    qm::core::Key32 k;
    std::ranges::fill(k.span(), std::uint8_t{0x5A});
    return k;
  }();
  return key;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0)
    return 0;
  const qm::core::ByteView input(data + 1, size - 1);
  const auto aad = qm::core::aad_label(qm::core::aad_labels::kKeyCheck);
  switch (data[0] % 4) {
    case 0:
      (void)qm::core::envelope_open(fuzz_key(), aad, input);
      break;
    case 1:
      (void)qm::core::envelope_open_key(fuzz_key(), aad, input);
      break;
    case 2:
      (void)qm::core::chunk_open(fuzz_key(), "file-id", data[0] / 4, data[0] & 1, input);
      break;
    default: {
      auto sealed = qm::core::envelope_seal(fuzz_key(), aad, input);
      if (!sealed.ok())
        std::abort();
      auto opened = qm::core::envelope_open(fuzz_key(), aad, *sealed);
      if (!opened.ok() || !std::ranges::equal(opened->view(), input))
        std::abort();
    }
  }
  return 0;
}
