// libFuzzer entry: the Secret Key and recovery-code readers over typed text. A text either reader
// accepts must be its value's canonical text up to the normalisation, so the value's own text
// reads back to the same bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "qm/core/crypto/recovery.h"
#include "qm/core/crypto/secret_key.h"

namespace {

template <class Value, class Read, class Write>
void check_round_trip(std::string_view text, Read read, Write write) {
  auto value = read(text);
  if (!value.ok())
    return;
  const auto canonical = write(*value);
  auto again = read(canonical.view());
  if (!again.ok() || !std::ranges::equal(again->view(), value->view()))
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  check_round_trip<qm::core::SecretKey>(
      text, [](std::string_view t) { return qm::core::secret_key_from_text(t); },
      [](const qm::core::SecretKey& k) { return qm::core::secret_key_to_text(k); });
  check_round_trip<qm::core::RecoveryCode>(
      text, [](std::string_view t) { return qm::core::recovery_code_from_text(t); },
      [](const qm::core::RecoveryCode& c) { return qm::core::recovery_code_to_text(c); });
  return 0;
}
