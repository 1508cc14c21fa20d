// qm/testing/file_modes.h — the permission bits of a path, and a umask set for one test.
#pragma once

#include <sys/stat.h>

#include <filesystem>

namespace qm::test {

// The path's own permission bits (a link's, not its target's); 0 when nothing stands there.
inline mode_t mode_of(const std::filesystem::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0)
    return 0;
  return info.st_mode & 07777;
}

// Sets the process's umask for the guard's lifetime. Tests run one per process, so the
// process-wide setting reaches only the test that asks for it.
class UmaskGuard {
 public:
  explicit UmaskGuard(mode_t mask) : previous_(::umask(mask)) {}
  UmaskGuard(const UmaskGuard&) = delete;
  UmaskGuard& operator=(const UmaskGuard&) = delete;
  ~UmaskGuard() { ::umask(previous_); }

 private:
  mode_t previous_;
};

}  // namespace qm::test
