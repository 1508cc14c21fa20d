// ssh/src/peer/process_info.cpp — a process's parent and executable from /proc. The name comes
// from the executable link, and from "comm" when the link cannot be read.
#include <unistd.h>

#include <algorithm>

#include "qm/core/util/file_read.h"
#include "qm/core/util/text.h"
#include "qm/ssh/peer.h"

namespace qm::ssh {
namespace {

// The /proc entries read here are a line each.
constexpr std::size_t kMaxProcEntry = 64 * 1024;

// The parent pid: the second field after the last ")" of the stat line, since the command name
// in parentheses may itself hold spaces and parentheses.
std::optional<std::uint32_t> parent_from_stat(std::string_view stat) {
  const auto close = stat.rfind(')');
  if (close == std::string_view::npos)
    return std::nullopt;
  std::string_view rest = stat.substr(close + 1);
  auto next_field = [&rest]() {
    rest = trim_start_of(rest, " ");
    const auto end = std::min(rest.find(' '), rest.size());
    const std::string_view f = rest.substr(0, end);
    rest.remove_prefix(end);
    return f;
  };
  next_field();  // state
  return read_decimal<std::uint32_t>(next_field());
}

std::string strip_exe(std::string name) {
  if (name.size() > 3 && (name.ends_with(".exe") || name.ends_with(".EXE"))) {
    name.resize(name.size() - 4);
  }
  return name;
}

}  // namespace

std::optional<std::pair<PeerProcess, std::uint32_t>> process_info(std::uint32_t pid) {
  const std::string base = "/proc/" + std::to_string(pid);
  auto stat = read_whole_file(base + "/stat", kMaxProcEntry, FileLinks::kRefuse);
  if (!stat)
    return std::nullopt;
  auto parent = parent_from_stat(*stat);
  if (!parent)
    return std::nullopt;

  PeerProcess p;
  p.pid = pid;
  char link[4096];
  const ssize_t n = ::readlink((base + "/exe").c_str(), link, sizeof(link));
  if (n > 0 && static_cast<std::size_t>(n) < sizeof(link)) {
    std::string path(link, static_cast<std::size_t>(n));
    constexpr std::string_view kDeleted = " (deleted)";
    if (path.ends_with(kDeleted))
      path.resize(path.size() - kDeleted.size());
    p.name = path.substr(path.rfind('/') + 1);
    p.path = std::move(path);
  } else {
    auto comm = read_whole_file(base + "/comm", kMaxProcEntry, FileLinks::kRefuse);
    if (!comm)
      return std::nullopt;
    if (comm->ends_with('\n'))
      comm->pop_back();
    p.name = std::move(*comm);
  }
  p.name = strip_exe(std::move(p.name));
  return std::pair{std::move(p), *parent};
}

}  // namespace qm::ssh
