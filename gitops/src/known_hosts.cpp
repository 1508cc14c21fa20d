// gitops/known_hosts.cpp — appending accepted host keys to a known_hosts file. The file is only
// ever appended to, never rewritten, so a failure cannot lose the keys already trusted.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>

#include "qm/core/util/fd_write.h"
#include "qm/core/util/file_read.h"
#include "qm/core/util/text.h"
#include "qm/core/util/unicode.h"
#include "qm/gitops/host_key.h"
#include "qm/gitops/path_display.h"
#include "text.h"

namespace qm::gitops {

namespace fs = std::filesystem;

namespace {

std::string os_text(int err) {
  return std::error_code(err, std::system_category()).message();
}

// Far more than any user's known hosts; a larger file is refused rather than read whole.
constexpr std::size_t kMaxKnownHostsFile = std::size_t{16} << 20;

// Reads the whole file; a missing file is empty.
Result<std::string, HostKeyError> read_existing(const fs::path& path) {
  auto read = read_whole_file(path, kMaxKnownHostsFile, FileLinks::kFollow);
  if (!read.ok() && read.error().kind == FileReadError::Kind::kMissing)
    return std::string();
  if (!read.ok())
    return HostKeyError{"无法读取 " + path_display(path) + "：" + read.error().text()};
  std::string content = std::move(read).value();
  if (!is_valid_utf8(content)) {
    return HostKeyError{"无法读取 " + path_display(path) + "：文件不是有效的 UTF-8 文本"};
  }
  return content;
}

// Creates the missing folders one by one, private to the user (ssh refuses a writable .ssh).
Result<void, HostKeyError> create_folders(const fs::path& folder) {
  std::vector<fs::path> missing;
  std::error_code ec;
  for (fs::path p = folder; !p.empty() && !fs::exists(p, ec); p = p.parent_path()) {
    missing.push_back(p);
    if (p == p.parent_path())
      break;
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    if (::mkdir(it->c_str(), 0700) != 0 && errno != EEXIST) {
      return HostKeyError{"无法创建目录 " + path_display(folder) + "：" + os_text(errno)};
    }
  }
  return {};
}

Result<void, HostKeyError> write_all(int fd, std::string_view data, const fs::path& path) {
  if (const int err = fd_write_all(fd, data); err != 0)
    return HostKeyError{"无法写入 " + path_display(path) + "：" + os_text(err)};
  return {};
}

}  // namespace

Result<void, HostKeyError> known_hosts_append(const HostKeyScan& scan, const fs::path& path) {
  QM_TRY_ASSIGN(const std::string content, read_existing(path));
  std::vector<std::string_view> present;
  for (std::string_view line : text::lines(content))
    present.push_back(trim_white_space(line));

  std::vector<std::string_view> fresh;
  for (const std::string& line : scan.lines) {
    bool have = false;
    for (std::string_view p : present)
      have = have || p == line;
    if (have || (!fresh.empty() && fresh.back() == line))
      continue;
    fresh.push_back(line);
  }
  if (fresh.empty())
    return {};

  if (path.has_parent_path())
    QM_TRY(create_folders(path.parent_path()));
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0)
    return HostKeyError{"无法写入 " + path_display(path) + "：" + os_text(errno)};
  std::string out;
  if (!content.empty() && content.back() != '\n')
    out.push_back('\n');
  auto written = write_all(fd, out, path);
  for (std::string_view line : fresh) {
    if (!written)
      break;
    written = write_all(fd, std::string(line) + "\n", path);
  }
  if (::close(fd) != 0 && written)
    return HostKeyError{"无法写入 " + path_display(path) + "：" + os_text(errno)};
  return written;
}

}  // namespace qm::gitops
