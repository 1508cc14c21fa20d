// qm/testing/temp_dir.h — private temporary folders for tests and benchmarks.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <string_view>

namespace qm::test {

// Makes a fresh folder "qm-<tag>-XXXXXX" (mode 0700) under the system's temporary directory and
// returns its path; the caller removes it. Aborts when no folder can be made: a test that cannot
// set up has nothing meaningful to report.
inline std::filesystem::path make_temp_dir(std::string_view tag = "test") {
  std::string pattern =
      (std::filesystem::temp_directory_path() / ("qm-" + std::string(tag) + "-XXXXXX")).string();
  if (::mkdtemp(pattern.data()) == nullptr)
    std::abort();
  return pattern;
}

// A fresh private folder for the lifetime of the object, removed with everything in it.
class TempDir {
 public:
  explicit TempDir(std::string_view tag = "test") : path_(make_temp_dir(tag)) {}
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

}  // namespace qm::test
