#include "qm/core/api_keys/provider_table.h"

#include <array>

#include "qm/core/util/text.h"

namespace qm::core {
namespace {

using P = std::string_view;
using enum CcAuth;

// Key prefixes as the vendors publish them; none is a prefix of another.
constexpr std::array<P, 3> kOpenaiKeys = {"sk-proj-", "sk-svcacct-", "sk-admin-"};
constexpr std::array<P, 1> kAnthropicKeys = {"sk-ant-"};
constexpr std::array<P, 2> kGoogleKeys = {"AIza", "AQ."};
constexpr std::array<P, 1> kXaiKeys = {"xai-"};
constexpr std::array<P, 1> kGroqKeys = {"gsk_"};
constexpr std::array<P, 1> kKimiCodeKeys = {"sk-kimi-"};
constexpr std::array<P, 1> kQwenCodingKeys = {"sk-sp-"};
constexpr std::array<P, 1> kMinimaxKeys = {"sk-api-"};
constexpr std::array<P, 1> kMinimaxTokenKeys = {"sk-cp-"};
constexpr std::array<P, 2> kMimoTokenKeys = {"tp-", "sk-tp-"};
constexpr std::array<P, 1> kOpencodeKeys = {"sk-oc-"};
constexpr std::array<P, 1> kOpenrouterKeys = {"sk-or-"};
constexpr std::array<P, 1> kHuggingfaceKeys = {"hf_"};
constexpr std::array<P, 3> kGithubKeys = {"github_pat_", "ghp_", "gho_"};
constexpr std::array<P, 1> kGitlabKeys = {"glpat-"};
constexpr std::array<P, 1> kSlackKeys = {"xoxb-"};
constexpr std::array<P, 4> kStripeKeys = {"sk_live_", "sk_test_", "rk_live_", "rk_test_"};
constexpr std::array<P, 1> kAwsKeys = {"AKIA"};

constexpr std::array<EnvPair, 6> kZhipuCodingEnv = {{
    {"ANTHROPIC_DEFAULT_OPUS_MODEL", "glm-5.3[1m]"},
    {"ANTHROPIC_DEFAULT_SONNET_MODEL", "glm-5.3[1m]"},
    {"ANTHROPIC_DEFAULT_HAIKU_MODEL", "glm-5.3-flash[1m]"},
    {"CLAUDE_CODE_AUTO_COMPACT_WINDOW", "1000000"},
    {"CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC", "1"},
    {"API_TIMEOUT_MS", "3000000"},
}};
constexpr std::array<EnvPair, 1> kDoubaoPlanEnv = {{
    {"CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC", "1"},
}};
constexpr std::array<EnvPair, 5> kMinimaxEnv = {{
    {"ANTHROPIC_MODEL", "MiniMax-M3[1m]"},
    {"ANTHROPIC_DEFAULT_OPUS_MODEL", "MiniMax-M3[1m]"},
    {"ANTHROPIC_DEFAULT_SONNET_MODEL", "MiniMax-M3[1m]"},
    {"ANTHROPIC_DEFAULT_HAIKU_MODEL", "MiniMax-M3[1m]"},
    {"CLAUDE_CODE_AUTO_COMPACT_WINDOW", "1000000"},
}};
constexpr std::array<EnvPair, 4> kMimoEnv = {{
    {"ANTHROPIC_MODEL", "mimo-v2.6-pro"},
    {"ANTHROPIC_DEFAULT_OPUS_MODEL", "mimo-v2.6-pro"},
    {"ANTHROPIC_DEFAULT_SONNET_MODEL", "mimo-v2.6-pro"},
    {"ANTHROPIC_DEFAULT_HAIKU_MODEL", "mimo-v2.6-pro"},
}};

constexpr P kGoogleNote = "同时设了 GOOGLE_API_KEY 时，官方 SDK 优先读它";
constexpr P kZhipuCodingNote =
    "套餐只能在官方支持的编程工具里用，违规超过 3 次可能封号；Chat Completions 必须走 "
    "/api/coding/paas/v4，否则扣余额";
constexpr P kKimiCodeNote = "会员 Key 限编程场景，改 User-Agent 伪装客户端算违规";
constexpr P kCodingPlanNote = "套餐条款只允许在编程工具里使用，用于脚本或自建应用可能被停用或封号";
constexpr P kDoubaoAgentNote = "Agent Plan 是专属 Key，Coding Plan 的 Key 不能用";
constexpr P kMinimaxTokenNote =
    "Token Plan（原 Coding Plan）定位个人交互开发，生产环境官方建议用按量";
constexpr P kMimoTokenNote =
    "Token Plan 只能在编程工具里用；集群以控制台 Token Plan 页给出的地址为准";
constexpr P kOpencodeZenNote =
    "协议按模型分：Claude 走 Anthropic，GPT / Grok 走 Responses，其余多为 Chat Completions";
constexpr P kOpencodeGoNote =
    "只允许编程 Agent 流量（Claude Code、Codex 已验证）；Anthropic 入口只有 MiniMax、Qwen 模型";

constexpr std::array<ApiKeyVariant, 1> kOpenaiVariants = {{
    {.chat = "https://api.openai.com/v1",
     .responses = "https://api.openai.com/v1",
     .id = "default",
     .label = "官方",
     .cc_auth = kApiKey},
}};
constexpr std::array<ApiKeyVariant, 1> kAnthropicVariants = {{
    {.anthropic = "https://api.anthropic.com",
     .id = "default",
     .label = "官方",
     .cc_auth = kApiKey},
}};
constexpr std::array<ApiKeyVariant, 1> kGoogleVariants = {{
    {.chat = "https://generativelanguage.googleapis.com/v1beta/openai/",
     .note = kGoogleNote,
     .id = "default",
     .label = "官方",
     .cc_auth = kApiKey},
}};
constexpr std::array<ApiKeyVariant, 1> kXaiVariants = {{
    {.chat = "https://api.x.ai/v1",
     .responses = "https://api.x.ai/v1",
     .id = "default",
     .label = "官方",
     .cc_auth = kApiKey},
}};
constexpr std::array<ApiKeyVariant, 1> kMistralVariants = {{
    {.chat = "https://api.mistral.ai/v1", .id = "default", .label = "官方", .cc_auth = kApiKey},
}};
constexpr std::array<ApiKeyVariant, 1> kGroqVariants = {{
    {.chat = "https://api.groq.com/openai/v1",
     .responses = "https://api.groq.com/openai/v1",
     .id = "default",
     .label = "官方",
     .cc_auth = kApiKey},
}};
constexpr std::array<ApiKeyVariant, 1> kDeepseekVariants = {{
    {.anthropic = "https://api.deepseek.com/anthropic",
     .chat = "https://api.deepseek.com",
     .id = "default",
     .label = "官方",
     .cc_auth = kAuthToken},
}};
constexpr std::array<ApiKeyVariant, 4> kZhipuVariants = {{
    {.anthropic = "https://open.bigmodel.cn/api/anthropic",
     .chat = "https://open.bigmodel.cn/api/paas/v4",
     .responses = "https://open.bigmodel.cn/api/v1",
     .id = "cn",
     .label = "中国 · 按量",
     .cc_auth = kAuthToken},
    {.anthropic = "https://open.bigmodel.cn/api/anthropic",
     .chat = "https://open.bigmodel.cn/api/coding/paas/v4",
     .responses = "https://open.bigmodel.cn/api/v1",
     .note = kZhipuCodingNote,
     .id = "cn-coding",
     .label = "中国 · Coding Plan",
     .cc_env = kZhipuCodingEnv,
     .plan = true,
     .cc_auth = kAuthToken},
    {.chat = "https://api.z.ai/api/paas/v4",
     .id = "intl",
     .label = "国际 · 按量",
     .cc_auth = kAuthToken},
    {.anthropic = "https://api.z.ai/api/anthropic",
     .chat = "https://api.z.ai/api/coding/paas/v4",
     .responses = "https://api.z.ai/api/v1",
     .note = kZhipuCodingNote,
     .id = "intl-coding",
     .label = "国际 · Coding Plan",
     .cc_env = kZhipuCodingEnv,
     .plan = true,
     .cc_auth = kAuthToken},
}};
constexpr std::array<ApiKeyVariant, 4> kKimiVariants = {{
    {.anthropic = "https://api.moonshot.cn/anthropic",
     .chat = "https://api.moonshot.cn/v1",
     .responses = "https://api.moonshot.cn/v1",
     .id = "cn",
     .label = "中国 · 按量",
     .cc_auth = kAuthToken},
    {.anthropic = "https://api.moonshot.ai/anthropic",
     .chat = "https://api.moonshot.ai/v1",
     .responses = "https://api.moonshot.ai/v1",
     .id = "intl",
     .label = "国际 · 按量",
     .cc_auth = kAuthToken},
    {.anthropic = "https://api.kimi.com/coding/",
     .chat = "https://api.kimi.com/coding/v1",
     .env = "KIMI_API_KEY",
     .note = kKimiCodeNote,
     .id = "code-cn",
     .label = "Kimi Code · 国内",
     .prefixes = kKimiCodeKeys,
     .plan = true,
     .cc_auth = kApiKey},
    {.anthropic = "https://api.kimi.ai/coding/",
     .chat = "https://api.kimi.ai/coding/v1",
     .env = "KIMI_API_KEY",
     .note = kKimiCodeNote,
     .id = "code-intl",
     .label = "Kimi Code · 海外",
     .plan = true,
     .cc_auth = kApiKey},
}};

constexpr std::array<ApiKeyVariant, 6> kQwenVariants = {{
    {.anthropic = "https://dashscope.aliyuncs.com/apps/anthropic",
     .chat = "https://dashscope.aliyuncs.com/compatible-mode/v1",
     .responses = "https://dashscope.aliyuncs.com/compatible-mode/v1",
     .id = "cn",
     .label = "北京 · 按量",
     .cc_auth = kAuthToken},
    {.anthropic = "https://dashscope-intl.aliyuncs.com/apps/anthropic",
     .chat = "https://dashscope-intl.aliyuncs.com/compatible-mode/v1",
     .responses = "https://dashscope-intl.aliyuncs.com/compatible-mode/v1",
     .id = "sg",
     .label = "新加坡 · 按量",
     .cc_auth = kAuthToken},
    {.anthropic = "https://dashscope-us.aliyuncs.com/apps/anthropic",
     .chat = "https://dashscope-us.aliyuncs.com/compatible-mode/v1",
     .responses = "https://dashscope-us.aliyuncs.com/compatible-mode/v1",
     .id = "us",
     .label = "美国 · 按量",
     .cc_auth = kAuthToken},
    {.anthropic = "https://cn-hongkong.dashscope.aliyuncs.com/apps/anthropic",
     .chat = "https://cn-hongkong.dashscope.aliyuncs.com/compatible-mode/v1",
     .responses = "https://cn-hongkong.dashscope.aliyuncs.com/compatible-mode/v1",
     .id = "hk",
     .label = "香港 · 按量",
     .cc_auth = kAuthToken},
    {.anthropic = "https://coding.dashscope.aliyuncs.com/apps/anthropic",
     .chat = "https://coding.dashscope.aliyuncs.com/v1",
     .note = kCodingPlanNote,
     .id = "coding-cn",
     .label = "Coding Plan · 中国站",
     .prefixes = kQwenCodingKeys,
     .plan = true,
     .cc_auth = kAuthToken},
    {.anthropic = "https://coding-intl.dashscope.aliyuncs.com/apps/anthropic",
     .chat = "https://coding-intl.dashscope.aliyuncs.com/v1",
     .note = kCodingPlanNote,
     .id = "coding-intl",
     .label = "Coding Plan · 国际站",
     .plan = true,
     .cc_auth = kAuthToken},
}};
constexpr std::array<ApiKeyVariant, 5> kDoubaoVariants = {{
    {.anthropic = "https://ark.cn-beijing.volces.com/api/compatible",
     .chat = "https://ark.cn-beijing.volces.com/api/v3",
     .responses = "https://ark.cn-beijing.volces.com/api/v3",
     .id = "cn",
     .label = "中国 · 按量",
     .cc_auth = kAuthToken},
    {.anthropic = "https://ark.cn-beijing.volces.com/api/coding",
     .chat = "https://ark.cn-beijing.volces.com/api/coding/v3",
     .responses = "https://ark.cn-beijing.volces.com/api/coding/v3",
     .note = kCodingPlanNote,
     .id = "cn-coding",
     .label = "中国 · Coding Plan",
     .cc_env = kDoubaoPlanEnv,
     .plan = true,
     .cc_auth = kAuthToken},
    {.anthropic = "https://ark.cn-beijing.volces.com/api/plan",
     .responses = "https://ark.cn-beijing.volces.com/api/plan/v3",
     .note = kDoubaoAgentNote,
     .id = "cn-agent",
     .label = "中国 · Agent Plan",
     .cc_env = kDoubaoPlanEnv,
     .plan = true,
     .cc_auth = kAuthToken},
    {.anthropic = "https://ark.ap-southeast.bytepluses.com/api/compatible",
     .chat = "https://ark.ap-southeast.bytepluses.com/api/v3",
     .responses = "https://ark.ap-southeast.bytepluses.com/api/v3",
     .id = "intl",
     .label = "国际 · 按量（BytePlus）",
     .cc_auth = kAuthToken},
    {.anthropic = "https://ark.ap-southeast.bytepluses.com/api/coding",
     .chat = "https://ark.ap-southeast.bytepluses.com/api/coding/v3",
     .responses = "https://ark.ap-southeast.bytepluses.com/api/coding/v3",
     .note = kCodingPlanNote,
     .id = "intl-coding",
     .label = "国际 · Coding Plan（BytePlus）",
     .cc_env = kDoubaoPlanEnv,
     .plan = true,
     .cc_auth = kAuthToken},
}};
constexpr std::array<ApiKeyVariant, 4> kMinimaxVariants = {{
    {.anthropic = "https://api.minimaxi.com/anthropic",
     .chat = "https://api.minimaxi.com/v1",
     .responses = "https://api.minimaxi.com/v1",
     .id = "cn",
     .label = "中国 · 按量",
     .prefixes = kMinimaxKeys,
     .cc_env = kMinimaxEnv,
     .cc_auth = kAuthToken},
    {.anthropic = "https://api.minimaxi.com/anthropic",
     .chat = "https://api.minimaxi.com/v1",
     .responses = "https://api.minimaxi.com/v1",
     .note = kMinimaxTokenNote,
     .id = "cn-token",
     .label = "中国 · Token Plan",
     .prefixes = kMinimaxTokenKeys,
     .cc_env = kMinimaxEnv,
     .plan = true,
     .cc_auth = kAuthToken},
    {.anthropic = "https://api.minimax.io/anthropic",
     .chat = "https://api.minimax.io/v1",
     .responses = "https://api.minimax.io/v1",
     .id = "intl",
     .label = "国际 · 按量",
     .cc_env = kMinimaxEnv,
     .cc_auth = kAuthToken},
    {.anthropic = "https://api.minimax.io/anthropic",
     .chat = "https://api.minimax.io/v1",
     .responses = "https://api.minimax.io/v1",
     .note = kMinimaxTokenNote,
     .id = "intl-token",
     .label = "国际 · Token Plan",
     .cc_env = kMinimaxEnv,
     .plan = true,
     .cc_auth = kAuthToken},
}};
constexpr std::array<ApiKeyVariant, 4> kMimoVariants = {{
    {.anthropic = "https://api.xiaomimimo.com/anthropic",
     .chat = "https://api.xiaomimimo.com/v1",
     .responses = "https://api.xiaomimimo.com/v1",
     .id = "default",
     .label = "按量",
     .cc_env = kMimoEnv,
     .cc_auth = kAuthToken},
    {.anthropic = "https://token-plan-cn.xiaomimimo.com/anthropic",
     .chat = "https://token-plan-cn.xiaomimimo.com/v1",
     .responses = "https://token-plan-cn.xiaomimimo.com/v1",
     .note = kMimoTokenNote,
     .id = "token-cn",
     .label = "Token Plan · 中国集群",
     .prefixes = kMimoTokenKeys,
     .cc_env = kMimoEnv,
     .plan = true,
     .cc_auth = kAuthToken},
    {.anthropic = "https://token-plan-sgp.xiaomimimo.com/anthropic",
     .chat = "https://token-plan-sgp.xiaomimimo.com/v1",
     .responses = "https://token-plan-sgp.xiaomimimo.com/v1",
     .note = kMimoTokenNote,
     .id = "token-sgp",
     .label = "Token Plan · 新加坡集群",
     .cc_env = kMimoEnv,
     .plan = true,
     .cc_auth = kAuthToken},
    {.anthropic = "https://token-plan-ams.xiaomimimo.com/anthropic",
     .chat = "https://token-plan-ams.xiaomimimo.com/v1",
     .responses = "https://token-plan-ams.xiaomimimo.com/v1",
     .note = kMimoTokenNote,
     .id = "token-ams",
     .label = "Token Plan · 欧洲集群",
     .cc_env = kMimoEnv,
     .plan = true,
     .cc_auth = kAuthToken},
}};
constexpr std::array<ApiKeyVariant, 2> kSiliconflowVariants = {{
    {.anthropic = "https://api.siliconflow.cn",
     .chat = "https://api.siliconflow.cn/v1",
     .id = "cn",
     .label = "中国站",
     .cc_auth = kApiKey},
    {.anthropic = "https://api.siliconflow.com",
     .chat = "https://api.siliconflow.com/v1",
     .id = "intl",
     .label = "国际站",
     .cc_auth = kApiKey},
}};
constexpr std::array<ApiKeyVariant, 2> kOpencodeVariants = {{
    {.anthropic = "https://opencode.ai/zen",
     .chat = "https://opencode.ai/zen/v1",
     .responses = "https://opencode.ai/zen/v1",
     .note = kOpencodeZenNote,
     .id = "zen",
     .label = "Zen（按量）",
     .cc_auth = kApiKey},
    {.anthropic = "https://opencode.ai/zen/go",
     .chat = "https://opencode.ai/zen/go/v1",
     .responses = "https://opencode.ai/zen/go/v1",
     .note = kOpencodeGoNote,
     .id = "go",
     .label = "Go（订阅）",
     .plan = true,
     .cc_auth = kApiKey},
}};
constexpr std::array<ApiKeyVariant, 1> kOpenrouterVariants = {{
    {.anthropic = "https://openrouter.ai/api",
     .chat = "https://openrouter.ai/api/v1",
     .responses = "https://openrouter.ai/api/v1",
     .id = "default",
     .label = "官方",
     .cc_auth = kAuthToken},
}};

constexpr std::array<ApiKeyProvider, 23> kProviders = {{
    {"openai", "OpenAI", kOpenaiKeys, kOpenaiVariants, "OPENAI_API_KEY"},
    {"anthropic", "Anthropic", kAnthropicKeys, kAnthropicVariants, "ANTHROPIC_API_KEY"},
    {"google", "Google Gemini", kGoogleKeys, kGoogleVariants, "GEMINI_API_KEY"},
    {"xai", "xAI", kXaiKeys, kXaiVariants, "XAI_API_KEY"},
    {"mistral", "Mistral", {}, kMistralVariants, "MISTRAL_API_KEY"},
    {"groq", "Groq", kGroqKeys, kGroqVariants, "GROQ_API_KEY"},
    {"deepseek", "DeepSeek", {}, kDeepseekVariants, "DEEPSEEK_API_KEY"},
    {"zhipu", "GLM（智谱 / Z.ai）", {}, kZhipuVariants, "ZAI_API_KEY"},
    {"kimi", "Kimi（月之暗面）", {}, kKimiVariants, "MOONSHOT_API_KEY"},
    {"qwen", "通义千问（阿里云百炼）", {}, kQwenVariants, "DASHSCOPE_API_KEY"},
    {"doubao", "豆包（火山方舟）", {}, kDoubaoVariants, "ARK_API_KEY"},
    {"minimax", "MiniMax", {}, kMinimaxVariants, "MINIMAX_API_KEY"},
    {"mimo", "小米 MiMo", {}, kMimoVariants, "MIMO_API_KEY"},
    {"siliconflow", "硅基流动", {}, kSiliconflowVariants, "SILICONFLOW_API_KEY"},
    {"opencode", "OpenCode Zen / Go", kOpencodeKeys, kOpencodeVariants, "OPENCODE_API_KEY"},
    {"openrouter", "OpenRouter", kOpenrouterKeys, kOpenrouterVariants, "OPENROUTER_API_KEY"},
    {"huggingface", "Hugging Face", kHuggingfaceKeys, {}, "HF_TOKEN"},
    {"github", "GitHub", kGithubKeys, {}, "GITHUB_TOKEN"},
    {"gitlab", "GitLab", kGitlabKeys, {}, "GITLAB_TOKEN"},
    {"gitee", "Gitee", {}, {}, std::nullopt},
    {"slack", "Slack", kSlackKeys, {}, "SLACK_BOT_TOKEN"},
    {"stripe", "Stripe", kStripeKeys, {}, "STRIPE_API_KEY"},
    {"aws", "AWS", kAwsKeys, {}, std::nullopt},
}};

// Calls visit(prefix, provider, variant) for every prefix in detection order.
template <class Visit>
void for_each_prefix(Visit&& visit) {
  for (const ApiKeyProvider& provider : kProviders) {
    for (std::string_view prefix : provider.prefixes)
      visit(prefix, provider, static_cast<const ApiKeyVariant*>(nullptr));
    for (const ApiKeyVariant& variant : provider.variants)
      for (std::string_view prefix : variant.prefixes)
        visit(prefix, provider, &variant);
  }
}

}  // namespace

std::span<const ApiKeyProvider> api_key_providers() {
  return kProviders;
}

const ApiKeyProvider* provider_lookup(std::string_view id) {
  const std::string_view trimmed = trim_white_space(id);
  for (const ApiKeyProvider& provider : kProviders)
    if (ascii_iequals(provider.id, trimmed))
      return &provider;
  return nullptr;
}

const ApiKeyVariant* provider_variant(const ApiKeyProvider& provider,
                                      std::optional<std::string_view> name) {
  if (provider.variants.empty())
    return nullptr;
  if (name)
    for (const ApiKeyVariant& variant : provider.variants)
      if (variant.id == *name)
        return &variant;
  return &provider.variants.front();
}

std::optional<std::string> provider_env_name(std::optional<std::string_view> own_name,
                                             std::optional<std::string_view> provider_id,
                                             std::optional<std::string_view> variant_name) {
  if (own_name) {
    const std::string_view trimmed = trim_white_space(*own_name);
    if (!trimmed.empty())
      return std::string(trimmed);
  }
  const ApiKeyProvider* provider = provider_id ? provider_lookup(*provider_id) : nullptr;
  if (provider == nullptr)
    return std::nullopt;
  if (const ApiKeyVariant* variant = provider_variant(*provider, variant_name))
    if (variant->env)
      return std::string(*variant->env);
  if (provider->env)
    return std::string(*provider->env);
  return std::nullopt;
}

std::optional<ProviderDetection> provider_detect(std::string_view key) {
  std::optional<ProviderDetection> best;
  for_each_prefix(
      [&](std::string_view prefix, const ApiKeyProvider& provider, const ApiKeyVariant* variant) {
        if (!key.starts_with(prefix))
          return;
        if (!best || prefix.size() > best->prefix.size())
          best = ProviderDetection{prefix, &provider, variant};
      });
  return best;
}

std::vector<std::string> api_key_prefix_list() {
  std::vector<std::string> prefixes;
  for_each_prefix([&](std::string_view prefix, const ApiKeyProvider&, const ApiKeyVariant*) {
    prefixes.emplace_back(prefix);
  });
  return prefixes;
}

}  // namespace qm::core
