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
      {"unreadable", ImportError::unreadable("Permission denied"), ImportError::Kind::kUnreadable,
       "无法读取：Permission denied"},
      {"not_a_file", ImportError::not_a_file(), ImportError::Kind::kNotAFile, "不是文件"},
      {"too_large", ImportError::too_large(), ImportError::Kind::kTooLarge, "超过 200 MB 上限"},
      {"store", ImportError::store("数据库已锁定"), ImportError::Kind::kStore, "数据库已锁定"},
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
