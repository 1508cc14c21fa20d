// core/util/fd_write.h — writing through a descriptor until every byte is taken, and flushing a
// folder's entries, for the writers that replace files by renaming a finished temporary.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

namespace qm {

// Writes every byte, carrying on after interrupted and short writes. Answers 0, or the errno of
// the failure (EIO when the file takes no more bytes).
int fd_write_all(int fd, std::span<const std::uint8_t> bytes);

// Flushes the folder's entries, so that a rename made in it survives a crash; "" is the working
// folder. Answers 0 or the errno of the failure.
int fd_sync_folder(const std::filesystem::path& folder);

}  // namespace qm
