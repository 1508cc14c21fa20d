// core/vault/account_row.h — the account as read when a vault is opened.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "qm/core/crypto/kdf.h"
#include "qm/core/crypto/kdf_params.h"
#include "qm/core/vault/db.h"

namespace qm::core {

// The columns of the single account row that unlocking and re-wrapping need. Operations that
// rewrite one of them update this copy in the same step; the other columns are read from the
// table when needed.
struct AccountRow {
  std::string id;
  KdfParams kdf_params;
  Bytes salt;
  Bytes wrapped_vault_key;
  std::optional<Bytes> wrapped_by_recovery;
  Bytes key_check;
  std::int64_t last_password_unlock_at = 0;
};

// Reads the first account row. No row is NotCreated; a column of the wrong storage class or a
// NULL required column is Database; kdf_params that do not read are Corrupt "kdf_params".
DbResult<AccountRow> account_row_read(Db& db);

// The account's salt for deriving a key from it. Corrupt "salt" when it is shorter than 8 bytes:
// Argon2id takes no shorter salt and this program draws 16, so no key can ever have been derived
// from it and only damage to the row leaves one.
DbResult<ByteView> account_salt(const AccountRow& account);

// The master secret of the password and Secret Key under the account's salt and KDF parameters;
// fails as account_salt does, or as kdf_master_secret does.
DbResult<MasterSecret> account_master_secret(const AccountRow& account, std::string_view password,
                                             const SecretKey& secret_key);

// Inserts the account row of a new vault: the columns of the row and the e-mail, every other
// column at its default. Fails with Database.
DbResult<void> account_row_insert(Db& db, const AccountRow& account,
                                  std::optional<std::string_view> email);

// "SELECT COUNT(*) FROM account". Fails with Database.
DbResult<std::int64_t> account_row_count(Db& db);

}  // namespace qm::core
