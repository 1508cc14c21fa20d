// The log file and the web views' data folders are private whatever the umask, and a link
// planted at their path is refused rather than followed.
#include <gtest/gtest.h>
#include <webkit2/webkit2.h>

#include "qm/framework/logging.h"
#include "qm/framework/website_data.h"
#include "qm/testing/file_modes.h"
#include "qm/testing/files.h"
#include "qm/testing/temp_dir.h"

namespace qm::framework {
namespace {

namespace fs = std::filesystem;
using test::mode_of;

TEST(PrivateFolders, WebViewDataFoldersAreMadePrivate) {
  // With umask 0 nothing is masked off newly made folders, so 0700 can only come from modes the
  // code sets itself.
  const test::UmaskGuard hostile(0);
  test::TempDir dir;
  const WebsiteDataFolders folders{dir / "share/quivermarsh", dir / "cache/quivermarsh"};
  // Only the cache folder exists beforehand. The data folder is missing, so the test covers both
  // tightening an existing folder and creating one.
  fs::create_directories(folders.cache);
  fs::permissions(folders.cache, fs::perms::all);  // left wide by an earlier run
  WebKitWebsiteDataManager* data = private_website_data(folders);
  EXPECT_FALSE(webkit_website_data_manager_is_ephemeral(data));
  EXPECT_EQ(fs::path(webkit_website_data_manager_get_base_data_directory(data)), folders.data);
  EXPECT_EQ(fs::path(webkit_website_data_manager_get_base_cache_directory(data)), folders.cache);
  g_object_unref(data);
  EXPECT_EQ(mode_of(folders.data), 0700u);
  EXPECT_EQ(mode_of(folders.cache), 0700u);
}

// The link's target is never created, so the link dangles, and the last check shows that nothing
// was made through it. One linked folder is enough to turn the whole manager ephemeral, although
// the data path is fine.
TEST(PrivateFolders, ALinkAtAWebViewDataFolderKeepsTheDataInMemory) {
  test::TempDir dir;
  const fs::path elsewhere = dir / "elsewhere";
  const WebsiteDataFolders folders{dir / "data", dir / "cache"};
  fs::create_directory_symlink(elsewhere, folders.cache);
  WebKitWebsiteDataManager* data = private_website_data(folders);
  EXPECT_TRUE(webkit_website_data_manager_is_ephemeral(data));
  g_object_unref(data);
  EXPECT_FALSE(fs::exists(elsewhere));
}

TEST(PrivateFolders, TheLogFileIsPrivateAndNeverWrittenThroughALink) {
  const test::UmaskGuard hostile(0);
  test::TempDir dir;
  const fs::path target = dir / "target";
  test::write_file(target, "kept");
  fs::create_directories(dir / "linked");
  fs::create_symlink(target, dir / "linked/quivermarsh.log");
  EXPECT_FALSE(init_logging(dir / "linked"));
  // Logging after a failed init is allowed, and the message must not end up in the file behind the
  // link.
  log_info("quivermarsh_lib", "not for the link");
  EXPECT_EQ(test::read_file(target), "kept");

  const fs::path logs = dir / "state/quivermarsh/logs";
  // A refused init doesn't block a later one in the same process. None of the three folder levels
  // below the temporary one exists yet.
  ASSERT_TRUE(init_logging(logs));
  log_info("quivermarsh_lib", "written");
  EXPECT_EQ(mode_of(logs), 0700u);
  EXPECT_EQ(mode_of(logs / "quivermarsh.log"), 0600u);
  EXPECT_NE(test::read_file(logs / "quivermarsh.log").find("written"), std::string::npos);
}

}  // namespace
}  // namespace qm::framework
