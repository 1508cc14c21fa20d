// Keeping one text of an account (its Secret Key, its device token) in the credential store,
// with the store's failure answered as a command error.
#pragma once

#include <cstdint>
#include <string_view>

#include "qm/app/state/vault_errors.h"
#include "qm/platform/keystore.h"

namespace qm::app {

inline Result<void, CmdError> keep_text_in_keystore(platform::Keystore& keystore,
                                                    std::string_view account_id,
                                                    std::string_view name, std::string_view value) {
  QM_TRY_AS(keystore.set(account_id, name,
                         {reinterpret_cast<const std::uint8_t*>(value.data()), value.size()}),
            cmd_error_from_keystore);
  return {};
}

}  // namespace qm::app
