// gitops/path_display.h — paths as text for messages.
#pragma once

#include <filesystem>
#include <string>

namespace qm::gitops {

// The path's bytes decoded as UTF-8, invalid sequences replaced by U+FFFD.
std::string path_display(const std::filesystem::path& path);

}  // namespace qm::gitops
