// core/util/file_read.h — reading a whole file whose path someone else chose, with a cap on its
// size. The open never waits (a FIFO or a device would hold the caller until a writer came) and
// never makes a terminal ours; only a regular file, checked on the open descriptor, is read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "qm/core/result.h"
#include "qm/core/util/secret.h"
#include "qm/core/util/unique_fd.h"

namespace qm {

struct FileReadError {
  enum class Kind : std::uint8_t {
    kMissing,   // no file at the path
    kNotFile,   // a folder, FIFO, device or socket, or a link that is not followed
    kTooLarge,  // longer than the cap
    kIo,        // any other failure to open or read
  };
  Kind kind = Kind::kIo;
  int os_error = 0;  // errno for kMissing and kIo

  // The system's text of the error, "不是文件" for kNotFile or "文件过大" for kTooLarge.
  std::string text() const;
};

// Whether a symbolic link as the path's last component is followed to its target or refused
// (kNotFile). Links further up the path are always followed.
enum class FileLinks : std::uint8_t { kFollow, kRefuse };

// Opens the path for reading: without blocking, without taking a terminal as ours, and with
// the link rule given. Fails with kNotFile when what it opened is not a regular file.
Result<UniqueFd, FileReadError> open_regular_file(const std::filesystem::path& path,
                                                  FileLinks links);

// The whole content of the file at the path, at most `max_bytes` bytes; a longer file fails
// with kTooLarge after reading no more than one byte past the cap.
Result<std::string, FileReadError> read_whole_file(const std::filesystem::path& path,
                                                   std::size_t max_bytes, FileLinks links);

// As read_whole_file, as bytes.
Result<std::vector<std::uint8_t>, FileReadError> read_whole_file_bytes(
    const std::filesystem::path& path, std::size_t max_bytes, FileLinks links);

// As read_whole_file, into a zeroing buffer: the file holds a secret, and every buffer it
// passed through is wiped, also on failure.
Result<SecretString, FileReadError> read_secret_file(const std::filesystem::path& path,
                                                     std::size_t max_bytes, FileLinks links);

// The rest of an open regular file (from open_regular_file, or an openat of the caller's),
// read under the cap as read_whole_file reads; kNotFile when the descriptor is not one.
Result<std::string, FileReadError> read_open_file(int fd, std::size_t max_bytes);

// As read_open_file, into a zeroing buffer.
Result<SecretBytes, FileReadError> read_open_secret_file(int fd, std::size_t max_bytes);

}  // namespace qm
