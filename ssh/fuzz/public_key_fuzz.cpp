// libFuzzer entry: public-key lines ("<algorithm> <base64 blob> <comment>", as in .pub files and
// authorized_keys) and bare key blobs. An accepted line must be written back as a line that
// reads to the same key and comment.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>

#include "qm/ssh/agent_session.h"
#include "qm/ssh/public_key.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> blob(data, size);
  (void)qm::ssh::PublicKey::from_blob(blob);
  (void)qm::ssh::key_of_blob(blob);
  auto line =
      qm::ssh::PublicKey::from_line(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!line.ok())
    return 0;
  (void)qm::ssh::public_key_fingerprint(*line);
  auto again = qm::ssh::PublicKey::from_line(line->to_line());
  if (!again.ok() || !again->same_key(*line) || again->comment() != line->comment())
    std::abort();
  return 0;
}
