#include "qm/app/command/vocabulary.h"

namespace qm::app {
namespace {

constexpr std::array<std::string_view, 3> kOp = {"clone", "pull", "fetch"};
constexpr std::array<std::string_view, 2> kTool = {"claude_code", "openai"};
constexpr std::array<std::string_view, 2> kScope = {"all", "device"};
constexpr std::array<std::string_view, 3> kChoice = {"disk", "vault", "other"};
constexpr std::array<std::string_view, 3> kGroupKind = {"repo", "api_key", "ssh_key"};
constexpr std::array<std::string_view, 2> kWhich = {"panel", "lock"};
constexpr std::array<std::string_view, 2> kAppDir = {"data", "logs"};
constexpr std::array<std::string_view, 3> kAnswer = {"deny", "once", "remember"};
constexpr std::array<std::string_view, 3> kSshMode = {"agent", "files", "off"};
constexpr std::array<std::string_view, 3> kTarget = {"terminal", "editor", "folder"};

}  // namespace

std::span<const std::string_view> wire_texts(Op) {
  return kOp;
}
std::span<const std::string_view> wire_texts(Tool) {
  return kTool;
}
std::span<const std::string_view> wire_texts(Scope) {
  return kScope;
}
std::span<const std::string_view> wire_texts(Choice) {
  return kChoice;
}
std::span<const std::string_view> wire_texts(GroupKind) {
  return kGroupKind;
}
std::span<const std::string_view> wire_texts(Which) {
  return kWhich;
}
std::span<const std::string_view> wire_texts(AppDir) {
  return kAppDir;
}
std::span<const std::string_view> wire_texts(ConfirmAnswer) {
  return kAnswer;
}
std::span<const std::string_view> wire_texts(SshMode) {
  return kSshMode;
}
std::span<const std::string_view> wire_texts(Target) {
  return kTarget;
}

}  // namespace qm::app
