/*
 * Builds the .ssh path from a home lookup that the caller supplies, and offers account_home, which
 * asks the password database before the HOME variable.
 */
#include "qm/app/ssh/ssh_dir.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace qm::app {

std::optional<std::filesystem::path> account_home() {
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf gives -1 when it knows no limit, and then 16384 bytes are used. The buffer must
  // outlive the use of pw_dir, which points into it.
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
      found->pw_dir != nullptr && found->pw_dir[0] == '/')
    return std::filesystem::path(found->pw_dir);
  if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/')
    return std::filesystem::path(home);
  return std::nullopt;
}

Result<std::filesystem::path, CmdError> ssh_dir(const HomeSource& home) {
  const auto folder = home ? home() : std::nullopt;
  if (!folder)
    return CmdError{ErrorCode::kIo, "找不到用户目录"};
  return *folder / ".ssh";
}

}  // namespace qm::app
