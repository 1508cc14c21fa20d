/*
 * Makes flushing a folder fail on demand. While a FolderFlushFault lives, the fsync defined here
 * returns -1 with the chosen errno for directories at or below its path and counts them; other
 * descriptors go to the kernel. The setting is one state for the whole program under one mutex, so
 * a second fault replaces the first, and destroying either one disarms it.
 */
#include "qm/testing/folder_flush_fault.h"

#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <string>

namespace qm::test {
namespace {

struct Armed {
  std::mutex lock;
  std::string under;  // empty: nothing fails
  int error = 0;
  int failed = 0;
};

Armed& armed() {
  static Armed state;
  return state;
}

std::string folder_of(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode))
    return {};
  std::error_code ec;
  const auto path = std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd), ec);
  return ec ? std::string() : path.string();
}

bool at_or_below(const std::string& path, const std::string& under) {
  // The slash keeps siblings out: "/a/bc" starts with "/a/b", but its character at index 4 is 'c'.
  return path == under || (path.starts_with(under) && path[under.size()] == '/');
}

}  // namespace

FolderFlushFault::FolderFlushFault(const std::filesystem::path& under, int error) {
  const std::string canonical = std::filesystem::weakly_canonical(under).string();
  std::lock_guard hold(armed().lock);
  armed().under = canonical;
  armed().error = error;
  armed().failed = 0;
}

FolderFlushFault::~FolderFlushFault() {
  std::lock_guard hold(armed().lock);
  armed().under.clear();
}

int FolderFlushFault::failed() const {
  std::lock_guard hold(armed().lock);
  return armed().failed;
}

}  // namespace qm::test

// Replaces the C library's fsync for the whole test program.
extern "C" int fsync(int fd) {
  using qm::test::armed;
  {
    std::lock_guard hold(armed().lock);
    if (!armed().under.empty() && qm::test::at_or_below(qm::test::folder_of(fd), armed().under)) {
      ++armed().failed;
      errno = armed().error;
      return -1;
    }
  }
  // Runs after the lock is released, so a slow flush does not hold up other threads.
  return static_cast<int>(::syscall(SYS_fsync, fd));
}
