// core/util/file_read.h — reading a whole file with a cap on its size, so that no file (or a
// device or a /proc entry posing as one) can make us read without end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "qm/core/result.h"
#include "qm/core/util/secret.h"

namespace qm {

struct FileReadError {
  enum class Kind : std::uint8_t {
    kMissing,   // no file at the path
    kTooLarge,  // longer than the cap
    kIo,        // any other failure to open or read
  };
  Kind kind = Kind::kIo;
  int os_error = 0;  // errno for kMissing and kIo

  // The system's text of the error, or "文件过大" for kTooLarge.
  std::string text() const;
};

// The whole content of the file at the path, at most `max_bytes` bytes; a longer file fails
// with kTooLarge after reading no more than one byte past the cap.
Result<std::string, FileReadError> read_whole_file(const std::filesystem::path& path,
                                                   std::size_t max_bytes);

// As read_whole_file, as bytes.
Result<std::vector<std::uint8_t>, FileReadError> read_whole_file_bytes(
    const std::filesystem::path& path, std::size_t max_bytes);

// As read_whole_file, into a zeroing buffer: the file holds a secret, and every buffer it
// passed through is wiped, also on failure.
Result<SecretString, FileReadError> read_secret_file(const std::filesystem::path& path,
                                                     std::size_t max_bytes);

}  // namespace qm
