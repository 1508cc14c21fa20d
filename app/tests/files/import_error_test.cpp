// The fixed texts a file of an import carries when it is not stored.
#include "qm/app/files/import_error.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace qm::app {
namespace {

TEST(ImportErrorTest, EachKindCarriesItsText) {
  const struct {
    const char* name;
    ImportError error;
    ImportError::Kind kind;
    const char* text;
  } kCases[] = {
      {"unreadable", ImportError::unreadable(EACCES), ImportError::Kind::kUnreadable,
       "无法读取：Permission denied"},
      {"not_a_file", ImportError::not_a_file(), ImportError::Kind::kNotAFile, "不是文件"},
      {"too_large", ImportError::too_large(), ImportError::Kind::kTooLarge, "超过 200 MB 上限"},
      {"store vault", ImportError::store(core::VaultError(core::VaultError::Kind::kLocked)),
       ImportError::Kind::kStore, "保险库已锁定"},
      {"store file", ImportError::store(core::FileError::io_errno(ENOSPC)),
       ImportError::Kind::kStore, "读写文件失败：No space left on device"},
      {"store random",
       ImportError::store(core::CryptoError(core::CryptoError::Kind::kRandomUnavailable)),
       ImportError::Kind::kStore, "系统随机数不可用"},
      // A failed read of the file itself is told as unreadable; the blob store's failures as
      // every file command tells them.
      {"sealing_read", ImportError::sealing(core::FileError::io_errno(EACCES), true),
       ImportError::Kind::kUnreadable, "无法读取：Permission denied"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.error.kind(), c.kind);
    EXPECT_EQ(c.error.text(), c.text);
  }
  const ImportError stored = ImportError::sealing(core::FileError::io_errno(ENOSPC), false);
  EXPECT_EQ(stored.kind(), ImportError::Kind::kStore);
}

}  // namespace
}  // namespace qm::app
