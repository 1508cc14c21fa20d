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

// The steps of a bulk write inside one transaction (see run_in_steps).
class TransactionSteps {
 public:
  explicit TransactionSteps(Db& db) : db_(db) {}

  // Runs `body` (returning DbResult<void>) under a savepoint: when it fails, what it wrote is
  // undone and its error returned, while the steps before it stay in the transaction.
  template <class Body>
  DbResult<void> operator()(Body&& body) {
    QM_TRY(db_run_cached(db_, "SAVEPOINT step"));
    DbResult<void> result = std::forward<Body>(body)();
    if (!result.ok())
      (void)db_run_cached(db_, "ROLLBACK TO step");  // fails only when SQLite rolled back all
    (void)db_run_cached(db_, "RELEASE step");
    return result;
  }

 private:
  Db& db_;
};

// Runs a bulk write in one deferred transaction, one disk flush for all its steps:
// body(TransactionSteps&) does every write through the steps and returns the first step error.
// The steps that succeeded are committed even when a later one failed; the failed step leaves
// nothing, and its error is returned. A failed COMMIT rolls everything back; the step's error,
// when there was one, is still the one returned.
template <class Body>
DbResult<void> run_in_steps(Db& db, Body&& body) {
  QM_TRY(db.exec("BEGIN DEFERRED"));
  TransactionSteps steps(db);
  DbResult<void> result = std::forward<Body>(body)(steps);
  DbResult<void> commit = db.in_transaction() ? db.exec("COMMIT") : DbResult<void>();
  if (!commit.ok() && db.in_transaction())
    (void)db.exec("ROLLBACK");
  if (!result.ok())
    return result;
  return commit;
}

}  // namespace qm::core
