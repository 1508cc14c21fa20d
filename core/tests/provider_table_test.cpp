#include <gtest/gtest.h>

#include <set>
#include <string>

#include "qm/core/api_keys/provider_table.h"

namespace qm::core {
namespace {

TEST(ProviderTableTest, TheTableKeepsItsShapeAndPrefixRules) {
  const auto providers = api_key_providers();
  ASSERT_EQ(providers.size(), 23u);
  EXPECT_EQ(providers.front().id, "openai");
  EXPECT_EQ(providers.back().id, "aws");
  std::size_t variants = 0;
  std::set<std::string_view> ids;
  for (const ApiKeyProvider& p : providers) {
    SCOPED_TRACE(std::string(p.id));
    EXPECT_TRUE(ids.insert(p.id).second);
    EXPECT_LT(p.id.size(), 16u);
    std::set<std::string_view> variant_ids;
    for (const ApiKeyVariant& v : p.variants) {
      EXPECT_TRUE(variant_ids.insert(v.id).second);
      EXPECT_TRUE(v.anthropic || v.chat || v.responses) << v.id;
    }
    variants += p.variants.size();
  }
  EXPECT_EQ(variants, 39u);
  const std::vector<std::string> prefixes = api_key_prefix_list();
  for (const std::string& a : prefixes) {
    EXPECT_GE(a.size(), 3u) << a;
    EXPECT_LE(a.size(), 11u) << a;
    for (const std::string& b : prefixes)
      if (&a != &b) {
        EXPECT_FALSE(b.starts_with(a)) << a << " is a prefix of " << b;
      }
  }
}

TEST(ProviderTableTest, KeysAreDetectedByTheirLongestPrefix) {
  struct Case {
    const char* why;
    std::string key;
    const char* provider;  // nullptr: no match
    const char* variant;
  };
  const Case kCases[] = {
      {"an OpenAI project key", "sk-proj-abc", "openai", nullptr},
      {"a Kimi Code membership key", "sk-kimi-abc", "kimi", "code-cn"},
      {"a MiniMax token plan key", "sk-cp-x", "minimax", "cn-token"},
      {"a GitHub fine-grained token", "github_pat_11AB", "github", nullptr},
      {"a key equal to its prefix", "ghp_", "github", nullptr},
      {"a trailing newline still matches", "glpat-x\n", "gitlab", nullptr},
      {"a leading newline does not", "\nglpat-x", nullptr, nullptr},
      {"a leading space does not", " sk-ant-x", nullptr, nullptr},
      {"other letter case does not", "SK-ANT-x", nullptr, nullptr},
      {"shorter than every prefix", "sk", nullptr, nullptr},
      {"empty", "", nullptr, nullptr},
      {"a bare sk- key is no provider's", "sk-1234567890", nullptr, nullptr},
      {"an Anthropic admin key", "sk-ant-admin01-x", "anthropic", nullptr},
      {"an OpenRouter key", "sk-or-v1-abc", "openrouter", nullptr},
      {"an OpenCode key", "sk-oc-abc", "opencode", nullptr},
      {"a Qwen Coding Plan key", "sk-sp-abc", "qwen", "coding-cn"},
      {"a MiniMax pay-as-you-go key", "sk-api-abc", "minimax", "cn"},
      {"a MiMo Token Plan key", "tp-abc", "mimo", "token-cn"},
      {"a MiMo key whose other prefix holds the first", "sk-tp-abc", "mimo", "token-cn"},
      {"a Gemini key", "AIzaSyA", "google", nullptr},
      {"a Gemini key of the short prefix", "AQ.Ab8x", "google", nullptr},
      {"a Stripe restricted test key", "rk_test_x", "stripe", nullptr},
      {"a GitHub OAuth token", "gho_x", "github", nullptr},
      {"an AWS key id", "AKIAIOSFODNN7EXAMPLE", "aws", nullptr},
      {"one byte short of the project prefix", "sk-proj", nullptr, nullptr},
      {"one byte short of a 4-byte prefix", "AIz", nullptr, nullptr},
      {"a dash for the dot", "AQ-Ab8x", nullptr, nullptr},
      {"a hyphen for the underscore", "gsk-abc", nullptr, nullptr},
      {"a Slack user token, not a bot token", "xoxp-1", nullptr, nullptr},
      {"a GitHub server token", "ghs_x", nullptr, nullptr},
      {"an AWS temporary key id", "ASIAIOSFODNN7EXAMPLE", nullptr, nullptr},
      {"a Stripe key without its last underscore", "sk_live", nullptr, nullptr},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    const auto found = provider_detect(c.key);
    if (c.provider == nullptr) {
      EXPECT_FALSE(found.has_value());
      continue;
    }
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->provider->id, c.provider);
    EXPECT_TRUE(c.key.starts_with(found->prefix));
    if (c.variant == nullptr) {
      EXPECT_EQ(found->variant, nullptr);
    } else {
      ASSERT_NE(found->variant, nullptr);
      EXPECT_EQ(found->variant->id, c.variant);
    }
  }
}

TEST(ProviderTableTest, LookupsFollowTheirFoldingAndFallbacks) {
  ASSERT_NE(provider_lookup(" OpenAI\t"), nullptr);
  EXPECT_EQ(provider_lookup("OPENAI")->id, "openai");
  EXPECT_EQ(provider_lookup("open ai"), nullptr);
  EXPECT_EQ(provider_lookup("openai1"), nullptr);

  const ApiKeyProvider& kimi = *provider_lookup("kimi");
  EXPECT_EQ(provider_variant(kimi, "CODE-CN")->id, "cn") << "no folding, first variant";
  EXPECT_EQ(provider_variant(kimi, std::nullopt)->id, "cn");
  EXPECT_EQ(provider_variant(*provider_lookup("github"), "x"), nullptr);

  EXPECT_EQ(provider_env_name(std::nullopt, "kimi", std::nullopt), "MOONSHOT_API_KEY");
  EXPECT_EQ(provider_env_name(std::nullopt, "kimi", "code-intl"), "KIMI_API_KEY");
  EXPECT_EQ(provider_env_name(std::nullopt, "kimi", "nope"), "MOONSHOT_API_KEY");
  EXPECT_EQ(provider_env_name(" MY_KEY ", "gitee", std::nullopt), "MY_KEY");
  EXPECT_EQ(provider_env_name("   ", "openai", std::nullopt), "OPENAI_API_KEY");
  EXPECT_EQ(provider_env_name(std::nullopt, "gitee", std::nullopt), std::nullopt);
  EXPECT_EQ(provider_env_name(std::nullopt, "nobody", std::nullopt), std::nullopt);
  EXPECT_EQ(provider_env_name(std::nullopt, "huggingface", "any"), "HF_TOKEN");
}

}  // namespace
}  // namespace qm::core
