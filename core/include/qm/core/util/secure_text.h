// core/util/secure_text.h — zeroing ordinary strings that held a secret, and comparing secrets
// without leaking where they differ.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qm {

// Zeroes the text's whole storage (the small-string buffer, and what lies past its end since it
// last grew) and leaves it empty.
void secure_zero_text(std::string& text);

// Whether the two texts are equal, in a time that depends on their lengths only, not on where
// they differ.
bool equal_in_constant_time(std::string_view a, std::string_view b);

}  // namespace qm
