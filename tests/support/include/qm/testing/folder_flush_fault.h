// qm/testing/folder_flush_fault.h — the flush of a folder failing as it does on a failing or
// full disk, for the writers that rename a finished file into place and then flush its folder.
// A test program linked with qm_test_folder_flush_fault has its own fsync(), which the
// program's code calls instead of the C library's: while a FolderFlushFault is alive it fails
// for every folder at or below the given path, and it hands every other call to the kernel.
#pragma once

#include <filesystem>

namespace qm::test {

class FolderFlushFault {
 public:
  // From now on fsync() of a folder at or below `under` fails with `error` (EIO, ENOSPC, ...).
  FolderFlushFault(const std::filesystem::path& under, int error);
  FolderFlushFault(const FolderFlushFault&) = delete;
  FolderFlushFault& operator=(const FolderFlushFault&) = delete;
  ~FolderFlushFault();

  // The flushes failed so far: none means the code under test never got to its flush.
  int failed() const;
};

}  // namespace qm::test
