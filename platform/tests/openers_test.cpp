/*
 * Checks how folders are opened in a file manager, an editor or a terminal, and links through the
 * desktop, down to the exact program arguments and working directory. The first fixture uses a
 * recording spawner, so nothing really starts and refused programs can be simulated. The derived
 * fixture runs the real GLib spawner against small recorder scripts put first on PATH, and reads
 * back what each script was given. Folder and link checks must reject bad input before the spawner
 * is asked at all.
 */
#include "qm/platform/openers.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "qm/platform/recording_spawner.h"
#include "qm/testing/temp_dir.h"

namespace qm::platform {
namespace {

namespace fs = std::filesystem;

class OpenersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = qm::test::make_temp_dir("open");
    // The name holds characters that a shell treats as separators. If a command line were joined
    // into one string and parsed, "a&b;c d" would fall apart; as a single argument it arrives
    // whole.
    folder_ = root_ / "a&b;c d";
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(root_); }

  fs::path root_;
  fs::path folder_;
  RecordingSpawner spawner_;
};

TEST_F(OpenersTest, EachToolGetsTheFolderUnsplitAndWithoutAShell) {
  ASSERT_TRUE(open_path_in_tool(spawner_, OpenTool::kExplorer, folder_).ok());
  ASSERT_TRUE(open_path_in_tool(spawner_, OpenTool::kVsCode, folder_).ok());
  ASSERT_TRUE(open_path_in_tool(spawner_, OpenTool::kTerminal, folder_).ok());
  // The terminal gets the folder as its working directory and not as an argument; the other two
  // get it as an argument and leave the working directory unset. Comparing the whole list also
  // fixes the order and rules out extra launches.
  const std::vector<SpawnRequest> expected = {
      {{"gio", "open", folder_.string()}, std::nullopt},
      {{"code", folder_.string()}, std::nullopt},
      {{"x-terminal-emulator"}, folder_},
  };
  EXPECT_EQ(spawner_.requests(), expected);
}

TEST_F(OpenersTest, FallbacksAndFailureTexts) {
  // Refusals add up through this test. With x-terminal-emulator refused the opener falls back to
  // xterm, and once xterm is refused as well the call fails.
  spawner_.refuse("x-terminal-emulator");
  ASSERT_TRUE(open_path_in_tool(spawner_, OpenTool::kTerminal, folder_).ok());
  EXPECT_EQ(spawner_.requests().back(), (SpawnRequest{{"xterm"}, folder_}));

  spawner_.refuse("xterm");
  auto terminal = open_path_in_tool(spawner_, OpenTool::kTerminal, folder_);
  ASSERT_FALSE(terminal.ok());
  EXPECT_EQ(terminal.error(), OpenError::not_started(OpenTool::kTerminal, SpawnError::kNotFound));
  EXPECT_EQ(terminal.error().message(), "无法打开命令行：找不到程序");

  spawner_.refuse("code");
  auto editor = open_path_in_tool(spawner_, OpenTool::kVsCode, folder_);
  // An editor installed at one of these places can still be found after "code" is refused, so the
  // error is expected just on machines that have neither.
  if (!fs::exists("/usr/share/code/bin/code") && !fs::exists("/snap/bin/code")) {
    ASSERT_FALSE(editor.ok());
    EXPECT_EQ(editor.error().message(), "没有找到 VS Code");
  }

  // The file manager and links both go through gio, so one refusal fails both, each with its own
  // text.
  spawner_.refuse("gio");
  auto manager = open_path_in_tool(spawner_, OpenTool::kExplorer, folder_);
  ASSERT_FALSE(manager.ok());
  EXPECT_EQ(manager.error().message(), "无法打开文件管理器：找不到程序");
  auto link = open_link(spawner_, "https://example.com");
  ASSERT_FALSE(link.ok());
  EXPECT_EQ(link.error().message(), "无法打开浏览器：找不到程序");
}

TEST_F(OpenersTest, OnlyAbsoluteExistingFoldersOpen) {
  std::ofstream(root_ / "file") << "x";
  // One path for each way to fail: not absolute, absolute but missing, existing but a regular
  // file, and empty.
  const fs::path refused[] = {"relative/dir", root_ / "missing", root_ / "file", ""};
  for (const fs::path& p : refused) {
    SCOPED_TRACE(p.string());
    for (const OpenTool tool : {OpenTool::kExplorer, OpenTool::kVsCode, OpenTool::kTerminal}) {
      auto opened = open_path_in_tool(spawner_, tool, p);
      ASSERT_FALSE(opened.ok());
      EXPECT_EQ(opened.error().kind(), OpenError::Kind::kNotAFolder);
    }
  }
  EXPECT_EQ(open_path_in_tool(spawner_, OpenTool::kTerminal, "relative").error().message(),
            "无法打开命令行：不是已存在的文件夹的绝对路径");
  // The loop makes 4 x 3 = 12 attempts and the relative path one more; none of the 13 may reach
  // the spawner.
  EXPECT_TRUE(spawner_.requests().empty()) << "nothing may start for a refused folder";
}

TEST_F(OpenersTest, LinksOpenOnlyForTheAllowedSchemes) {
  // The scheme is matched without regard to case, as the HTTP row shows. An allowed scheme is not
  // enough: "https:" has nothing after it, and a space or a line break refuses the link. "--help"
  // has no scheme and could be read as an option by the started program.
  const struct {
    const char* link;
    bool opens;
  } cases[] = {
      {"https://example.com/a?b=c", true},
      {"HTTP://example.com", true},
      {"mailto:someone@example.com", true},
      {"tel:+4930123456", true},
      {"file:///bin/sh", false},
      {"/usr/bin/xterm", false},
      {"javascript:alert(1)", false},
      {"--help", false},
      {"https:", false},
      {"https://exa mple.com", false},
      {"https://example.com/\n--x", false},
      {"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.link);
    // Requests pile up over the rows, so a refused link is judged by the count staying where it
    // was and not by an empty list.
    const std::size_t before = spawner_.requests().size();
    auto opened = open_link(spawner_, c.link);
    EXPECT_EQ(opened.ok(), c.opens);
    if (c.opens) {
      EXPECT_EQ(spawner_.requests().back(), (SpawnRequest{{"gio", "open", c.link}, std::nullopt}));
    } else {
      EXPECT_EQ(spawner_.requests().size(), before);
      EXPECT_EQ(opened.error().message(),
                "无法打开浏览器：只能打开 http、https、mailto 和 tel 链接");
    }
  }
}

// The real spawner against stand-in programs placed first on PATH, each recording the working
// directory and the arguments it was given.
class GlibSpawnerTest : public OpenersTest {
 protected:
  void SetUp() override {
    // The base must run first, since bin_ lies under the root_ it creates.
    OpenersTest::SetUp();
    bin_ = root_ / "bin";
    fs::create_directories(bin_);
    for (const char* name : {"gio", "code", "x-terminal-emulator"}) {
      const fs::path recorder = bin_ / name;
      // The script writes the working directory, then one bracketed line per argument, such as
      // "[open]". It writes to a .tmp file and renames it to .out within the same folder, so
      // record_of, which waits for .out to exist, cannot read a half-written record.
      std::ofstream(recorder) << "#!/bin/sh\n"
                              << "{ pwd; for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done; } > \""
                              << (root_ / name).string() << ".tmp\"\n"
                              << "mv \"" << (root_ / name).string() << ".tmp\" \""
                              << (root_ / name).string() << ".out\"\n";
      fs::permissions(recorder, fs::perms::owner_all);
    }
    const char* path = std::getenv("PATH");
    // Copied into a string because the pointer from getenv may no longer be valid after setenv
    // changes the variable.
    saved_path_ = path != nullptr ? path : "";
    ::setenv("PATH", (bin_.string() + ":/usr/bin:/bin").c_str(), 1);
  }
  void TearDown() override {
    ::setenv("PATH", saved_path_.c_str(), 1);
    OpenersTest::TearDown();
  }

  // Waits for a real child process to write its record; there is no clock to fake here.
  std::string record_of(const char* name) {
    const fs::path out = root_ / (std::string(name) + ".out");
    // If no record turns up within 20 seconds, the file fails to open and the result is an empty
    // string, so the caller's comparison fails and the test does not hang.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds{20};
    while (!fs::exists(out) && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds{10});
    std::ifstream in(out);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

  fs::path bin_;
  std::string saved_path_;
  // Built with the fixture, hence before SetUp changes PATH. The recorders are found because the
  // search path is read when a program is spawned.
  GlibSpawner real_;
};

TEST_F(GlibSpawnerTest, ToolsReceiveTheFolderAsOneArgumentOrAsWorkingDirectory) {
  ASSERT_TRUE(open_path_in_tool(real_, OpenTool::kExplorer, folder_).ok());
  ASSERT_TRUE(open_path_in_tool(real_, OpenTool::kVsCode, folder_).ok());
  ASSERT_TRUE(open_path_in_tool(real_, OpenTool::kTerminal, folder_).ok());
  // The requests for gio and code name no working directory, so those children inherit the one of
  // the test process.
  const std::string cwd = fs::current_path().string();
  EXPECT_EQ(record_of("gio"), cwd + "\n[open]\n[" + folder_.string() + "]\n");
  EXPECT_EQ(record_of("code"), cwd + "\n[" + folder_.string() + "]\n");
  EXPECT_EQ(record_of("x-terminal-emulator"), folder_.string() + "\n");
}

TEST_F(GlibSpawnerTest, EachReasonAProgramDoesNotStartHasItsOwnError) {
  const fs::path not_executable = bin_ / "not-executable";
  std::ofstream(not_executable) << "#!/bin/sh\n";
  fs::permissions(not_executable, fs::perms::owner_read | fs::perms::owner_write);
  // The last row names a program that does exist on PATH, which leaves the missing folder as the
  // one possible reason. An empty argument list and an empty program name count as the same error.
  const struct {
    const char* name;
    SpawnRequest request;
    SpawnError error;
  } cases[] = {
      {"no_program", {{}, std::nullopt}, SpawnError::kNoProgram},
      {"empty_name", {{""}, std::nullopt}, SpawnError::kNoProgram},
      {"not_on_path", {{"qm-no-such-program"}, std::nullopt}, SpawnError::kNotFound},
      {"missing_path", {{(root_ / "missing").string()}, std::nullopt}, SpawnError::kNotFound},
      {"not_executable", {{not_executable.string()}, std::nullopt}, SpawnError::kNotPermitted},
      {"missing_working_folder", {{"gio"}, root_ / "missing"}, SpawnError::kNoWorkingFolder},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto started = real_.spawn_detached(c.request);
    ASSERT_FALSE(started.ok());
    EXPECT_EQ(started.error(), c.error);
  }
  EXPECT_FALSE(fs::exists(root_ / "gio.out")) << "nothing ran";
}

}  // namespace
}  // namespace qm::platform
