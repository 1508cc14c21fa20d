// libFuzzer entry: the private-key readers (OpenSSH, PKCS#8, SEC1 and PKCS#1 PEM texts). A key
// the stored-key reader accepts must be written as OpenSSH text that reads back to the same key.
// No passphrase is tried: a file names its own key-derivation cost, and paying it for every
// input would only measure the derivation.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "qm/ssh/private_key.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)qm::ssh::parse_private_key(text, "");
  (void)qm::ssh::read_openssh_key(text);
  auto stored = qm::ssh::parse_stored_key(text);
  if (!stored.ok())
    return 0;
  auto written = qm::ssh::private_key_to_openssh(*stored);
  if (!written.ok())
    return 0;
  auto again = qm::ssh::parse_stored_key(written->view());
  if (!again.ok() || !again->public_key().same_key(stored->public_key()))
    std::abort();
  return 0;
}
