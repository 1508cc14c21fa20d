#include "qm/testing/private_home.h"

#include <fcntl.h>
#include <pwd.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string_view>
#include <vector>

namespace qm::test {

namespace fs = std::filesystem;

namespace {

// Passed on to the processes started inside, so that a test program run by a test (or by the
// launcher) stays in the private home it finds instead of making another one.
constexpr const char* kAccountHomeVariable = "QM_TEST_ACCOUNT_HOME";
constexpr const char* kPrivateHomeVariable = "QM_TEST_PRIVATE_HOME";
constexpr const char* kPasswordDatabase = "/etc/passwd";

std::string failure(std::string_view what) {
  return std::string(what) + ": " + std::strerror(errno);
}

struct Account {
  std::string name;
  fs::path home;
};

// The password database's entry of this process's account, as every program started here
// would find it.
std::optional<Account> current_account() {
  const long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 ||
      found == nullptr || found->pw_dir == nullptr)
    return std::nullopt;
  return Account{found->pw_name != nullptr ? found->pw_name : "", found->pw_dir};
}

bool write_whole(const char* path, const std::string& text) {
  const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0)
    return false;
  const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ::close(fd);
  return written;
}

// A mount namespace of this process's own: plain for root, inside a user namespace that maps
// the account onto itself for anyone else.
std::optional<std::string> unshare_mounts() {
  if (::geteuid() == 0 && ::unshare(CLONE_NEWNS) == 0)
    return std::nullopt;
  const uid_t uid = ::getuid();
  const gid_t gid = ::getgid();
  if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
    return failure("no mount namespace and no user namespace can be made");
  if (!write_whole("/proc/self/setgroups", "deny") ||
      !write_whole("/proc/self/uid_map", std::to_string(uid) + " " + std::to_string(uid) + " 1") ||
      !write_whole("/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1"))
    return failure("the user namespace's account cannot be mapped");
  return std::nullopt;
}

// The password database with every entry of `uid` naming `home`; an entry is added when the
// account comes from another source (a directory service), since the files come first.
std::string password_database_with_home(uid_t uid, const Account& account, const fs::path& home) {
  std::ifstream in(kPasswordDatabase);
  std::ostringstream out;
  bool named = false;
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> fields;
    std::istringstream parts(line);
    for (std::string field; std::getline(parts, field, ':');)
      fields.push_back(field);
    if (fields.size() >= 6 && fields[2] == std::to_string(uid)) {
      fields[5] = home.string();
      named = true;
      line = fields[0];
      for (std::size_t i = 1; i < fields.size(); ++i)
        line += ":" + fields[i];
      if (fields.size() == 6)
        line += ":";
    }
    out << line << '\n';
  }
  if (!named)
    out << (account.name.empty() ? "qm-test" : account.name) << ":x:" << uid << ':' << ::getgid()
        << "::" << home.string() << ":/bin/sh\n";
  return out.str();
}

// Lays a private layer over /etc, on a memory file system of this namespace, so that the
// password database can be replaced and a test may still add users (useradd renames a new
// database over the old one, which a file mounted over it would refuse), all seen only here.
bool overlay_system_folder(const fs::path& layer) {
  std::error_code ec;
  fs::create_directory(layer, ec);
  if (ec || ::mount("tmpfs", layer.c_str(), "tmpfs", 0, "mode=0700") != 0)
    return false;
  fs::create_directory(layer / "upper", ec);
  fs::create_directory(layer / "work", ec);
  const std::string options = "lowerdir=/etc,upperdir=" + (layer / "upper").string() +
                              ",workdir=" + (layer / "work").string();
  if (!ec && ::mount("overlay", "/etc", "overlay", 0, options.c_str()) == 0)
    return true;
  ::umount2(layer.c_str(), MNT_DETACH);
  fs::remove_all(layer, ec);
  return false;
}

std::optional<std::string> put_private_home(const Account& account, PrivateHome& out) {
  std::string pattern = (fs::temp_directory_path() / "qm-home-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr)
    return failure("no temporary folder for the private home");
  out.made = pattern;
  out.home = out.made / "home";
  const fs::path database = out.made / "passwd";
  std::error_code ec;
  fs::create_directory(out.home, ec);
  if (ec)
    return "the private home cannot be made: " + ec.message();
  fs::permissions(out.home, fs::perms::owner_all, ec);
  if (!(std::ofstream(database) << password_database_with_home(::getuid(), account, out.home)))
    return "the private password database cannot be written";
  fs::permissions(database,
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                      fs::perms::others_read,
                  ec);
  if (auto failed = unshare_mounts())
    return failed;
  // Nothing mounted here may reach the namespace it came from.
  if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
    return failure("the private namespace's mounts cannot be made private");
  // Without the layer (or, in a user namespace, without the right to write root's files in it)
  // the copy is mounted over the database itself.
  bool replaced = false;
  if (overlay_system_folder(out.made / "etc")) {
    fs::copy_file(database, kPasswordDatabase, fs::copy_options::overwrite_existing, ec);
    replaced = !ec;
  }
  if (!replaced && ::mount(database.c_str(), kPasswordDatabase, nullptr, MS_BIND, nullptr) != 0)
    return failure("the password database cannot be replaced in the private namespace");
  // A name service cache would still answer with the real home.
  const std::optional<Account> seen = current_account();
  if (!seen || seen->home != out.home)
    return "the password database still names " + (seen ? seen->home.string() : "no home") +
           " as home (a name service cache answers first?)";
  return std::nullopt;
}

}  // namespace

std::optional<std::string> enter_private_home(PrivateHome& out) {
  const std::optional<Account> account = current_account();
  const char* outer_account = std::getenv(kAccountHomeVariable);
  const char* outer_private = std::getenv(kPrivateHomeVariable);
  if (account && outer_account != nullptr && outer_private != nullptr &&
      account->home == fs::path(outer_private) && account->home != fs::path(outer_account)) {
    out = PrivateHome{outer_account, outer_private, {}};
    return std::nullopt;
  }
  if (!account || !account->home.is_absolute())
    return "this account has no home in the password database";
  out.account_home = account->home;
  if (auto failed = put_private_home(*account, out)) {
    remove_private_home(out);
    out.made.clear();
    return failed;
  }
  ::setenv("HOME", out.home.c_str(), 1);
  ::setenv(kAccountHomeVariable, out.account_home.c_str(), 1);
  ::setenv(kPrivateHomeVariable, out.home.c_str(), 1);
  return std::nullopt;
}

void refresh_private_home(const PrivateHome& home) {
  if (home.made.empty())
    return;
  std::error_code ignored;
  for (const fs::directory_entry& entry : fs::directory_iterator(home.home, ignored))
    fs::remove_all(entry.path(), ignored);
  ::setenv("HOME", home.home.c_str(), 1);
}

void remove_private_home(const PrivateHome& home) {
  if (home.made.empty())
    return;
  // The layer over /etc lives on a mount of this namespace; its folder goes once it is off.
  if (fs::exists(home.made / "etc" / "upper")) {
    ::umount2("/etc", MNT_DETACH);
    ::umount2((home.made / "etc").c_str(), MNT_DETACH);
  }
  std::error_code ignored;
  fs::remove_all(home.made, ignored);
}

}  // namespace qm::test
