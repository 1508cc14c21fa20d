/*
 * Makes blob ids as random UUIDs and checks the form of given ones.
 */
#include "qm/core/files/blob_id.h"

#include "qm/core/util/uuid.h"

namespace qm::core {

Result<std::string, CryptoError> blob_id_new() {
  return uuid_v4();
}

bool blob_id_valid(std::string_view id) {
  if (id.size() != kBlobIdLength)
    return false;
  for (std::size_t i = 0; i < id.size(); ++i) {
    const char c = id[i];
    const bool hyphen_place = i == 8 || i == 13 || i == 18 || i == 23;
    // Outside the hyphen places only lowercase hex digits pass; an uppercase one is refused.
    if (hyphen_place ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
      return false;
  }
  return true;
}

}  // namespace qm::core
