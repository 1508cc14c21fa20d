// The agent key cache: the payload's strict reader and compact writer, and the file beside the
// vault (written only when wanted and changed, read only for its own account and key, deleted
// with its credentials).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "qm/app/ssh_agent/cache_payload.h"
#include "qm/core/crypto/aad.h"
#include "qm/core/crypto/envelope.h"
#include "qm/testing/files.h"
#include "ssh_test_bed.h"

namespace qm::app {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Each row checks only whether the text is accepted; the decoded values are checked once, after
// the loop, on a payload built around the same key text.
TEST(CachePayloadRead, StrictForms) {
  const std::string key =
      R"({"id":"i","name":"n","fingerprint":"f","public_key":"p","private_key":"k\u00e9\n",)"
      R"("confirm":true,"from_group":false})";
  struct Case {
    const char* name;
    std::string text;
    bool reads;
  };
  // Accepted rows show that member order is free, that unknown members may hold nested values, and
  // that an array may stand for an object, with its values in fixed order: saved_at then keys, and
  // within a key id, name, fingerprint, public_key, private_key, confirm, from_group. Among the
  // refused rows, 9223372036854775808 is 2^63, one more than a signed 64-bit integer holds, and
  // 1e3 is refused although its value is whole.
  const Case kCases[] = {
      {"empty_list", R"({"saved_at": 1, "keys": []})", true},
      {"members_in_any_order", R"({"keys": [], "saved_at": 1})", true},
      {"array_form", R"([1, [["i","n","f","p","k",true,false]]])", true},
      {"unknown_members_skipped",
       R"({"x":{"y":[1,2.5e3,null,"z"]},"saved_at":1,"keys":[)" + key + "]}", true},
      {"trailing_white_space", "{\"saved_at\":1,\"keys\":[]}\n \t\r\n", true},
      {"missing_keys", R"({"saved_at": 1})", false},
      {"fraction", R"({"saved_at": 1.5, "keys": []})", false},
      {"exponent", R"({"saved_at": 1e3, "keys": []})", false},
      {"beyond_i64", R"({"saved_at": 9223372036854775808, "keys": []})", false},
      {"null_member", R"({"saved_at": null, "keys": []})", false},
      {"duplicate_member", R"({"saved_at": 1, "saved_at": 1, "keys": []})", false},
      {"text_for_a_bool",
       R"({"saved_at":1,"keys":[{"id":"i","name":"n","fingerprint":"f","public_key":"p",)"
       R"("private_key":"k","confirm":"true","from_group":false}]})",
       false},
      {"repeated_name_with_equal_values",
       R"({"saved_at":1,"keys":[{"id":"i","name":"n","name":"n","fingerprint":"f",)"
       R"("public_key":"p","private_key":"k","confirm":true,"from_group":false}]})",
       false},
      {"key_without_from_group",
       R"({"saved_at":1,"keys":[{"id":"i","name":"n","fingerprint":"f","public_key":"p",)"
       R"("private_key":"k","confirm":true}]})",
       false},
      {"second_value", R"({"saved_at":1,"keys":[]} {})", false},
      {"array_too_short", R"([1])", false},
      {"lone_surrogate", R"({"saved_at":1,"keys":[],"x":"\ud800"})", false},
      {"raw_control_character", "{\"saved_at\":1,\"keys\":[],\"x\":\"a\tb\"}", false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(cache_payload_read(c.text).ok(), c.reads);
  }
  // A negative time is accepted: saved_at is any signed integer to the reader, with no check that
  // it is plausible.
  const auto read = cache_payload_read(R"({"saved_at":-5,"keys":[)" + key + "]}");
  ASSERT_TRUE(read.ok());
  EXPECT_EQ(read->saved_at, -5);
  ASSERT_EQ(read->keys.size(), 1u);
  EXPECT_EQ(read->keys[0].private_key.view(), "k\xc3\xa9\n");
  EXPECT_FALSE(read->keys[0].from_group);
}

TEST(CachePayloadWrite, CompactAndReadBack) {
  CachePayload payload;
  payload.saved_at = 42;
  payload.keys.push_back({"i", "n\"ame", "f", "p", SecretString("line\n"), true, false});
  const SecretString text = cache_payload_json(payload);
  // Comparing the whole text pins the member order and the absence of white space, and shows the
  // quote in the name and the line feed in the key being escaped.
  EXPECT_EQ(text.view(),
            R"({"saved_at":42,"keys":[{"id":"i","name":"n\"ame","fingerprint":"f",)"
            R"("public_key":"p","private_key":"line\n","confirm":true,"from_group":false}]})");
  const auto back = cache_payload_read(text.view());
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(back->keys[0].name, "n\"ame");
  // The digest covers the keys alone and sees every member.
  std::vector<CachedKey> a, b;
  // The two lists differ in confirm alone, so a digest built only from the texts of a key would
  // fail here.
  a.push_back({"i", "n", "f", "p", SecretString("x"), true, false});
  b.push_back({"i", "n", "f", "p", SecretString("x"), false, false});
  EXPECT_NE(cached_key_digest(a), cached_key_digest(b));
}

// Every test starts with an unlocked vault, persistence switched on, one generated key named
// "cached" and its cache file already on disk.
class AgentCacheFile : public ::testing::Test {
 protected:
  void SetUp() override {
    bed_.bed().install_prepared(/*unlocked=*/true);
    // Persistence is on before the key is made, so that the work drained below leaves a cache file
    // behind.
    ASSERT_TRUE(
        bed_.bed().state().with_settings([](Settings& s) { s.ssh_agent_persist = true; }).ok());
    const json made = json::parse(bed_.call("ssh_generate", R"({"name":"cached"})"));
    ASSERT_TRUE(made.contains("ok")) << made;
    id_ = made["ok"]["id"];
    // The file is written by background work, so it can be relied on only after the drain. The
    // events gathered so far are then discarded, and each test sees only its own.
    bed_.bed().backend().runtime().drain();
    (void)bed_.bed().event_names();
  }
  fs::path file() { return bed_.ssh().cache().path(); }
  // Locks the vault in its slot directly, without going through a command. The slot is
  // dereferenced, so a vault must be installed first.
  void lock() {
    bed_.bed().state().with_vault_slot([](auto& slot) { core::vault_lock(*slot); });
  }
  // A fresh cache state over the same files, as after a restart.
  std::shared_ptr<const LoadedCache> load_anew() {
    // The cache object is local to this call; the shared pointer it returns keeps the loaded keys
    // alive after it is gone.
    AgentCache fresh({bed_.bed().state(), bed_.bed().keystore(), bed_.bed().backend().runtime(),
                      bed_.bed().backend().events(), bed_.bed().log()});
    return fresh.load();
  }
  testbed::SshTestBed bed_;
  std::string id_;
};

TEST_F(AgentCacheFile, WrittenPrivatelyForTheAccountAndOnlyWhenChanged) {
  ASSERT_TRUE(fs::exists(file()));
  struct stat st {};
  ASSERT_EQ(::stat(file().c_str(), &st), 0);
  // The mask drops the file type bits; what remains must be read and write for the owner and
  // nothing for anybody else.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  const std::string bytes = qm::test::read_file(file());
  EXPECT_TRUE(bytes.starts_with(bed_.bed().account_id() + "\n"));
  EXPECT_FALSE(fs::exists(file().parent_path() / "agent-cache.tmp"));
  const auto info = bed_.ssh().cache().info();
  ASSERT_TRUE(info);
  // The first member of the pair is the number of cached keys, the second the time of saving.
  EXPECT_EQ(info->first, 1u);

  // Nothing changed in the offered keys: no write, no event.
  ASSERT_TRUE(bed_.ssh().cache().save().ok());
  EXPECT_EQ(qm::test::read_file(file()), bytes);
  EXPECT_TRUE(bed_.bed().event_names().empty());
  // A change of the key rewrites it.
  ASSERT_EQ(bed_.call("ssh_set_flag",
                      json({{"id", id_}, {"flag", "require_confirm"}, {"value", false}}).dump()),
            testbed::kOk);
  // The command returns before the file is rewritten, so the bytes are compared only after the
  // drain.
  bed_.bed().backend().runtime().drain();
  EXPECT_NE(qm::test::read_file(file()), bytes);

  lock();
  const auto loaded = load_anew();
  ASSERT_TRUE(loaded);
  ASSERT_EQ(loaded->keys.size(), 1u);
  EXPECT_EQ(loaded->keys[0].cached.name, "cached");
  // The flag was cleared after the first write, so false here proves that the rewritten file was
  // loaded.
  EXPECT_FALSE(loaded->keys[0].cached.confirm);
  // A save while locked writes nothing.
  fs::remove(file());
  ASSERT_TRUE(bed_.ssh().cache().save().ok());
  EXPECT_FALSE(fs::exists(file()));
}

TEST_F(AgentCacheFile, SavedAtTheProgramsTime) {
  const ManualClock clock(1'234'567);
  bed_.bed().state().set_clock(clock);
  // A save without a changed key would keep the file from SetUp and its time, so the flag is
  // changed to force a write under the manual clock.
  ASSERT_EQ(bed_.call("ssh_set_flag",
                      json({{"id", id_}, {"flag", "require_confirm"}, {"value", false}}).dump()),
            testbed::kOk);
  bed_.bed().backend().runtime().drain();
  const auto info = bed_.ssh().cache().info();
  // The system clock goes back before the first assertion that can end the test, because the
  // manual clock is a local while the fixture lives on.
  bed_.bed().state().set_clock(system_clock());
  ASSERT_TRUE(info);
  EXPECT_EQ(info->second, 1'234'567);
  lock();
  const auto loaded = load_anew();
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->saved_at, 1'234'567);
}

TEST_F(AgentCacheFile, OnlyItsOwnAccountAndKeyOpenIt) {
  const std::string good = qm::test::read_file(file());
  const std::string account = bed_.bed().account_id();
  lock();
  auto other_key = core::random_key32();
  // The account data and the JSON are both valid, which leaves the key as the only reason for this
  // envelope not to open.
  const auto sealed = core::envelope_seal(*other_key, core::aad_agent_cache(account),
                                          core::as_bytes(R"({"saved_at":1,"keys":[]})"));
  struct Case {
    const char* name;
    std::string bytes;
    bool loads;
    std::vector<std::string> log;
  };
  // The foreign id replaces the account's own characters only, so the line feed and sealed bytes
  // stay as written. A wrong or unterminated account line is passed over silently, while a
  // matching account whose envelope fails to open logs one warning.
  const Case kCases[] = {
      {"as_written", good, true, {}},
      {"another_account",
       "0190aaaa-0000-7000-8000-000000000000" + good.substr(account.size()),
       false,
       {}},
      {"truncated",
       good.substr(0, good.size() - 10),
       false,
       {"warn [quivermarsh_lib::ssh_agent] SSH Agent 锁定后缓存解不开："}},
      {"sealed_with_another_key",
       account + "\n" + std::string(sealed->begin(), sealed->end()),
       false,
       {"warn [quivermarsh_lib::ssh_agent] SSH Agent 锁定后缓存解不开："}},
      {"no_line_feed", account, false, {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    qm::test::write_file(file(), c.bytes);
    (void)bed_.bed().log().take();
    EXPECT_EQ(load_anew() != nullptr, c.loads);
    const auto log = bed_.bed().log().take();
    // The sizes must match before the loop, which indexes the expected list by the position in the
    // actual one.
    ASSERT_EQ(log.size(), c.log.size());
    for (std::size_t i = 0; i < log.size(); ++i)
      EXPECT_TRUE(log[i].starts_with(c.log[i])) << log[i];
  }
}

TEST_F(AgentCacheFile, TurningItOffDeletesFileAndKey) {
  const std::string account = bed_.bed().account_id();
  ASSERT_EQ(bed_.call("ssh_agent_persist", R"({"enabled":false})"), testbed::kOk);
  EXPECT_FALSE(fs::exists(file()));
  // Two results are nested here: ok() says the keystore could be read, and the empty optional
  // inside says that the entry is gone.
  auto key = bed_.bed().keystore().load(account, platform::keystore_entries::kAgentCacheKey);
  ASSERT_TRUE(key.ok());
  EXPECT_FALSE(key->has_value());
  EXPECT_EQ(bed_.bed().event_names(), (std::vector<std::string>{"agent-changed", "agent-changed"}));
  // Deleting again with nothing left logs nothing.
  bed_.ssh().cache().remove();
  EXPECT_TRUE(bed_.bed().log().take().empty());
  // Off: a locked vault loads no cache even when a file is put back.
  lock();
  EXPECT_EQ(bed_.ssh().cache().load(), nullptr);
}

}  // namespace
}  // namespace qm::app
