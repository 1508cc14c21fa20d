#include <gtest/gtest.h>

#include <map>

#include "qm/app/items/api_key_provider_lookup.h"
#include "qm/app/items/item_rules.h"
#include "qm/app/items/secret_members.h"
#include "qm/app/items/ssh_item_body.h"
#include "qm/core/json/json_parse.h"
#include "qm/ssh/private_key.h"

namespace qm::app {
namespace {

using core::ItemType;
using nlohmann::json;

TEST(ItemRulesTest, BodiesAreCheckedInOrder) {
  struct Case {
    const char* why;
    ItemType type;
    const char* body;
    const char* refusal;  // nullptr: accepted
  };
  const Case kCases[] = {
      {"an array is no body", ItemType::kApiKey, "[]", "data 必须是对象"},
      {"null is no body", ItemType::kGpgKey, "null", "data 必须是对象"},
      {"named api key", ItemType::kApiKey, R"({"name":"k"})", nullptr},
      {"name of spaces only", ItemType::kApiKey, R"({"name":" \t "})", "名称不能为空"},
      {"ideographic space is white space", ItemType::kApiKey, R"({"name":"\u3000"})",
       "名称不能为空"},
      {"name that is a number", ItemType::kAiSubscription, R"({"name":5})", "名称不能为空"},
      {"a note is named by its title", ItemType::kNote, R"({"name":"n"})", "名称不能为空"},
      {"a note title of three spaces", ItemType::kNote, R"({"title":"   "})", "名称不能为空"},
      {"a note with a title", ItemType::kNote, R"({"title":" n "})", nullptr},
      {"a file is named by its filename", ItemType::kFile, R"({"name":"a.png"})", "名称不能为空"},
      {"a file with a filename", ItemType::kFile, R"({"filename":"a.png"})", nullptr},
      {"a secret file needs a name, not only a path", ItemType::kRepoSecret, R"({"path":".env"})",
       "名称不能为空"},
      {"a repository without url", ItemType::kGitRepo, R"({"name":"r"})", "远程地址不能为空"},
      {"a repository with an empty url", ItemType::kGitRepo, R"({"name":"r","url":""})",
       "远程地址不能为空"},
      {"name is reported before url", ItemType::kGitRepo, R"({"name":"","url":""})",
       "名称不能为空"},
      {"a repository with both", ItemType::kGitRepo, R"({"name":"r","url":"git@h:r"})", nullptr},
      {"a group kind in capitals", ItemType::kGroup, R"({"name":"g","kind":"Repo"})",
       "分组类别无效"},
      {"a group without kind", ItemType::kGroup, R"({"name":"g"})", "分组类别无效"},
      {"a group of ssh keys", ItemType::kGroup, R"({"name":"g","kind":"ssh_key"})", nullptr},
      {"other types take any kind", ItemType::kApiKey, R"({"name":"k","kind":"x"})", nullptr},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    auto r = validate_item_data(c.type, *core::json_parse(c.body));
    if (c.refusal == nullptr) {
      EXPECT_TRUE(r.ok());
    } else {
      ASSERT_FALSE(r.ok());
      EXPECT_EQ(r.error(), (CmdError{ErrorCode::kBadRequest, c.refusal}));
    }
  }
}

TEST(ItemRulesTest, TypeTextsAreExact) {
  EXPECT_EQ(*item_type_from_arg("group"), ItemType::kGroup);
  EXPECT_EQ(item_type_from_arg("Group").error(),
            (CmdError{ErrorCode::kBadRequest, "未知类型 Group"}));
  EXPECT_EQ(item_type_from_arg("").error().message, "未知类型 ");
}

class FakeProviders final : public ApiKeyProviderLookup {
 public:
  std::optional<ProviderMatch> detect(std::string_view key) const override {
    if (key.starts_with("sk-ant-"))
      return ProviderMatch{"anthropic", std::nullopt};
    if (key.starts_with("sk-kimi-"))
      return ProviderMatch{"moonshot", "kimi_code"};
    return std::nullopt;
  }
};

TEST(ItemRulesTest, ApiKeysGetTheirProvider) {
  const FakeProviders providers;
  struct Case {
    const char* why;
    ItemType type;
    const char* body;
    const char* expected;
  };
  const Case kCases[] = {
      {"empty provider is filled", ItemType::kApiKey, R"({"key":"sk-ant-1","provider":""})",
       R"({"key":"sk-ant-1","provider":"anthropic"})"},
      {"non-text provider is replaced", ItemType::kApiKey, R"({"key":"sk-ant-1","provider":3})",
       R"({"key":"sk-ant-1","provider":"anthropic"})"},
      {"a named provider stays, without variant", ItemType::kApiKey,
       R"({"key":"sk-kimi-1","provider":"other"})", R"({"key":"sk-kimi-1","provider":"other"})"},
      {"a variant prefix sets the variant", ItemType::kApiKey, R"({"key":"sk-kimi-1"})",
       R"({"key":"sk-kimi-1","provider":"moonshot","variant":"kimi_code"})"},
      {"a named variant stays", ItemType::kApiKey, R"({"key":"sk-kimi-1","variant":"v"})",
       R"({"key":"sk-kimi-1","provider":"moonshot","variant":"v"})"},
      {"an empty variant is replaced", ItemType::kApiKey, R"({"key":"sk-kimi-1","variant":""})",
       R"({"key":"sk-kimi-1","provider":"moonshot","variant":"kimi_code"})"},
      {"a numeric key is left alone", ItemType::kApiKey, R"({"key":7})", R"({"key":7})"},
      {"an unknown prefix is left alone", ItemType::kApiKey, R"({"key":"zz"})", R"({"key":"zz"})"},
      {"other types never get a provider", ItemType::kNote, R"({"key":"sk-ant-1"})",
       R"({"key":"sk-ant-1"})"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    json body = *core::json_parse(c.body);
    apikey_fill_provider(c.type, body, &providers);
    EXPECT_EQ(body, *core::json_parse(c.expected));
  }
  json body = *core::json_parse(R"({"key":"sk-ant-1"})");
  apikey_fill_provider(ItemType::kApiKey, body, nullptr);
  EXPECT_FALSE(body.contains("provider")) << "without a provider table nothing is invented";
}

TEST(SecretMembersTest, TheViewWithholdsSecretsThatHoldAValue) {
  struct Case {
    const char* why;
    ItemType type;
    const char* body;
    const char* data;
    std::vector<std::string> secret_fields;
  };
  const Case kCases[] = {
      {"api key", ItemType::kApiKey, R"({"name":"k","key":"sk-1"})", R"({"name":"k"})", {"key"}},
      {"empty key is dropped unreported",
       ItemType::kApiKey,
       R"({"name":"k","key":""})",
       R"({"name":"k"})",
       {}},
      {"null secret is dropped unreported",
       ItemType::kSshKey,
       R"({"name":"s","private_key":"p","passphrase":null})",
       R"({"name":"s"})",
       {"private_key"}},
      {"note secrets in the type's order",
       ItemType::kNote,
       R"({"title":"n","password_history":{},"passwords":{},"body":"b"})",
       R"({"title":"n"})",
       {"body", "passwords", "password_history"}},
      {"types without secrets keep everything",
       ItemType::kGitRepo,
       R"({"name":"r","key":"x"})",
       R"({"name":"r","key":"x"})",
       {}},
      {"a body that is no object is shown as it is",
       ItemType::kApiKey,
       R"(["key"])",
       R"(["key"])",
       {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    core::Item item{"i", c.type, *core::json_parse(c.body), 42, true};
    ItemView view = item_view_of(item);
    EXPECT_EQ(view.id, "i");
    EXPECT_EQ(view.updated_at, 42);
    EXPECT_EQ(view.data, *core::json_parse(c.data));
    EXPECT_EQ(view.secret_fields, c.secret_fields);
  }
}

TEST(SecretMembersTest, AnUpdateKeepsLeftOutSecretsAndDropsNulls) {
  struct Case {
    const char* why;
    ItemType type;
    const char* stored;
    const char* sent;
    const char* expected;
  };
  const Case kCases[] = {
      {"left-out key is kept", ItemType::kApiKey, R"({"name":"a","key":"sk-1"})", R"({"name":"b"})",
       R"({"name":"b","key":"sk-1"})"},
      {"null key is removed", ItemType::kApiKey, R"({"name":"a","key":"sk-1"})",
       R"({"name":"a","key":null})", R"({"name":"a"})"},
      {"empty key is stored empty", ItemType::kApiKey, R"({"name":"a","key":"sk-1"})",
       R"({"name":"a","key":""})", R"({"name":"a","key":""})"},
      {"left-out tags are gone", ItemType::kApiKey, R"({"name":"a","tags":["t"]})",
       R"({"name":"a"})", R"({"name":"a"})"},
      {"null tags are gone", ItemType::kApiKey, R"({"name":"a","tags":["t"]})",
       R"({"name":"a","tags":null})", R"({"name":"a"})"},
      {"note body cleared, passwords kept", ItemType::kNote,
       R"({"title":"n","body":"b","passwords":{"e":"p"}})", R"({"title":"n","body":null})",
       R"({"title":"n","passwords":{"e":"p"}})"},
      {"non-secret members are not kept", ItemType::kGitRepo, R"({"name":"r","url":"u"})",
       R"({"name":"r"})", R"({"name":"r"})"},
      {"a stored body that is no object gives nothing", ItemType::kApiKey, R"("x")",
       R"({"name":"a"})", R"({"name":"a"})"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    json body = *core::json_parse(c.sent);
    merge_update_body(c.type, *core::json_parse(c.stored), body);
    EXPECT_EQ(body, *core::json_parse(c.expected));
  }
}

std::string openssh_text(const ssh::PrivateKey& key) {
  return std::string(ssh::private_key_to_openssh(key)->view());
}

TEST(SshItemBodyTest, KeyMembersAreDerivedFromTheKeyAndFlagsSettled) {
  auto key = ssh::generate_ed25519("me@host");
  ASSERT_TRUE(key.ok());
  const std::string text = openssh_text(*key);
  const ssh::KeyInfo info = ssh::key_info(key->public_key());

  json fresh = {{"name", "k"}, {"private_key", text}, {"fingerprint", "forged"}};
  ASSERT_TRUE(ssh_item_prepare(nullptr, fresh).ok());
  EXPECT_EQ(fresh["fingerprint"], info.fingerprint) << "sent key members are overwritten";
  EXPECT_EQ(fresh["public_key"], info.public_key);
  EXPECT_EQ(fresh["algorithm"], info.algorithm);
  EXPECT_EQ(fresh["comment"], "me@host");
  EXPECT_EQ(fresh["agent_enabled"], true);
  EXPECT_EQ(fresh["require_confirm"], true);

  json stored = fresh;
  stored["agent_enabled"] = false;
  json update = {{"name", "k"}, {"private_key", text}, {"require_confirm", "yes"}};
  ASSERT_TRUE(ssh_item_prepare(stored, update).ok());
  EXPECT_EQ(update["agent_enabled"], false) << "the stored flag is kept";
  EXPECT_EQ(update["require_confirm"], true) << "a flag that is no boolean takes the stored one";
}

TEST(SshItemBodyTest, UnusableKeysAreRefusedAndTheBodyKept) {
  auto key = ssh::generate_ed25519("c");
  ASSERT_TRUE(key.ok());
  const std::string sealed(ssh::export_private_key(*key, "pass")->view());
  struct Case {
    const char* why;
    json body;
    ErrorCode code;
  };
  const Case kCases[] = {
      {"no private key", json{{"name", "k"}}, ErrorCode::kBadRequest},
      {"blank private key", json{{"name", "k"}, {"private_key", " \n"}}, ErrorCode::kBadRequest},
      {"private key that is no text", json{{"private_key", 1}}, ErrorCode::kBadRequest},
      {"a passphrase-protected key", json{{"private_key", sealed}}, ErrorCode::kNeedPassphrase},
      {"text that is no key", json{{"private_key", "hello"}}, ErrorCode::kBadKey},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    json body = c.body;
    auto r = ssh_item_prepare(nullptr, body);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().code, c.code);
    EXPECT_EQ(body, c.body);
  }
  json blank{{"private_key", ""}};
  EXPECT_EQ(ssh_item_prepare(nullptr, blank).error().message, "私钥不能为空");
}

}  // namespace
}  // namespace qm::app
