/*
 * Wipes strings, and compares them in a time that does not depend on where they differ; unequal
 * lengths return at once.
 */
#include "qm/core/util/secure_text.h"

#include <sodium.h>

#include "qm/core/util/secure_memory.h"

namespace qm {

void secure_zero_text(std::string& text) {
  // Longer earlier contents may remain past the current length, so the whole capacity is wiped.
  secure_zero(text.data(), text.capacity());
  text.clear();
}

bool equal_in_constant_time(std::string_view a, std::string_view b) {
  return a.size() == b.size() && (a.empty() || sodium_memcmp(a.data(), b.data(), a.size()) == 0);
}

}  // namespace qm
