/*
 * Path helpers for files outside the vault: display names, category defaults, opening, and reading
 * the first bytes for type sniffing. Names for display may be lossy, whereas path_text refuses a
 * path it cannot render exactly.
 */
#include "qm/app/files/file_paths.h"

#include <unistd.h>

#include <cerrno>

#include "qm/core/util/file_read.h"
#include "qm/core/util/utf8.h"
#include "qm/media/sniff.h"

namespace qm::app {

std::string file_display_name(const std::filesystem::path& path) {
  const std::filesystem::path name = path.filename();
  // A path such as "/" or "a/.." has no usable last component, so the whole path is shown.
  const bool has_name = !name.empty() && name != "." && name != "..";
  return lossy_utf8(has_name ? name.native() : path.native());
}

std::string_view default_category(media::FileKind kind) {
  switch (kind) {
    case media::FileKind::kWebImage:
    case media::FileKind::kImage:
    case media::FileKind::kHeic:
      return "photo";
    case media::FileKind::kPdf:
    case media::FileKind::kText:
      return "document";
    case media::FileKind::kOther:
      return "other";
  }
  return "other";
}

bool is_file_category(std::string_view category) {
  return category == "id_document" || category == "photo" || category == "document" ||
         category == "other";
}

// The caller owns the returned descriptor and must close it. Something that is not a regular file
// has no system error of its own and is reported as EINVAL.
core::FileResult<int> open_regular_file(const std::filesystem::path& path) {
  auto opened = qm::open_regular_file(path, FileLinks::kFollow);
  if (!opened.ok()) {
    const FileReadError& error = opened.error();
    return core::FileError::io_errno(error.kind == FileReadError::Kind::kNotFile ? EINVAL
                                                                                 : error.os_error);
  }
  return opened->release();
}

core::FileResult<std::vector<std::uint8_t>> file_read_head(const std::filesystem::path& path) {
  QM_TRY_ASSIGN(const int fd, open_regular_file(path));
  std::vector<std::uint8_t> head(media::kSniffHeadBytes);
  std::size_t filled = 0;
  // A read may return fewer bytes than asked, so it repeats until the buffer is full or the file
  // ends.
  while (filled < head.size()) {
    const ssize_t n = ::read(fd, head.data() + filled, head.size() - filled);
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0) {
      const int error = errno;
      ::close(fd);
      return core::FileError::io_errno(error);
    }
    if (n == 0)
      break;
    filled += static_cast<std::size_t>(n);
  }
  ::close(fd);
  // A file shorter than the sniffing head yields just its own bytes, an empty one an empty vector.
  head.resize(filled);
  return head;
}

std::optional<std::string> path_text(const std::filesystem::path& path) {
  if (!is_valid_utf8(path.native()))
    return std::nullopt;
  return path.native();
}

}  // namespace qm::app
