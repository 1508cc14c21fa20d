#include "qm/testing/account_home_watch.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string_view>
#include <utility>

#include "qm/testing/files.h"

namespace qm::test {

namespace fs = std::filesystem;

namespace {

struct Watched {
  std::string_view name;
  // How many levels below the folder are looked at: all of ~/.ssh (a few small files), and in
  // the repositories' root the groups and their clones, whose making changes the level above.
  int depth;
  // Whether files are read: a rewrite of the same size can keep the coarse change times.
  bool contents;
};

constexpr Watched kWatched[] = {{".ssh", 16, true}, {"code", 2, false}};
constexpr std::uintmax_t kMaxReadFile = 1 << 20;

std::string times_of(const struct timespec& t) {
  return std::to_string(t.tv_sec) + "." + std::to_string(t.tv_nsec);
}

// One line per entry: its path, identity, type and permissions, size and change times; a
// folder's entries follow it in name order.
void describe(const fs::path& path, const std::string& shown, const Watched& watched, int depth,
              std::string& out) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) {
    out += shown + " absent\n";
    return;
  }
  out += shown + " " + std::to_string(info.st_ino) + " " + std::to_string(info.st_mode) + " " +
         std::to_string(info.st_size) + " " + times_of(info.st_mtim) + " " + times_of(info.st_ctim);
  if (watched.contents && S_ISREG(info.st_mode) &&
      static_cast<std::uintmax_t>(info.st_size) <= kMaxReadFile)
    out.append(" ").append(std::to_string(std::hash<std::string>{}(read_file(path))));
  out += "\n";
  if (!S_ISDIR(info.st_mode) || depth == 0)
    return;
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec))
    names.push_back(it->path().filename().string());
  if (ec)
    out += shown + " unreadable\n";
  std::sort(names.begin(), names.end());
  for (const std::string& name : names)
    describe(path / name, shown + "/" + name, watched, depth - 1, out);
}

}  // namespace

AccountHomeWatch::AccountHomeWatch(fs::path account_home)
    : account_home_(std::move(account_home)), recorded_(fingerprints()) {}

std::vector<std::string> AccountHomeWatch::fingerprints() const {
  std::vector<std::string> out;
  for (const Watched& watched : kWatched) {
    std::string text;
    describe(account_home_ / watched.name, std::string(watched.name), watched, watched.depth, text);
    out.push_back(std::move(text));
  }
  return out;
}

std::vector<std::string> AccountHomeWatch::changed() const {
  const std::vector<std::string> now = fingerprints();
  std::vector<std::string> out;
  for (std::size_t i = 0; i < now.size(); ++i)
    if (now[i] != recorded_[i])
      out.push_back((account_home_ / kWatched[i].name).string());
  return out;
}

void AccountHomeWatch::reset() {
  recorded_ = fingerprints();
}

}  // namespace qm::test
