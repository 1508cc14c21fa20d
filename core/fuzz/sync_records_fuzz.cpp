// libFuzzer entry: the readers of the account server's answers. The first byte picks the
// reader; the rest is the answer's body.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "qm/core/sync/admin_records.h"
#include "qm/core/sync/auth_records.h"
#include "qm/core/sync/item_records.h"

namespace {

using Reader = void (*)(std::string_view);

// Gives readers with different result types the one signature the table needs. The result is
// dropped, so a refused body is as good an outcome as an accepted one.
template <auto read>
void discard(std::string_view body) {
  (void)read(body);
}

// The order maps first bytes to readers: inserting or moving an entry changes which reader a saved
// input reaches.
constexpr Reader kReaders[] = {
    discard<&qm::core::sync::read_device_list>,
    discard<&qm::core::sync::read_invite>,
    discard<&qm::core::sync::read_invite_list>,
    discard<&qm::core::sync::read_admin_user_list>,
    discard<&qm::core::sync::read_server_stats>,
    discard<&qm::core::sync::read_missing_blobs>,
    discard<&qm::core::sync::read_prelogin_response>,
    discard<&qm::core::sync::read_session_response>,
    discard<&qm::core::sync::read_account_bundle>,
    discard<&qm::core::sync::read_push_response>,
    discard<&qm::core::sync::read_pull_response>,
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Without a first byte there is no reader to pick, and size - 1 would wrap around.
  if (size == 0)
    return 0;
  const std::string_view body(reinterpret_cast<const char*>(data + 1), size - 1);
  // The remainder keeps the index inside the table: with 11 entries, byte 13 gives 2,
  // read_invite_list.
  kReaders[data[0] % std::size(kReaders)](body);
  return 0;
}
