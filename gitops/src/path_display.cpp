// gitops/path_display.cpp — paths as message text.
#include "qm/gitops/path_display.h"

#include "qm/core/util/utf8.h"

namespace qm::gitops {

std::string path_display(const std::filesystem::path& path) {
  return lossy_utf8(path.native());
}

}  // namespace qm::gitops
