/*
 * Exercises the SQLite wrapper on a real database file: transactions, steps, cached statements and
 * typed column reads. The fixture creates one table t, whose primary key k lets a test force a
 * failure in the middle of its writes. Results of the transaction tests are read through
 * raw_query, which takes the path of the file instead of going through db_.
 */
#include "qm/core/vault/db.h"

#include <gtest/gtest.h>

#include "qm/core/vault/transaction.h"
#include "qm/testing/temp_dir.h"
#include "raw_sqlite.h"

namespace qm::core {
namespace {

class DbTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto db = Db::open(dir_ / "t.db");
    ASSERT_TRUE(db.ok());
    db_.emplace(std::move(*db));
    // v has no declared type, so SQLite stores each value in the class it came with, which the
    // tests on storage classes rely on.
    ASSERT_TRUE(db_->exec("CREATE TABLE t (k TEXT PRIMARY KEY, v)").ok());
  }
  std::string count() { return test::raw_query(dir_ / "t.db", "SELECT COUNT(*) FROM t"); }

  // Declared before db_, so that the database is closed before the folder is destroyed.
  test::TempDir dir_;
  std::optional<Db> db_;
};

TEST_F(DbTest, TransactionCommitsAllOrNothing) {
  const auto ok = run_in_transaction(*db_, [&]() -> DbResult<void> {
    QM_TRY(db_run(*db_, "INSERT INTO t (k, v) VALUES (?1, ?2)", "a", 1));
    QM_TRY(db_run(*db_, "INSERT INTO t (k, v) VALUES (?1, ?2)", "b", 2));
    return {};
  });
  ASSERT_TRUE(ok.ok());
  EXPECT_EQ(count(), "2");

  // The clash on "a" leaves the lambda through QM_TRY, so "d" is not tried. "c" was already
  // inserted and has to be rolled back, which keeps the count at 2.
  const auto failed = run_in_transaction(*db_, [&]() -> DbResult<void> {
    QM_TRY(db_run(*db_, "INSERT INTO t (k, v) VALUES (?1, ?2)", "c", 3));
    QM_TRY(db_run(*db_, "INSERT INTO t (k, v) VALUES (?1, ?2)", "a", 4));  // primary key clash
    QM_TRY(db_run(*db_, "INSERT INTO t (k, v) VALUES (?1, ?2)", "d", 5));
    return {};
  });
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().kind(), VaultError::Kind::kDatabase);
  EXPECT_EQ(failed.error().detail(), "UNIQUE constraint failed: t.k");
  EXPECT_FALSE(db_->in_transaction());
  EXPECT_EQ(count(), "2");
}

// The first step keeps "a" although the run as a whole reports an error. In the second step "b"
// goes in before the clash and has to be undone with it.
TEST_F(DbTest, StepsKeepWhatWentBeforeAFailedStepAndUndoOnlyThatStep) {
  auto insert = [&](const char* k) { return db_run(*db_, "INSERT INTO t (k) VALUES (?1)", k); };
  const auto result = run_in_steps(*db_, [&](TransactionSteps& step) -> DbResult<void> {
    QM_TRY(step([&]() -> DbResult<void> {
      QM_TRY(insert("a"));
      return {};
    }));
    return step([&]() -> DbResult<void> {
      QM_TRY(insert("b"));
      QM_TRY(insert("a"));  // primary key clash after a write of the same step
      return {};
    });
  });
  EXPECT_EQ(result.error().kind(), VaultError::Kind::kDatabase);
  EXPECT_FALSE(db_->in_transaction());
  EXPECT_EQ(test::raw_query(dir_ / "t.db", "SELECT group_concat(k) FROM t"), "a");
}

TEST_F(DbTest, ACachedStatementIsTakenAgainOnlyOnceReleasedAndWithoutItsBindings) {
  ASSERT_TRUE(db_->exec("INSERT INTO t (k, v) VALUES ('a', 1), ('b', 2)").ok());
  constexpr const char* kRead = "SELECT k FROM t WHERE v IS ?1 ORDER BY k";
  {
    // Both statements end with this block, which has to happen before the database is moved and
    // the text is prepared again.
    auto first = db_->prepare_cached(kRead);
    ASSERT_TRUE(first.ok() && first->bind(1, 1).ok() && *first->step());
    // Still in use (on its first row): the same text gives a statement of its own.
    auto second = db_->prepare_cached(kRead);
    ASSERT_TRUE(second.ok() && second->bind(1, 2).ok() && *second->step());
    EXPECT_EQ(*first->text(0), "a");
    EXPECT_EQ(*second->text(0), "b");
  }
  // Handed back reset and unbound: the parameter reads as NULL, which matches no row.
  Db moved = std::move(*db_);
  // A binding left over from the block, 1 or 2, would match a row and make step() true. The cache
  // has to keep working in the moved Db as well.
  auto again = moved.prepare_cached(kRead);
  ASSERT_TRUE(again.ok());
  EXPECT_FALSE(*again->step());
  EXPECT_EQ(moved.prepare_cached("SELECT nothing FROM nowhere").error().kind(),
            VaultError::Kind::kDatabase);
}

// SQLite's own column functions convert between classes, so the text 'x' would read as the integer
// 0; these readers fail instead. NULL is an error for the plain readers and an empty optional for
// the optional_ ones, which still refuse a wrong class.
TEST_F(DbTest, ColumnsAreReadWithStrictStorageClasses) {
  ASSERT_TRUE(db_run(*db_,
                     "INSERT INTO t (k, v) VALUES ('text', 'x'), ('int', 7), "
                     "('blob', x'00'), ('null', NULL), ('empty', x'')")
                  .ok());
  // Each call prepares its own statement and returns it standing on its row, so one read cannot
  // affect the next.
  auto read = [&](const char* key) {
    auto stmt = db_->prepare("SELECT v FROM t WHERE k = ?1");
    EXPECT_TRUE(stmt.ok());
    EXPECT_TRUE(stmt->bind(1, key).ok());
    EXPECT_TRUE(*stmt->step());
    return std::move(*stmt);
  };
  EXPECT_EQ(*read("text").text(0), "x");
  EXPECT_FALSE(read("text").blob(0).ok());
  EXPECT_FALSE(read("text").integer(0).ok());
  EXPECT_EQ(*read("int").integer(0), 7);
  EXPECT_TRUE(*read("int").flag(0));
  EXPECT_FALSE(read("int").text(0).ok());
  EXPECT_EQ(*read("blob").blob(0), Bytes{0});
  EXPECT_EQ(*read("empty").blob(0), Bytes{});
  EXPECT_FALSE(read("null").text(0).ok());
  EXPECT_FALSE(read("null").optional_text(0)->has_value());
  EXPECT_FALSE(read("null").optional_blob(0)->has_value());
  EXPECT_FALSE(read("blob").optional_text(0).ok());
}

// An empty vector may have a null data pointer, and sqlite3_bind_blob stores NULL for a null
// pointer, so the empty case needs care of its own.
TEST_F(DbTest, EmptyBlobIsBoundAsBlobNotNull) {
  ASSERT_TRUE(db_run(*db_, "INSERT INTO t (k, v) VALUES (?1, ?2)", "e", Bytes{}).ok());
  EXPECT_EQ(test::raw_query(dir_ / "t.db", "SELECT typeof(v) FROM t WHERE k = 'e'"), "blob");
}

}  // namespace
}  // namespace qm::core
