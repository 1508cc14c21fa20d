// gitops/tree_scan.cpp — ignore and tracking queries, the exclude file and the tree scan.
#include "qm/gitops/tree_scan.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <set>

#include "qm/core/crypto/random.h"
#include "qm/core/util/fd_write.h"
#include "qm/core/util/file_read.h"
#include "qm/core/util/text.h"
#include "qm/core/util/utf8.h"
#include "qm/gitops/git_runner.h"
#include "qm/gitops/process_run.h"
#include "text.h"

namespace qm::gitops {

namespace fs = std::filesystem;

namespace {

// Finds files whose names match secret patterns, asks git which of them are tracked or ignored,
// and adds rules to a repository's exclude file. A scan walks the folder, filters names through
// secret_name_match and glob_match, sorts the hits and then queries git in chunks, dropping the
// tracked ones. Adding a rule asks git about the path first, then reads, extends and replaces the
// exclude file. Git is reached through run_query, and no state is kept between calls.
constexpr std::size_t kChunk = 100;
constexpr std::size_t kMaxEntries = 50000;
// The root has depth 0 and a folder is entered only below this depth, so folders at depths 0 to 7
// are read.
constexpr std::size_t kMaxDepth = 8;
constexpr std::array<std::string_view, 21> kEnvScanSkippedFolders = {
    "out",         "dist",         ".git",
    "venv",        "Pods",         ".next",
    "build",       ".nuxt",        ".venv",
    "target",      ".turbo",       ".cache",
    "vendor",      ".gradle",      "coverage",
    ".terraform",  ".pnpm-store",  "__pycache__",
    "DerivedData", "node_modules", "bower_components"};
constexpr std::array<std::string_view, 4> kExampleSuffixes = {".example", ".sample", ".template",
                                                              ".dist"};

// Looks git up on each call and gives every query the same time limit; a failed lookup is returned
// like a failed run.
Result<std::string, GitError> run_query(const fs::path& folder, std::vector<std::string> args) {
  QM_TRY_ASSIGN(GitPath git, git_find());
  GitRunOptions options;
  options.timeout = kGitQueryTimeout;
  return git_run(git, folder, args, options);
}

std::string os_text(int err) {
  return std::error_code(err, std::system_category()).message();
}

// The leading "/" ties the rule to the top of the work tree, and the backslashes make glob
// characters literal: "a*b" becomes "/a\*b" and a line end.
std::string escape_exclude(std::string_view path) {
  std::string out = "/";
  for (char c : path) {
    if (std::string_view("!#*?[\\").find(c) != std::string_view::npos)
      out.push_back('\\');
    out.push_back(c);
  }
  out.push_back('\n');
  return out;
}

// Far more than any exclude file holds; a larger one is refused rather than read whole.
constexpr std::size_t kMaxExcludeFile = std::size_t{16} << 20;

// The current content; a missing file is empty, any other read failure is kept as an error so
// that the file is never rewritten from nothing.
Result<std::string, GitError> read_exclude(const fs::path& file) {
  auto content = read_whole_file(file, kMaxExcludeFile, FileLinks::kFollow);
  if (content.ok())
    return std::move(content).value();
  if (content.error().kind == FileReadError::Kind::kMissing)
    return std::string();
  return GitError::io(content.error().text());
}

// Writes the content to a new sibling, flushes it, renames it over the file and flushes the
// folder: the file holds either the old or the new rules, never a truncated mix.
Result<void, GitError> replace_file(const fs::path& file, std::string_view content) {
  std::array<std::uint8_t, 8> salt{};
  if (!core::random_fill(salt).ok())
    return GitError::io("random source unavailable");
  std::string suffix;
  // Each random byte gives one hex digit from its low four bits, so the suffix has eight digits.
  for (std::uint8_t b : salt)
    suffix += "0123456789abcdef"[b & 0xF];
  // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) on "literal" + std::string.
  std::string tmp_name = ".";
  tmp_name += file.filename().string();
  tmp_name += '.';
  tmp_name += suffix;
  tmp_name += ".tmp";
  // The temporary file sits in the same folder because rename cannot replace a file across file
  // systems.
  const fs::path tmp = file.parent_path() / tmp_name;
  // O_EXCL makes a name that already exists an error, so no other file is overwritten.
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0)
    return GitError::io(os_text(errno));
  if (const int err = fd_write_all(fd, content); err != 0) {
    ::close(fd);
    ::unlink(tmp.c_str());
    return GitError::io(os_text(err));
  }
  if (::fsync(fd) != 0 || ::close(fd) != 0) {
    int err = errno;
    ::unlink(tmp.c_str());
    return GitError::io(os_text(err));
  }
  if (::rename(tmp.c_str(), file.c_str()) != 0) {
    // errno is saved first, since unlink may change it.
    int err = errno;
    ::unlink(tmp.c_str());
    return GitError::io(os_text(err));
  }
  // The new content is already in place here, so a folder that cannot be opened or flushed does
  // not turn the result into a failure.
  int dir = ::open(file.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return {};
}

bool skipped_folder(std::string_view name) {
  return std::find(kEnvScanSkippedFolders.begin(), kEnvScanSkippedFolders.end(), name) !=
         kEnvScanSkippedFolders.end();
}

struct Hit {
  std::string path;
  std::uint64_t size;
};

// Works through a stack of folders instead of recursing. The order of hits follows the directory
// iteration, so callers that need a stable order must sort.
std::vector<Hit> walk(const fs::path& root, const std::vector<std::string>& patterns) {
  std::vector<Hit> hits;
  struct Folder {
    fs::path abs;
    std::string rel;
    std::size_t depth;
  };
  std::vector<Folder> stack{{root, "", 0}};
  std::size_t entries = 0;
  while (!stack.empty() && entries <= kMaxEntries) {
    Folder folder = std::move(stack.back());
    stack.pop_back();
    std::error_code ec;
    fs::directory_iterator it(folder.abs, ec);
    // A folder that cannot be read is passed over; the scan goes on with the others.
    if (ec)
      continue;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
      // Skipped entries and links count too. Entry 50001 ends this loop and, as the count stays
      // above the limit, the outer one; the hits so far are returned.
      if (ec || ++entries > kMaxEntries)
        break;
      const std::string name = lossy_utf8(it->path().filename().native());
      const std::string rel = folder.rel.empty() ? name : folder.rel + "/" + name;
      std::error_code sec;
      // The status is that of the link itself. Links are neither followed nor reported, so a link
      // to a parent folder cannot make the walk loop.
      const fs::file_status st = it->symlink_status(sec);
      if (sec || fs::is_symlink(st))
        continue;
      if (fs::is_directory(st)) {
        std::error_code gec;
        // Any ".git" entry, file or folder, marks another repository, whose files are left out.
        // The root is not tested, so scanning a repository's own top folder works.
        const bool nested_repo = fs::exists(it->path() / ".git", gec);
        if (!nested_repo && folder.depth + 1 < kMaxDepth && !skipped_folder(name)) {
          stack.push_back({it->path(), rel, folder.depth + 1});
        }
        continue;
      }
      if (!secret_name_match(patterns, rel))
        continue;
      std::error_code zec;
      // Asking for the size of a pipe or socket would fail, so these report 0, as does a regular
      // file whose size cannot be read.
      const auto size = fs::is_regular_file(st) ? fs::file_size(it->path(), zec) : 0;
      hits.push_back({rel, zec ? 0 : static_cast<std::uint64_t>(size)});
    }
  }
  return hits;
}

}  // namespace

Result<std::vector<std::string>, GitError> git_check_ignore(const fs::path& folder,
                                                            const std::vector<std::string>& paths) {
  std::vector<std::string> ignored;
  // 250 paths make three git runs of 100, 100 and 50, which bounds each command line; no paths
  // make no run.
  for (std::size_t start = 0; start < paths.size(); start += kChunk) {
    // With quotePath on, git prints bytes above 0x7F as quoted octal escapes, and the lines would
    // not equal the paths passed in.
    std::vector<std::string> args{"-c", "core.quotePath=false", "check-ignore", "--"};
    const std::size_t end = std::min(paths.size(), start + kChunk);
    args.insert(args.end(), paths.begin() + static_cast<std::ptrdiff_t>(start),
                paths.begin() + static_cast<std::ptrdiff_t>(end));
    auto out = run_query(folder, std::move(args));
    if (!out) {
      // Exit code 1 is git's answer "none of these is ignored".
      if (out.error().kind() == GitError::Kind::kFailed && out.error().code() == 1)
        continue;
      return fail(std::move(out).error());
    }
    for (std::string_view line : text::lines(*out))
      ignored.emplace_back(line);
  }
  return ignored;
}

Result<std::vector<std::string>, GitError> git_ls_files(const fs::path& folder,
                                                        const std::vector<std::string>& paths) {
  std::vector<std::string> tracked;
  // An empty list must not reach git: ls-files without a path lists the whole index.
  for (std::size_t start = 0; start < paths.size(); start += kChunk) {
    std::vector<std::string> args{"ls-files", "-z", "--"};
    const std::size_t end = std::min(paths.size(), start + kChunk);
    // The prefix turns off glob matching, so "a[1].env" names just that file. A folder path still
    // lists the tracked files below it.
    for (std::size_t i = start; i < end; ++i)
      args.push_back(":(literal)" + paths[i]);
    QM_TRY_ASSIGN(std::string out, run_query(folder, std::move(args)));
    std::size_t pos = 0;
    while (pos < out.size()) {
      std::size_t nul = out.find('\0', pos);
      if (nul == std::string::npos)
        nul = out.size();
      if (nul > pos)
        tracked.push_back(out.substr(pos, nul - pos));
      pos = nul + 1;
    }
  }
  return tracked;
}

Result<bool, GitError> git_is_ignored(const fs::path& folder, std::string_view path) {
  QM_TRY_ASSIGN(auto ignored, git_check_ignore(folder, {std::string(path)}));
  return !ignored.empty();
}

Result<bool, GitError> git_is_tracked(const fs::path& folder, std::string_view path) {
  QM_TRY_ASSIGN(auto tracked, git_ls_files(folder, {std::string(path)}));
  return !tracked.empty();
}

Result<void, GitError> git_exclude_add(const fs::path& folder, std::string_view path) {
  // A line feed in the path would split the rule into two lines of the exclude file.
  if (text::contains_control(path))
    return GitError::io("路径不安全：" + lossy_utf8(path));
  QM_TRY_ASSIGN(bool ignored, git_is_ignored(folder, path));
  // A path that git already reports as ignored leaves the file untouched, whichever rule covers
  // it.
  if (ignored)
    return {};
  // Git resolves the location itself because in a linked work tree ".git" is a file and the
  // exclude file lies in the main repository. A relative answer is joined to the folder.
  QM_TRY_ASSIGN(std::string where, run_query(folder, {"rev-parse", "--git-path", "info/exclude"}));
  const fs::path rel(std::string(trim_white_space(where)));
  const fs::path file = rel.is_absolute() ? rel : folder / rel;
  std::error_code ec;
  fs::create_directories(file.parent_path(), ec);
  if (ec)
    return GitError::io(ec.message());
  QM_TRY_ASSIGN(std::string content, read_exclude(file));
  // Without this, a last line "*.log" and the new rule "/a" would merge into "*.log/a".
  if (!content.empty() && content.back() != '\n')
    content.push_back('\n');
  content += escape_exclude(path);
  return replace_file(file, content);
}

Result<std::vector<TreeScanEntry>, GitError> repo_tree_scan(
    const fs::path& folder, const std::vector<std::string>& patterns) {
  std::vector<Hit> hits = walk(folder, patterns);
  std::sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) { return a.path < b.path; });
  std::vector<std::string> paths;
  paths.reserve(hits.size());
  for (const Hit& h : hits)
    paths.push_back(h.path);
  // Both queries must succeed; an error in either fails the whole scan rather than returning
  // entries with an unknown state.
  QM_TRY_ASSIGN(auto tracked_list, git_ls_files(folder, paths));
  QM_TRY_ASSIGN(auto ignored_list, git_check_ignore(folder, paths));
  const std::set<std::string> tracked(tracked_list.begin(), tracked_list.end());
  const std::set<std::string> ignored(ignored_list.begin(), ignored_list.end());
  std::vector<TreeScanEntry> out;
  for (Hit& h : hits) {
    if (tracked.contains(h.path))
      continue;
    // Looked up before the path is moved into the result.
    const bool is_ignored = ignored.contains(h.path);
    out.push_back({std::move(h.path), h.size, is_ignored});
  }
  return out;
}

bool secret_name_match(const std::vector<std::string>& patterns, std::string_view relative_path) {
  const std::size_t slash = relative_path.rfind('/');
  const std::string_view name =
      slash == std::string_view::npos ? relative_path : relative_path.substr(slash + 1);
  // Example suffixes win over every pattern: ".env.example" is rejected even when ".env*" is
  // listed.
  for (std::string_view suffix : kExampleSuffixes) {
    if (name.ends_with(suffix))
      return false;
  }
  for (const std::string& raw : patterns) {
    std::string_view p = trim_white_space(raw);
    // A leading "/" does not anchor a pattern here: "/.env" is treated as ".env" and matches in
    // any folder.
    while (!p.empty() && p.front() == '/')
      p.remove_prefix(1);
    if (p.empty())
      continue;
    const auto slashes = static_cast<std::size_t>(std::count(p.begin(), p.end(), '/'));
    if (slashes == 0) {
      if (glob_match(p, name))
        return true;
      continue;
    }
    // Matched against the last slashes+1 segments: the text after the (slashes+1)-th "/" from
    // the end, or the whole path when it has exactly slashes+1 segments.
    std::size_t cut = relative_path.size();
    std::size_t found = 0;
    while (found < slashes + 1) {
      // At cut 0 nothing is left to search, and cut - 1 would wrap round and restart the search
      // from the end.
      const std::size_t pos = cut == 0 ? std::string_view::npos : relative_path.rfind('/', cut - 1);
      if (pos == std::string_view::npos)
        break;
      cut = pos;
      ++found;
    }
    if (found < slashes)
      continue;
    const std::string_view tail =
        found == slashes + 1 ? relative_path.substr(cut + 1) : relative_path;
    if (glob_match(p, tail))
      return true;
  }
  return false;
}

// The whole text must match, byte by byte and case-sensitively. "*" and "?" stop at "/", "?" takes
// one byte, and any other character, brackets included, stands for itself.
bool glob_match(std::string_view pattern, std::string_view text) {
  if (pattern.empty())
    return text.empty();
  if (pattern.front() == '*') {
    // Every continuation point up to the next "/".
    for (std::size_t k = 0;; ++k) {
      if (glob_match(pattern.substr(1), text.substr(k)))
        return true;
      if (k >= text.size() || text[k] == '/')
        return false;
    }
  }
  if (text.empty())
    return false;
  if (pattern.front() == '?') {
    return text.front() != '/' && glob_match(pattern.substr(1), text.substr(1));
  }
  return pattern.front() == text.front() && glob_match(pattern.substr(1), text.substr(1));
}

}  // namespace qm::gitops
