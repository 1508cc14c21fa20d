// Saving a page's copy through the dispatcher: the save dialog asked with the title, the name
// suggested by the request and the window rule; the bytes written where the user chose, nothing
// written when the dialog is cancelled, and a write that fails leaving the old content.
#include "qm/app/files/save_copy_command.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "qm/app/command/invoke.h"
#include "qm/app/command/raw_request.h"
#include "qm/app/program/headless_adapters.h"
#include "qm/framework/memory_dialogs.h"
#include "qm/testing/files.h"
#include "qm/testing/special_files.h"
#include "qm/testing/temp_dir.h"

namespace qm::app {
namespace {

namespace fs = std::filesystem;

using qm::test::read_file;

class FileSaveCopyTest : public ::testing::Test {
 protected:
  void SetUp() override { backend_.states().manage<framework::Dialogs>(dialogs_); }

  BridgeAnswer save(std::vector<std::uint8_t> body, std::optional<std::string> name_header = {}) {
    Headers headers;
    if (name_header)
      headers[std::string(kSaveCopyNameHeader)] = *name_header;
    return invoke_bytes(backend_.dispatcher(), "file_save_copy", std::move(body), headers);
  }

  static BridgeAnswer path_answer(const fs::path& path) {
    return JsonAnswer{nlohmann::json(path.string()).dump()};
  }

  test::TempDir dir_;
  HeadlessBackend backend_;
  framework::MemoryDialogs dialogs_;
};

TEST_F(FileSaveCopyTest, AsksWhereToSaveWithTheSuggestedNameAndWritesTheBytesThere) {
  const fs::path target = dir_.path() / "身份证-水印.jpg";
  dialogs_.answer_next({{target}});
  EXPECT_EQ(save({0xFF, 0xD8, 0x00, 0xD9}, "%E8%BA%AB%E4%BB%BD%E8%AF%81-%E6%B0%B4%E5%8D%B0.jpg"),
            path_answer(target));
  EXPECT_EQ(read_file(target), std::string("\xFF\xD8\x00\xD9", 4));
  struct stat st {};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_FALSE(fs::exists(dir_.path() / "身份证-水印.jpg.tmp"));

  const auto asked = dialogs_.asked();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].kind, framework::DialogKind::kSaveFile);
  EXPECT_EQ(asked[0].title, "保存加水印的副本");
  EXPECT_EQ(asked[0].suggested_name, "身份证-水印.jpg");
  EXPECT_EQ(asked[0].start_folder, std::nullopt);
  ASSERT_EQ(asked[0].parents.size(), 2u) << "the preview window while shown, else the main one";
  EXPECT_EQ(asked[0].parents[0].label, "preview");
  EXPECT_TRUE(asked[0].parents[0].only_when_visible);
  EXPECT_EQ(asked[0].parents[1].label, "main");
  EXPECT_FALSE(asked[0].parents[1].only_when_visible);
}

TEST_F(FileSaveCopyTest, WhatIsWrittenForEachBodyAndChoice) {
  const fs::path existing = dir_.path() / "old.jpg";
  struct Case {
    const char* name;
    std::vector<std::uint8_t> body;
    std::optional<fs::path> chosen;  // none: the dialog is cancelled
    std::string content_after;       // of `existing`
  };
  const Case kCases[] = {
      {"cancelled_writes_nothing", {1, 2, 3}, std::nullopt, "old"},
      {"existing_file_replaced", {'n', 'e', 'w'}, existing, "new"},
      {"empty_body_empty_file", {}, existing, ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::ofstream(existing, std::ios::trunc) << "old";
    if (c.chosen)
      dialogs_.answer_next({{*c.chosen}});
    const BridgeAnswer a = save(c.body);
    EXPECT_EQ(a, c.chosen ? path_answer(*c.chosen) : BridgeAnswer(JsonAnswer{"null"}));
    EXPECT_EQ(read_file(existing), c.content_after);
    EXPECT_EQ(dialogs_.asked().back().suggested_name, "副本.jpg");
  }
}

TEST_F(FileSaveCopyTest, AFailedWriteIsAnIoErrorAndLeavesThePathAsItWas) {
  // A folder in the chosen place cannot be replaced by the file.
  const fs::path folder = dir_.path() / "taken.jpg";
  fs::create_directories(folder / "inside");
  dialogs_.answer_next({{folder}});
  const BridgeAnswer a = save({1, 2});
  const auto* error = std::get_if<ErrorAnswer>(&a);
  ASSERT_NE(error, nullptr) << answer_line(a);
  const auto json = nlohmann::json::parse(error->json);
  EXPECT_EQ(json["code"], "io");
  EXPECT_TRUE(json["message"].get<std::string>().starts_with("读写文件失败："));
  EXPECT_GT(json["message"].get<std::string>().size(), std::string("读写文件失败：").size());
  EXPECT_TRUE(fs::is_directory(folder / "inside"));
  EXPECT_FALSE(fs::exists(dir_.path() / "taken.jpg.tmp"));

  const fs::path no_folder = dir_.path() / "missing" / "copy.jpg";
  dialogs_.answer_next({{no_folder}});
  const BridgeAnswer b = save({1, 2});
  ASSERT_TRUE(std::holds_alternative<ErrorAnswer>(b)) << answer_line(b);
  EXPECT_FALSE(fs::exists(dir_.path() / "missing"));
}

// A device, a FIFO another program reads or a listening socket where the user chose to save is
// not replaced by the copy: refused, naming the path, with nothing written beside it.
TEST_F(FileSaveCopyTest, TargetsThatAreNotRegularFilesAreRefused) {
  const qm::test::SpecialFiles targets(dir_.path());
  ASSERT_TRUE(targets.ok());
  for (const qm::test::SpecialFile& target : targets.files()) {
    SCOPED_TRACE(target.name);
    dialogs_.answer_next({{target.path}});
    const std::string message = "读写文件失败：" + target.path.string() + " 不是普通文件";
    EXPECT_EQ(
        save({1, 2}),
        BridgeAnswer(ErrorAnswer{nlohmann::json({{"code", "io"}, {"message", message}}).dump()}));
    EXPECT_EQ(qm::test::file_type_at(target.path), target.type);
    fs::path temp = target.path;
    temp += ".tmp";
    EXPECT_FALSE(fs::exists(temp));
  }
}

TEST_F(FileSaveCopyTest, AJsonPayloadIsRefusedBeforeAnyDialog) {
  EXPECT_EQ(invoke(backend_.dispatcher(), "file_save_copy", "{}"),
            BridgeAnswer(ErrorAnswer{R"({"code":"bad_request","message":"缺少图片内容"})"}));
  EXPECT_TRUE(dialogs_.asked().empty());
}

}  // namespace
}  // namespace qm::app
