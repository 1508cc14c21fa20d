/*
 * Lets the user pick files or folders, and expands given paths into a list of importable files
 * with type, size and default category. A scan has two stages: scan_walk collects regular files
 * depth first up to a limit, then scan_one_file reads the head of each. What can't be read or
 * named in UTF-8 is left out without an error.
 */
#include "qm/app/files/scan_commands.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>

#include "qm/app/command/path_args.h"
#include "qm/app/events/events.h"
#include "qm/app/files/file_paths.h"
#include "qm/media/sniff.h"

namespace qm::app {
namespace {

namespace fs = std::filesystem;

// A folder's entries without "." and "..", hidden ones, and any that cannot be named, in byte
// order of their names (so an upper-case B before a lower-case a, and a name before every
// longer name it begins).
std::vector<std::string> folder_entries(const fs::path& folder) {
  std::vector<std::string> names;
  const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir);
  // A folder that cannot be opened counts as empty, so the scan goes on with its siblings.
  if (!dir)
    return names;
  while (const dirent* entry = ::readdir(dir.get())) {
    // One test on the first character drops ".", ".." and hidden names; without it the walk would
    // recurse into the folder itself.
    if (entry->d_name[0] != '.')
      names.emplace_back(entry->d_name);
  }
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    return std::string_view(a).compare(b) < 0;  // char_traits<char> compares as unsigned
  });
  return names;
}

// Describes one file, or returns nothing if it vanished, changed its type or became unreadable
// since the walk.
std::optional<ScannedFile> scan_one_file(const fs::path& path) {
  const std::optional<std::string> text = path_text(path);
  struct stat st {};
  if (!text || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
    return std::nullopt;
  const auto head = file_read_head(path);
  if (!head.ok())
    return std::nullopt;
  ScannedFile file;
  file.path = *text;
  file.name = file_display_name(path);
  file.size = static_cast<std::uint64_t>(st.st_size);
  const media::SniffResult sniffed = media::sniff_content(file.name, *head);
  file.mime = sniffed.mime;
  file.kind = std::string(media::file_kind_name(sniffed.kind));
  file.default_category = std::string(default_category(sniffed.kind));
  // An oversized file stays in the list and is only marked, so the caller can show why it won't be
  // imported.
  file.too_large = file.size > kImportLimit;
  return file;
}

}  // namespace

std::vector<std::string> file_pick(framework::Dialogs& dialogs, bool folder) {
  framework::FileDialogRequest request;
  request.title = folder ? "选择要导入的文件夹" : "选择要导入的文件";
  request.parents = {framework::DialogParent{std::string(kMainWindow)}};
  const std::vector<fs::path> chosen =
      folder ? dialogs.pick_folders(request) : dialogs.open_files(request, true);
  std::vector<std::string> out;
  // A path that is not valid UTF-8 can't be returned as text unchanged, so it is dropped from the
  // choice.
  for (const fs::path& path : chosen)
    if (auto text = path_text(path))
      out.push_back(std::move(*text));
  return out;
}

void scan_walk(const fs::path& path, std::vector<fs::path>& out) {
  // Checked on each entry and before each push, so the list never exceeds the limit and the open
  // levels of recursion run out quickly.
  if (out.size() >= kScanLimit)
    return;
  struct stat st {};
  // lstat sees the link itself, so links are skipped and a link to a parent folder can't cause an
  // endless walk.
  if (::lstat(path.c_str(), &st) != 0 || S_ISLNK(st.st_mode))
    return;
  if (S_ISDIR(st.st_mode)) {
    for (const std::string& name : folder_entries(path))
      scan_walk(path / name, out);
    return;
  }
  // Only regular files: reading the head of a FIFO or a device would hold the worker.
  if (S_ISREG(st.st_mode))
    out.push_back(path);
}

Result<std::vector<ScannedFile>, CmdError> file_scan(std::vector<std::string> paths) {
  QM_TRY_ASSIGN(const std::vector<fs::path> given, path_list_arg(paths));
  std::vector<fs::path> listed;
  // The limit is shared by all given paths: files of an early folder can use it up before later
  // ones are reached.
  for (const fs::path& path : given)
    scan_walk(path, listed);
  std::vector<ScannedFile> out;
  for (const fs::path& path : listed)
    if (auto file = scan_one_file(path))
      out.push_back(std::move(*file));
  return out;
}

}  // namespace qm::app
