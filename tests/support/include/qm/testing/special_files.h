// qm/testing/special_files.h — what can stand at a path without being a regular file, made in a
// test's own folder: the targets a writer must not replace. No test names a real device, since a
// writer that regressed would replace it.
#pragma once

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace qm::test {

struct SpecialFile {
  std::string name;  // the kind, for the test's trace
  std::filesystem::path path;
  mode_t type;  // S_IFIFO, S_IFSOCK, S_IFDIR or S_IFCHR
};

// The type bits of what stands at the path itself (a link's own); 0 when nothing does.
inline mode_t file_type_at(const std::filesystem::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0)
    return 0;
  return info.st_mode & S_IFMT;
}

// Makes, in `folder`, a FIFO ("fifo"), a Unix socket that listens while this object lives
// ("socket") and a folder ("folder"); as root also a character device ("device", the numbers of
// the null device), where the folder's file system lets one be made. Each name ends in `suffix`.
// ok() is false when one of the first three could not be made.
class SpecialFiles {
 public:
  explicit SpecialFiles(const std::filesystem::path& folder, const std::string& suffix = "") {
    const std::filesystem::path fifo = folder / ("fifo" + suffix);
    const std::filesystem::path socket = folder / ("socket" + suffix);
    const std::filesystem::path sub = folder / ("folder" + suffix);
    ok_ = ::mkfifo(fifo.c_str(), 0600) == 0 && listen_at(socket) && ::mkdir(sub.c_str(), 0700) == 0;
    files_ = {
        {"fifo", fifo, S_IFIFO}, {"listening_socket", socket, S_IFSOCK}, {"folder", sub, S_IFDIR}};
    const std::filesystem::path device = folder / ("device" + suffix);
    if (::geteuid() == 0 && ::mknod(device.c_str(), S_IFCHR | 0600, ::makedev(1, 3)) == 0)
      files_.push_back({"character_device", device, S_IFCHR});
  }
  SpecialFiles(const SpecialFiles&) = delete;
  SpecialFiles& operator=(const SpecialFiles&) = delete;
  ~SpecialFiles() {
    if (listener_ >= 0)
      ::close(listener_);
  }

  bool ok() const { return ok_; }
  bool has_device() const { return files_.size() > 3; }
  const std::vector<SpecialFile>& files() const { return files_; }

 private:
  bool listen_at(const std::filesystem::path& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.native().size() >= sizeof address.sun_path)
      return false;
    std::memcpy(address.sun_path, path.c_str(), path.native().size() + 1);
    listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    return listener_ >= 0 &&
           ::bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
           ::listen(listener_, 1) == 0;
  }

  int listener_ = -1;
  bool ok_ = false;
  std::vector<SpecialFile> files_;
};

}  // namespace qm::test
