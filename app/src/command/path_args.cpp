/*
 * Turns path texts from a command's arguments into absolute file system paths, or into a
 * kBadRequest error. The optional and list forms apply path_arg to each text they hold.
 */
#include "qm/app/command/path_args.h"

#include <string>

#include "qm/core/util/utf8.h"

namespace qm::app {

Result<std::filesystem::path, CmdError> path_arg(std::string_view text) {
  // System calls that take C strings stop at the first NUL and would act on a shorter path than
  // the one given.
  if (text.find('\0') != std::string_view::npos)
    return CmdError{ErrorCode::kBadRequest, std::string(kPathHasNulMessage)};
  std::filesystem::path path{std::string(text)};
  if (!path.is_absolute())
    return CmdError{ErrorCode::kBadRequest,
                    std::string(kPathNotAbsoluteLead) + utf8_shortened(text, kEchoedScalars)};
  return path;
}

Result<std::optional<std::filesystem::path>, CmdError> opt_path_arg(
    const std::optional<std::string>& text) {
  // No text is a success with an empty optional, not an error.
  if (!text)
    return std::optional<std::filesystem::path>();
  QM_TRY_ASSIGN(auto path, path_arg(*text));
  return std::optional<std::filesystem::path>(std::move(path));
}

Result<std::vector<std::filesystem::path>, CmdError> path_list_arg(
    const std::vector<std::string>& texts) {
  std::vector<std::filesystem::path> paths;
  paths.reserve(texts.size());
  for (const auto& text : texts) {
    // The first bad text fails the whole list.
    QM_TRY_ASSIGN(auto path, path_arg(text));
    paths.push_back(std::move(path));
  }
  return paths;
}

}  // namespace qm::app
