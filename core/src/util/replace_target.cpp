/*
 * Decides by lstat whether a path may be replaced: a regular file or a link passes, any other kind
 * is refused.
 */
#include "qm/core/util/replace_target.h"

#include <sys/stat.h>

namespace qm {

std::string ReplaceRefusal::text() const {
  return path_.string() + " " + std::string(kNotRegularFileText);
}

Result<void, ReplaceRefusal> check_replace_target(const std::filesystem::path& path) {
  struct stat info {};
  // Any lstat failure passes, a missing path included.
  if (::lstat(path.c_str(), &info) != 0)
    return {};
  if (S_ISREG(info.st_mode) || S_ISLNK(info.st_mode))
    return {};
  return fail(ReplaceRefusal(path));
}

}  // namespace qm
