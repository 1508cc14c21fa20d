// ssh/key/armour.h — the lines of an armoured key text (OpenSSH and PEM alike) between its
// BEGIN and END lines.
#pragma once

#include <cstdint>
#include <string_view>

#include "qm/core/result.h"
#include "qm/core/util/secret.h"

namespace qm::ssh::detail {

// Why the body of an armour could not be taken.
enum class ArmourFault : std::uint8_t { kNoEndLine, kTextAfterEnd };

// Joins the lines of `rest` (the text after the BEGIN line) up to the line `end_line`, each
// without its CR. Only empty lines may follow the end line. The joined base64 goes into a wiped
// buffer, since it encodes the private key.
Result<SecretString, ArmourFault> armour_lines(std::string_view rest, std::string_view end_line);

}  // namespace qm::ssh::detail
