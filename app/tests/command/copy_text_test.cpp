/*
 * Runs copy_text through the dispatcher and reads the headless clipboard back, then checks that a
 * wrong argument answers with a plain text and a clipboard failure with a coded object.
 */
#include <gtest/gtest.h>

#include "qm/app/command/invoke.h"
#include "qm/app/program/headless_adapters.h"

namespace qm::app {
namespace {

TEST(CopyTextTest, PlacesPlainTextAndReportsAClipboardFailure) {
  HeadlessBackend backend;
  EXPECT_EQ(answer_line(invoke(backend.dispatcher(), "copy_text", R"({"text":"ssh -T git@host"})")),
            R"({"ok":null})");
  auto held = backend.clipboard().read_text();
  ASSERT_TRUE(held);
  EXPECT_EQ(held->view(), "ssh -T git@host");

  EXPECT_EQ(
      answer_line(invoke(backend.dispatcher(), "copy_text", R"({"text":1})")),
      R"({"err":"invalid args `text` for command `copy_text`: invalid type: integer `1`, expected a string"})");

  // From here on the clipboard refuses writes with this reason, which must reappear inside the
  // message.
  backend.clipboard().fail_writes_with("another program holds the clipboard");
  EXPECT_EQ(
      answer_line(invoke(backend.dispatcher(), "copy_text", R"({"text":"x"})")),
      R"({"err":{"code":"clipboard","message":"写入剪贴板失败：another program holds the clipboard"}})");
}

}  // namespace
}  // namespace qm::app
