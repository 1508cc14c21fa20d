// The backend over a key source: which refusal each failing step gives, and the text the
// session logs for it.
#include "qm/ssh/test/key_source_backend.h"

#include <gtest/gtest.h>

#include "qm/ssh/private_key.h"

namespace qm::ssh {
namespace {

// A source of one key whose every step can be made to fail.
class ScriptedSource : public AgentKeySource {
 public:
  std::vector<OfferedIdentity> offered_keys;
  std::string stored_text;
  std::optional<std::string> list_failure, text_failure;

  Result<std::vector<OfferedIdentity>, std::string> offered() override {
    if (list_failure)
      return *list_failure;
    return offered_keys;
  }
  Result<SecretString, std::string> private_key(const std::string&) override {
    if (text_failure)
      return *text_failure;
    return SecretString(stored_text);
  }
};

TEST(KeySourceBackend, EachFailingStepRefusesWithItsKindAndText) {
  const PrivateKey key = std::move(generate_ed25519("k")).value();
  const PrivateKey stranger = std::move(generate_ed25519("s")).value();
  const std::string text(private_key_to_openssh(key)->view());
  struct Case {
    const char* name;
    const PrivateKey* requested;
    std::optional<std::string> list_failure, text_failure;
    std::string stored;
    SignError::Kind kind;
    std::string logged;
  };
  const Case kCases[] = {
      {"not offered",
       &stranger,
       {},
       {},
       text,
       SignError::Kind::kNotOffered,
       "这把私钥没有提供给 Agent"},
      {"list unreadable",
       &key,
       "保险库已锁定",
       {},
       text,
       SignError::Kind::kUnavailable,
       "保险库已锁定"},
      {"text unreadable",
       &key,
       {},
       "条目不存在",
       text,
       SignError::Kind::kUnavailable,
       "条目不存在"},
      {"stored text broken",
       &key,
       {},
       {},
       "garbage",
       SignError::Kind::kKey,
       parse_stored_key("garbage").error().message()},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    auto source = std::make_shared<ScriptedSource>();
    source->offered_keys = {{"id", "name", key.public_key()}};
    source->stored_text = c.stored;
    source->list_failure = c.list_failure;
    source->text_failure = c.text_failure;
    KeySourceBackend backend(source);
    const std::vector<std::uint8_t> data(32, 1);
    auto sig = backend.sign({}, c.requested->public_key(), data, 0);
    ASSERT_FALSE(sig.ok());
    EXPECT_EQ(sig.error().kind(), c.kind);
    EXPECT_EQ(sig.error().message(), c.logged);
  }
}

TEST(SignError, FixedKindsHaveTheirTextsAndKeyErrorsKeepTheLibrarysText) {
  EXPECT_EQ(SignError::refused().message(), "用户拒绝或超时未确认");
  EXPECT_EQ(SignError::not_offered().message(), "这把私钥没有提供给 Agent");
  const auto sha1 = SignError::key(KeyError::unsupported("old"));
  EXPECT_EQ(sha1.kind(), SignError::Kind::kKey);
  EXPECT_EQ(sha1.message(), "old");
  EXPECT_EQ(SignError::key(KeyError::invalid("bad")).message(), "不是有效的私钥：bad");
}

}  // namespace
}  // namespace qm::ssh
