// core/vault/transaction.h — the one way a multi-statement write runs: BEGIN DEFERRED, the
// statements, COMMIT; on the first failure ROLLBACK and that failure.
#pragma once

#include <utility>

#include "qm/core/vault/db.h"

namespace qm::core {

// Runs `body` (returning DbResult<void>) inside a deferred transaction. When the body or the
// COMMIT fails, rolls back if the connection is still inside the transaction and returns the
// first error; nothing of the unit remains then.
template <class Body>
DbResult<void> run_in_transaction(Db& db, Body&& body) {
  QM_TRY(db.exec("BEGIN DEFERRED"));
  DbResult<void> result = std::forward<Body>(body)();
  if (result.ok()) {
    result = db.exec("COMMIT");
    if (result.ok())
      return result;
  }
  // A failed COMMIT can leave the transaction open (SQLITE_BUSY); SQLite may also have rolled
  // back by itself already, when ROLLBACK would fail and mask the first error.
  if (db.in_transaction())
    (void)db.exec("ROLLBACK");  // the first error is what the caller needs to see
  return result;
}

}  // namespace qm::core
