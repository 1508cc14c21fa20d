// core/util/fd_write.h — writing through a descriptor or sending on a socket until every byte
// is taken, and flushing a folder's entries, for the writers that replace files by renaming a
// finished temporary.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>

namespace qm {

// Writes every byte, carrying on after interrupted and short writes. Answers 0, or the errno of
// the failure (EIO when the file takes no more bytes).
int fd_write_all(int fd, std::span<const std::uint8_t> bytes);
int fd_write_all(int fd, std::string_view text);

// Sends every byte on a socket, carrying on after interrupted and short sends. A peer that has
// gone answers EPIPE instead of ending the process with SIGPIPE. Answers 0, or the errno of the
// failure (EIO when the socket takes no more bytes).
int fd_send_all(int fd, std::span<const std::uint8_t> bytes);

// Flushes the folder's entries, so that a rename made in it survives a crash; "" is the working
// folder. Answers 0 or the errno of the failure.
int fd_sync_folder(const std::filesystem::path& folder);

}  // namespace qm
