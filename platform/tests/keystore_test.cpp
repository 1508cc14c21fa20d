/*
 * Pins down what the keystore caches by counting the calls that reach the in-memory store beneath
 * it. Presence and values are cached apart: set and remove record presence, get fills the value
 * cache on a first read, and load goes to the store each time. The tests note the call count
 * before a step and compare it afterwards, so a needless or missing store access shows even when
 * the returned value is right.
 */
#include "qm/platform/keystore.h"

#include <gtest/gtest.h>

#include <string>

#include "qm/platform/memory_secret_store.h"
#include "qm/testing/files.h"

namespace qm::platform {
namespace {

constexpr std::string_view kScope = "01890a5d-ac96-774b-bcce-b302099a8057";

using qm::test::bytes_of;

// The marker keeps an absent entry apart from one stored with empty content, which would give an
// empty string.
std::string text_of(const std::optional<SecretBytes>& value) {
  return value ? std::string(value->as_text()) : std::string("<none>");
}

class KeystoreTest : public ::testing::Test {
 protected:
  MemorySecretStore store_;
  // Must stay below store_: members are initialised in declaration order, and this one is built
  // from the store.
  Keystore keystore_{store_};
};

TEST_F(KeystoreTest, EntriesLiveUnderScopeSlashName) {
  ASSERT_TRUE(keystore_.set(kScope, keystore_entries::kDeviceToken, bytes_of("tok")).ok());
  EXPECT_TRUE(store_.contains(std::string(kScope) + "/device-token"));
  EXPECT_EQ(keystore_user("a", "secret-key"), "a/secret-key");
}

TEST_F(KeystoreTest, DeletingANeverStoredEntrySucceedsAndCachesAbsence) {
  ASSERT_TRUE(keystore_.remove(kScope, keystore_entries::kSecretKey).ok());
  // Taken after the removal, so the comparison below covers the presence query alone.
  const int calls = store_.calls();
  auto has = keystore_.has(kScope, keystore_entries::kSecretKey);
  ASSERT_TRUE(has.ok());
  EXPECT_FALSE(has.value());
  EXPECT_EQ(store_.calls(), calls) << "presence must come from the cache";
}

TEST_F(KeystoreTest, SetRecordsPresenceWithoutAddingToTheValueCache) {
  ASSERT_TRUE(keystore_.set(kScope, keystore_entries::kSecretKey, bytes_of("A")).ok());
  const int calls = store_.calls();
  EXPECT_TRUE(keystore_.has(kScope, keystore_entries::kSecretKey).value());
  EXPECT_EQ(store_.calls(), calls);
  // The value map was never asked for this key, so a cached read goes to the store.
  EXPECT_EQ(text_of(keystore_.get(kScope, keystore_entries::kSecretKey).value()), "A");
  EXPECT_EQ(store_.calls(), calls + 1);
}

TEST_F(KeystoreTest, CachedReadOfAbsentEntryIsUpdatedBySet) {
  EXPECT_EQ(text_of(keystore_.get(kScope, keystore_entries::kDeviceToken).value()), "<none>");
  const int after_first = store_.calls();
  EXPECT_EQ(text_of(keystore_.get(kScope, keystore_entries::kDeviceToken).value()), "<none>");
  EXPECT_EQ(store_.calls(), after_first) << "absence is cached like presence";

  ASSERT_TRUE(keystore_.set(kScope, keystore_entries::kDeviceToken, bytes_of("new")).ok());
  const int after_set = store_.calls();
  EXPECT_EQ(text_of(keystore_.get(kScope, keystore_entries::kDeviceToken).value()), "new");
  // Here set refreshes the value cache, because the earlier get had already put this key there as
  // absent. In the test above the key had not been read, so set left the value cache alone and the
  // next get cost one store call.
  EXPECT_EQ(store_.calls(), after_set);

  ASSERT_TRUE(keystore_.remove(kScope, keystore_entries::kDeviceToken).ok());
  // The removal has to replace the cached "new" with absence; a value left behind would still be
  // returned after the entry is gone.
  EXPECT_EQ(text_of(keystore_.get(kScope, keystore_entries::kDeviceToken).value()), "<none>");
  EXPECT_FALSE(keystore_.has(kScope, keystore_entries::kDeviceToken).value());
}

TEST_F(KeystoreTest, LoadAlwaysAsksTheStore) {
  ASSERT_TRUE(keystore_.set(kScope, keystore_entries::kAgentCacheKey, bytes_of("k")).ok());
  const int calls = store_.calls();
  EXPECT_EQ(text_of(keystore_.load(kScope, keystore_entries::kAgentCacheKey).value()), "k");
  EXPECT_EQ(text_of(keystore_.load(kScope, keystore_entries::kAgentCacheKey).value()), "k");
  EXPECT_EQ(store_.calls(), calls + 2);
}

TEST_F(KeystoreTest, FailedCallsLeaveTheCachesAlone) {
  ASSERT_TRUE(keystore_.set(kScope, keystore_entries::kSecretKey, bytes_of("old")).ok());
  // This read puts "old" into the value cache, giving the failing calls below something they could
  // wrongly change.
  ASSERT_EQ(text_of(keystore_.get(kScope, keystore_entries::kSecretKey).value()), "old");

  store_.fail_with(SecretStoreError{SecretStoreError::Kind::kNoDefaultStore, "no bus"});
  auto set = keystore_.set(kScope, keystore_entries::kSecretKey, bytes_of("new"));
  ASSERT_FALSE(set.ok());
  EXPECT_EQ(set.error().kind(), SecretStoreError::Kind::kNoDefaultStore);
  EXPECT_FALSE(keystore_.remove(kScope, keystore_entries::kSecretKey).ok());
  EXPECT_FALSE(keystore_.load(kScope, keystore_entries::kSecretKey).ok());
  // An uncached key fails through to the store and caches nothing.
  EXPECT_FALSE(keystore_.has(kScope, keystore_entries::kDeviceToken).ok());
  EXPECT_FALSE(keystore_.get(kScope, keystore_entries::kDeviceToken).ok());

  store_.fail_with(std::nullopt);
  EXPECT_EQ(text_of(keystore_.get(kScope, keystore_entries::kSecretKey).value()), "old");
  EXPECT_TRUE(keystore_.has(kScope, keystore_entries::kSecretKey).value());
}

TEST(SecretStoreErrorTest, MessagesCarryTheStoreText) {
  // For kNoDefaultStore the store's own text follows a colon, while kNoEntry with an empty text is
  // a plain sentence without one.
  EXPECT_EQ(SecretStoreError(SecretStoreError::Kind::kNoDefaultStore, "no bus").message(),
            "No default credential store is available: no bus");
  EXPECT_EQ(SecretStoreError(SecretStoreError::Kind::kNoEntry, "").message(),
            "No matching entry found in secure storage");
}

}  // namespace
}  // namespace qm::platform
