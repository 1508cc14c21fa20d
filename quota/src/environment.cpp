/*
 * Looks up environment variables and the user's home folder, either from the real process or from
 * a map held in memory. The home lookup works through the common interface, so both kinds follow
 * the same rules.
 */
#include "qm/quota/environment.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace qm::quota {

std::optional<std::string> ProcessEnvironment::get(std::string_view name) const {
  // getenv needs a terminated name, which a view doesn't promise. The value is copied out because
  // a later change to the environment may invalidate the pointer.
  const char* value = std::getenv(std::string(name).c_str());
  if (value == nullptr)
    return std::nullopt;
  return std::string(value);
}

std::optional<std::string> ProcessEnvironment::account_home() const {
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf may return -1 when there is no fixed limit, hence the fallback size.
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  // A user without an account entry gives return code 0 with found left null, so both must be
  // tested.
  if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 ||
      found == nullptr || found->pw_dir == nullptr) {
    return std::nullopt;
  }
  // pw_dir points into the local buffer and has to be copied before the function returns.
  return std::string(found->pw_dir);
}

void MapEnvironment::unset(std::string_view name) {
  if (const auto it = vars_.find(name); it != vars_.end())
    vars_.erase(it);
}

std::optional<std::string> MapEnvironment::get(std::string_view name) const {
  const auto it = vars_.find(name);
  if (it == vars_.end())
    return std::nullopt;
  return it->second;
}

std::optional<std::filesystem::path> home_folder(const Environment& env) {
  // HOME comes first, then the account's folder. An empty or relative HOME such as "work/me" is
  // passed over.
  for (const auto& candidate : {env.get("HOME"), env.account_home()}) {
    if (candidate && !candidate->empty() && std::filesystem::path(*candidate).is_absolute()) {
      return std::filesystem::path(*candidate);
    }
  }
  return std::nullopt;
}

}  // namespace qm::quota
