// gitops/remote_address.cpp — pure text operations on remote addresses and folder names.
#include "qm/gitops/remote_address.h"

#include "qm/core/util/text.h"
#include "text.h"

namespace qm::gitops {

// Turns remote addresses into comparable keys, repository names and local clone folders, as pure
// string work without network or disk access. An address is split here into a host and a path,
// dropping user info, the port of a "://" address, outer slashes and one ".git"; the name and
// owner helpers cut that path, and the key helpers join it again for comparison. Folder names take
// a separate route, where each path segment is cleaned on its own before being joined to a base.
std::optional<RemoteLocation> remote_location_parse(std::string_view address) {
  std::string_view s = trim_end_of(trim_white_space(address), "/");
  std::string_view host, path;
  std::size_t sep = s.find("://");
  if (sep != std::string_view::npos) {
    if (ascii_iequals(s.substr(0, sep), "file"))
      return std::nullopt;
    std::string_view rest = s.substr(sep + 3);
    std::size_t slash = rest.find('/');
    if (slash == std::string_view::npos)
      return std::nullopt;
    std::string_view authority = text::after_last_at(rest.substr(0, slash));
    host = authority.substr(0, authority.find(':'));
    path = rest.substr(slash + 1);
  } else {
    std::size_t colon = s.find(':');
    // The short form needs at least two characters before the colon, so "C:\work" is taken as a
    // drive path, while "git@Host:Team/App.git" gives host "host" and path "Team/App".
    if (colon == std::string_view::npos || colon < 2)
      return std::nullopt;
    std::string_view before = s.substr(0, colon);
    if (before.find_first_of("\\/") != std::string_view::npos)
      return std::nullopt;
    host = text::after_last_at(before);
    path = s.substr(colon + 1);
  }
  path = trim_end_of(trim_start_of(path, "/"), "/");
  if (path.ends_with(".git"))
    path.remove_suffix(4);
  if (host.empty() || path.empty())
    return std::nullopt;
  return RemoteLocation{text::unicode_lower(host), std::string(path)};
}

// The https and ssh forms of one repository share a key, as scheme, user and port are gone and the
// path is lower-cased too. Addresses that do not parse, such as local paths, are compared as
// trimmed, lower-cased text.
std::string remote_url_key(std::string_view address) {
  if (auto loc = remote_location_parse(address)) {
    return text::unicode_lower(loc->host + "/" + loc->path);
  }
  std::string_view s = trim_end_of(trim_white_space(address), "\\/");
  if (s.size() >= 4 && s.ends_with(".git"))
    s.remove_suffix(4);
  return text::unicode_lower(s);
}

bool remote_url_same(std::string_view a, std::string_view b) {
  return remote_url_key(a) == remote_url_key(b);
}

std::string remote_repo_name(const RemoteLocation& location) {
  std::size_t slash = location.path.rfind('/');
  return slash == std::string::npos ? location.path : location.path.substr(slash + 1);
}

std::string remote_repo_owner(const RemoteLocation& location) {
  std::size_t slash = location.path.rfind('/');
  return slash == std::string::npos ? std::string() : location.path.substr(0, slash);
}

std::optional<std::string> repo_credential_url(std::string_view address) {
  std::string_view s = trim_white_space(address);
  if (s.size() < 8 || !ascii_iequals(s.substr(0, 8), "https://"))
    return std::nullopt;
  std::string_view rest = s.substr(8);
  // User info and path are dropped but a port stays, unlike in the parser above.
  std::string_view host = text::after_last_at(rest.substr(0, rest.find('/')));
  if (host.empty() || host.find('=') != std::string_view::npos || text::contains_control(host)) {
    return std::nullopt;
  }
  return "https://" + ascii_lower(host);
}

std::optional<std::string> dir_name_sanitize(std::string_view name) {
  std::string replaced;
  replaced.reserve(name.size());
  for (std::size_t i = 0; i < name.size();) {
    std::size_t n = text::scalar_length(name, i);
    std::string_view cp = name.substr(i, n);
    i += n;
    // Separators become "_" here, so a cleaned name adds a single path level: "a/b" turns into
    // "a_b".
    if (text::contains_control(cp) ||
        (cp.size() == 1 && std::string_view("\"*/:<>?\\|").find(cp[0]) != std::string_view::npos)) {
      replaced.push_back('_');
    } else {
      replaced.append(cp);
    }
  }
  std::string_view t = trim_white_space(trim_end_of(trim_white_space(replaced), "."));
  // A name made only of dots or white space, such as "..", ends up empty and gives no folder.
  if (t.empty())
    return std::nullopt;
  return std::string(t);
}

std::filesystem::path path_join_sanitized(const std::filesystem::path& base,
                                          std::string_view relative) {
  std::filesystem::path out = base;
  std::size_t start = 0;
  for (;;) {
    std::size_t sep = relative.find_first_of("/\\", start);
    std::string_view segment =
        relative.substr(start, sep == std::string_view::npos ? relative.npos : sep - start);
    // Segments that clean to nothing are skipped, so with base "r" the text "/a/../b" gives
    // "r/a/b", and a leading slash does not replace the base.
    if (auto name = dir_name_sanitize(segment))
      out /= *name;
    if (sep == std::string_view::npos)
      break;
    start = sep + 1;
  }
  return out;
}

// Only the final name is mandatory; unusable segments of the relative part just drop out.
std::optional<std::filesystem::path> repo_clone_dir(const std::filesystem::path& root,
                                                    std::string_view relative,
                                                    std::string_view name) {
  auto folder = dir_name_sanitize(name);
  if (!folder)
    return std::nullopt;
  return path_join_sanitized(root, relative) / *folder;
}

}  // namespace qm::gitops
