// core/util/replace_target.h — whether a file written beside a path someone chose may be renamed
// over it. A rename takes the place of whatever stands there: a device, a FIFO another program
// reads or a listening socket would be replaced by a plain file that every later opener reads.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

#include "qm/core/result.h"

namespace qm {

// The cause told when what stands at a path is not a regular file.
inline constexpr std::string_view kNotRegularFileText = "不是普通文件";

// A target refused because something other than a regular file stands there; its text names
// the path.
class ReplaceRefusal {
 public:
  explicit ReplaceRefusal(std::filesystem::path path) : path_(std::move(path)) {}

  const std::filesystem::path& path() const { return path_; }
  // "<path> 不是普通文件".
  std::string text() const;

  friend bool operator==(const ReplaceRefusal&, const ReplaceRefusal&) = default;

 private:
  std::filesystem::path path_;
};

// Succeeds when a new file may take `path`'s place: nothing stands there, a regular file does, or
// a symbolic link does (the rename replaces the link itself and never touches what it points to).
// Fails when a folder, a device, a FIFO or a socket stands there. Only the path's last component
// is looked at, without following it; when it cannot be looked at, the write that follows meets
// the same failure and tells it, so that is no refusal here.
Result<void, ReplaceRefusal> check_replace_target(const std::filesystem::path& path);

}  // namespace qm
