/*
 * Gives the wire texts of two enums. The argument only selects the overload, and the spans point
 * at constants that live as long as the program.
 */
#include "qm/app/command/vocabulary.h"

namespace qm::app {
namespace {

constexpr std::array<std::string_view, 3> kGroupKind = {"repo", "api_key", "ssh_key"};
constexpr std::array<std::string_view, 3> kSshMode = {"agent", "files", "off"};

}  // namespace

std::span<const std::string_view> wire_texts(GroupKind) {
  return kGroupKind;
}
std::span<const std::string_view> wire_texts(SshMode) {
  return kSshMode;
}

}  // namespace qm::app
