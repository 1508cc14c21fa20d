// The file commands around the import: picking and scanning paths, a file's record and its
// edits, and the file hub's own state.
#include <sys/stat.h>

#include <filesystem>
#include <set>

#include "qm/app/files/file_hub.h"
#include "qm/app/files/file_item_commands.h"
#include "qm/core/util/utf8.h"
#include "qm/framework/memory_dialogs.h"
#include "qm/testing/files.h"
#include "unlocked_vault_fixture.h"

namespace qm::app::testbed {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

// Runs the file commands against an unlocked vault, with a temporary folder for source files and
// scripted dialogs in place of real ones.
class FileCommandsTest : public UnlockedVaultTest {
 protected:
  // Registered under the interface type, which is how the commands look it up. The body runs after
  // the members are built, so dialogs_ already exists, and the tests script and question this same
  // object.
  FileCommandsTest() { bed_.backend().states().manage<framework::Dialogs>(dialogs_); }
  fs::path put(const std::string& relative, std::string_view content = "x") {
    const fs::path path = root_ / relative;
    qm::test::write_file(path, content);
    return path;
  }
  // The scanned paths, relative to the root.
  std::vector<std::string> scan(const std::vector<fs::path>& paths) {
    json texts = json::array();
    for (const auto& p : paths)
      texts.push_back(p.string());
    std::vector<std::string> out;
    for (const json& f : ok("file_scan", {{"paths", texts}}))
      out.push_back(
          fs::path(f["path"].get<std::string>()).lexically_relative(root_.path()).string());
    return out;
  }
  // Imports a small text file with every option off and returns the id of the item made from it,
  // for tests that need a real import with stored chunks.
  std::string import_text(const std::string& name) {
    const json results =
        ok("file_import",
           {{"paths", {put(name, "hello").string()}},
            {"options", {{"sensitive", false}, {"strip_metadata", false}, {"compress", false}}}});
    return results[0]["id"];
  }

  qm::test::TempDir root_{"file-commands"};
  framework::MemoryDialogs dialogs_;
};

// Byte order puts "A.txt" (0x41) before "a" (0x61), and the folder "a" before "aa.txt". The folder
// is entered as soon as it is reached, so "a/inner.txt" comes before "aa.txt".
TEST_F(FileCommandsTest, ScanWalksDepthFirstInByteOrder) {
  put("b.txt");
  put("A.txt");
  put("a/inner.txt");
  put("a/.hidden.txt");
  put(".dot/inside.txt");
  put("aa.txt");
  // Links are left out both in a walk and when given directly, so neither the linked file nor the
  // linked folder shows up a second time.
  fs::create_symlink(root_ / "A.txt", root_ / "link.txt");
  fs::create_symlink(root_ / "a", root_ / "link-folder");
  // A pipe is neither a regular file nor a folder; opening one to read could wait forever for a
  // writer.
  ASSERT_EQ(::mkfifo((root_ / "pipe").c_str(), 0600), 0);
  // It lies in the root too, so the "folder" case shows it skipped by the walk while its own case
  // shows it listed when asked for by name.
  const fs::path hidden = put(".given.txt");

  // Paths that yield nothing give an empty list, not an error, and a folder given twice is listed
  // twice. Sorting applies inside a folder; the order of the request itself is kept.
  const struct {
    const char* name;
    std::vector<fs::path> paths;
    std::vector<std::string> listed;
  } cases[] = {
      {"folder", {root_.path()}, {"A.txt", "a/inner.txt", "aa.txt", "b.txt"}},
      {"twice", {root_ / "a", root_ / "a"}, {"a/inner.txt", "a/inner.txt"}},
      {"dot file given directly", {hidden}, {".given.txt"}},
      {"link given directly", {root_ / "link.txt"}, {}},
      {"fifo given directly", {root_ / "pipe"}, {}},
      {"missing", {root_ / "nothing"}, {}},
      {"in request order", {root_ / "b.txt", root_ / "A.txt"}, {"b.txt", "A.txt"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(scan(c.paths), c.listed);
  }
  // The whole record is compared, so an added member fails here as well. The size is 1 because put
  // writes "x" by default.
  const json one = ok("file_scan", {{"paths", {(root_ / "A.txt").string()}}})[0];
  EXPECT_EQ(one, json({{"path", (root_ / "A.txt").string()},
                       {"name", "A.txt"},
                       {"size", 1},
                       {"mime", "text/plain"},
                       {"kind", "text"},
                       {"default_category", "document"},
                       {"too_large", false}}));
}

TEST_F(FileCommandsTest, ScanStopsAtTwoThousandAndMarksLargeFiles) {
  // The numbers 10000 to 12000 all have five digits, so byte order equals number order and the
  // last name before the cut is 10000 + 1999 = 11999.
  for (int i = 0; i < 2001; ++i)
    put("many/" + std::to_string(10000 + i) + ".bin");
  // The folder is given twice, which offers 4002 files: the limit of 2000 counts for the whole
  // request, not for each path in it.
  const std::vector<std::string> listed = scan({root_ / "many", root_ / "many"});
  ASSERT_EQ(listed.size(), 2000u);
  EXPECT_EQ(listed.front(), "many/10000.bin");
  EXPECT_EQ(listed.back(), "many/11999.bin");

  // The limit is inclusive: a file of exactly 200 MiB passes and one byte more is marked. An
  // oversized file is still listed, and "limit.bin" sorts before "over.bin", which fixes the two
  // indexes below.
  const fs::path limit = put("big/limit.bin"), over = put("big/over.bin");
  fs::resize_file(limit, 200ull << 20);
  fs::resize_file(over, (200ull << 20) + 1);
  const json scanned = ok("file_scan", {{"paths", {(root_ / "big").string()}}});
  EXPECT_EQ(scanned[0]["too_large"], false);
  EXPECT_EQ(scanned[1]["too_large"], true);
}

TEST_F(FileCommandsTest, PathsWithoutTextAreLeftOut) {
  // The byte 0xff cannot occur in UTF-8, so this name has no text form to put in a JSON answer.
  // The file is dropped and the rest of the scan goes on.
  put(std::string("bad-\xff-name.txt"));
  put("good.txt");
  EXPECT_EQ(scan({root_.path()}), std::vector<std::string>{"good.txt"});
}

// Every file command that takes paths refuses a relative one, which would be read against the
// program's working folder: nothing is scanned, imported or shredded.
TEST_F(FileCommandsTest, RelativePathsAreRefusedByEveryFileCommand) {
  const fs::path file = put("kept.txt", "keep");
  // Taken from the current folder, so it would lead to the real file if it were accepted; the
  // refusal cannot be mistaken for a missing file.
  const std::string relative = fs::relative(file, fs::current_path()).string();
  ASSERT_FALSE(fs::path(relative).is_absolute());
  const json options = {{"sensitive", false}, {"strip_metadata", false}, {"compress", false}};
  // The message echoes the path cut to kEchoedScalars, and the temporary path may be longer than
  // that, so the expected text is cut in the same way.
  const json refused = err(ErrorCode::kBadRequest,
                           "路径必须是绝对路径：" + utf8_shortened(relative, kEchoedScalars));
  // For import and shred the good absolute path stands first: had the work begun before all paths
  // were checked, the file would be gone or an item would exist.
  const std::pair<const char*, json> calls[] = {
      {"file_scan", {{"paths", {relative}}}},
      {"file_import", {{"paths", {file.string(), relative}}, {"options", options}}},
      {"file_shred", {{"paths", {file.string(), relative}}}},
  };
  for (const auto& [command, args] : calls) {
    SCOPED_TRACE(command);
    EXPECT_EQ(call(command, args), refused);
  }
  EXPECT_EQ(qm::test::read_file(file), "keep");
  EXPECT_TRUE(ok("list_items").empty());
}

TEST_F(FileCommandsTest, PickAsksForFilesOrFolders) {
  // One answer is scripted for two picks, so the second finds none and counts as cancelled. The
  // third path here is not UTF-8 and is missing from the result.
  dialogs_.answer_next({{root_ / "one", root_ / "two", fs::path(std::string("/bad-\xfe"))}});
  EXPECT_EQ(ok("file_pick", {{"folder", false}}),
            json({(root_ / "one").string(), (root_ / "two").string()}));
  EXPECT_EQ(ok("file_pick", {{"folder", true}}), json::array());  // cancelled
  const auto asked = dialogs_.asked();
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0].kind, framework::DialogKind::kOpenFiles);
  EXPECT_EQ(asked[0].title, "选择要导入的文件");
  EXPECT_TRUE(asked[0].multiple);
  EXPECT_EQ(asked[1].kind, framework::DialogKind::kPickFolder);
  EXPECT_EQ(asked[1].title, "选择要导入的文件夹");
  EXPECT_TRUE(asked[1].multiple);
  // The dialog is opened with the main window as its parent.
  ASSERT_EQ(asked[1].parents.size(), 1u);
  EXPECT_EQ(asked[1].parents[0].label, "main");
}

TEST_F(FileCommandsTest, RecordOfAFileItem) {
  // The body holds values of the wrong type or outside the known set. file_get replaces each with
  // a default instead of failing: the unknown category becomes "other", the fractional time 0, the
  // text thumb no thumb, and the number among the tags is dropped.
  const std::string id = create("file", {{"filename", "r.pdf"},
                                         {"mime", "application/pdf"},
                                         {"category", "receipt"},
                                         {"imported_at", 1.5},
                                         {"thumb", "not an object"},
                                         {"tags", {"a", 3, "b"}}});
  json view = ok("file_get", {{"id", id}});
  EXPECT_EQ(view["kind"], "pdf");
  EXPECT_EQ(view["category"], "other");
  EXPECT_EQ(view["imported_at"], 0);
  EXPECT_EQ(view["has_thumb"], false);
  EXPECT_EQ(view["tags"], json({"a", "b"}));
  EXPECT_EQ(view["size"], 0);
  EXPECT_EQ(view["local"], true);  // no chunks, nothing missing
  EXPECT_EQ(view["deleted"], false);
  // The list record keeps the category as stored.
  EXPECT_EQ(ok("list_items", {{"itemType", "file"}})[0]["file"]["category"], "receipt");
  // A deleted file can still be read by its id; its record says so through the flag.
  ok("delete_item", {{"id", id}});
  EXPECT_EQ(ok("file_get", {{"id", id}})["deleted"], true);

  // An existing item of another type is answered just like an unknown id.
  const std::string note = create("note", {{"title", "n"}});
  EXPECT_EQ(call("file_get", {{"id", note}}), err(ErrorCode::kNotFound, "条目不存在"));
  // Locking comes last because the calls above need the open vault; the id is still a real one, so
  // the error is due to the lock.
  lock();
  EXPECT_EQ(call("file_get", {{"id", id}}), err(ErrorCode::kLocked, "保险库已锁定"));
}

TEST_F(FileCommandsTest, ImportedChunksThatVanishAreNotLocal) {
  const std::string id = import_text("v.txt");
  const json body = ok("get_item", {{"id", id}})["data"];
  // A blob file is named after its chunk, so searching by file name finds it at whatever depth it
  // is stored.
  for (const auto& entry : fs::recursive_directory_iterator(bed_.data_dir() / "blobs"))
    if (entry.path().filename() == body["chunks"][0].get<std::string>())
      fs::remove(entry.path());
  const json view = ok("file_get", {{"id", id}});
  EXPECT_EQ(view["local"], false);
  EXPECT_EQ(view["uploading"], true);  // a blob waiting for upload keeps its row
  EXPECT_EQ(view["offline"], false);
}

TEST_F(FileCommandsTest, UpdatePatchesTheEditableFacts) {
  const std::string id = import_text("u.txt");
  const std::string bad_name(kBadFileName);
  // Each of these characters takes three bytes in UTF-8, so the accepted name of 255 is 765 bytes
  // long: the limit counts characters, not bytes.
  std::string chinese;
  for (int i = 0; i < 255; ++i)
    chinese += "文";
  std::vector<std::string> sixty;
  for (int i = 0; i < 60; ++i)
    sixty.push_back("t" + std::to_string(i));
  // The cases run in order on one item, and `stored` is what has built up so far: refused names
  // leave the 255-character one in place. Reordering or removing a row changes what later rows
  // must expect. A null member leaves the stored value alone, while an empty list clears it. Tags
  // are trimmed, blank ones dropped and equal neighbours merged, so " a ", "", "a", "b", "a"
  // becomes a, b, a.
  const struct {
    const char* name;
    json patch;
    std::string error;  // empty: stored
    // The member read back after the call. It can differ from the one at fault: a bad name sent
    // with a good category is checked through the category, which shows that no half of the patch
    // is stored.
    const char* member;
    json stored;
  } cases[] = {
      {"trimmed name", {{"filename", "  new.txt  "}}, "", "filename", "new.txt"},
      {"255 characters", {{"filename", chinese}}, "", "filename", chinese},
      {"256 characters", {{"filename", chinese + "文"}}, bad_name, "filename", chinese},
      {"slash", {{"filename", "a/b"}}, bad_name, "filename", chinese},
      {"backslash", {{"filename", "a\\b"}}, bad_name, "filename", chinese},
      {"blank", {{"filename", "   "}}, bad_name, "filename", chinese},
      {"bad name beats bad category",
       {{"filename", ""}, {"category", "Photo"}},
       bad_name,
       "category",
       "document"},
      {"bad name stores nothing",
       {{"filename", ""}, {"category", "photo"}},
       bad_name,
       "category",
       "document"},
      {"category", {{"category", "photo"}}, "", "category", "photo"},
      {"capital category",
       {{"category", "Photo"}},
       std::string(kUnknownCategory),
       "category",
       "photo"},
      {"sensitive", {{"sensitive", true}}, "", "sensitive", true},
      {"tags normalised", {{"tags", {" a ", "", "a", "b", "a"}}}, "", "tags", {"a", "b", "a"}},
      {"first fifty tags",
       {{"tags", sixty}},
       "",
       "tags",
       std::vector<std::string>(sixty.begin(), sixty.begin() + 50)},
      {"null tags",
       {{"tags", nullptr}},
       "",
       "tags",
       std::vector<std::string>(sixty.begin(), sixty.begin() + 50)},
      {"no tags", {{"tags", json::array()}}, "", "tags", json::array()},
      {"empty notes", {{"notes", ""}}, "", "notes", ""},
      {"notes untrimmed", {{"notes", " n "}}, "", "notes", " n "},
      {"array form", json{nullptr, nullptr, false, nullptr, nullptr}, "", "sensitive", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const json answer = call("file_update", {{"id", id}, {"patch", c.patch}});
    if (c.error.empty())
      EXPECT_EQ(answer["ok"]["id"], id) << answer.dump();
    else
      EXPECT_EQ(answer, err(ErrorCode::kBadRequest, c.error));
    // Read back through get_item after refusals too, so a patch that is refused yet stored would
    // be noticed.
    EXPECT_EQ(ok("get_item", {{"id", id}})["data"][c.member], c.stored);
  }
  // Every stored patch is a version of its own; the content is untouched.
  const json history = call("file_update", {{"id", id}, {"patch", json::object()}});
  EXPECT_TRUE(history.contains("ok"));
  const std::string note = create("note", {{"title", "n"}});
  EXPECT_EQ(call("file_update", {{"id", note}, {"patch", json::object()}}),
            err(ErrorCode::kNotFound, "条目不存在"));
  // The array form gives the members by position and needs all five places; two are refused.
  EXPECT_TRUE(call("file_update", {{"id", id}, {"patch", json{1, 2}}}).contains("err"));
}

TEST(FileHubTest, VerificationWindowAndLock) {
  ManualClock clock(1000);
  int closed = 0;
  // The callback counts how often the hub asks for the preview to be closed.
  FileHub hub([&] { ++closed; }, clock);
  RecordingEventSink events;
  EXPECT_FALSE(hub.verification_valid());
  hub.verified_mark(events);
  EXPECT_EQ(events.take(), (std::vector<RecordedEvent>{{"file-verified", "true", std::nullopt}}));
  // The window is half open: a mark made at 1000 holds up to 1000 + kFileVerificationMs - 1 and
  // has ended one millisecond later.
  clock.set_wall(1000 + kFileVerificationMs - 1);
  EXPECT_TRUE(hub.verification_valid());
  clock.set_wall(1000 + kFileVerificationMs);
  EXPECT_FALSE(hub.verification_valid());  // not at the deadline itself

  clock.set_wall(5000);
  // Marked afresh, and the clock stands still from here on, so it is the lock and not the passing
  // of time that ends the verification below.
  hub.verified_mark(events);
  hub.set_preview_item("item");
  EXPECT_EQ(hub.preview_ids(), std::vector<std::string>{"item"});
  hub.on_lock();
  EXPECT_FALSE(hub.verification_valid());
  EXPECT_TRUE(hub.preview_ids().empty());
  EXPECT_EQ(closed, 1);
}

// The cache trim keeps its hands off the file the preview shows and every file a reader holds,
// until the last reader of it lets go.
TEST(FileHubTest, TheTrimSparesTheShownFileAndTheFilesInUse) {
  FileHub hub;
  // Gathered into a set because the order of the ids is not part of the promise.
  const auto spared = [&hub] {
    const std::vector<std::string> ids = hub.spared_ids();
    return std::set<std::string>(ids.begin(), ids.end());
  };
  EXPECT_TRUE(spared().empty());
  hub.set_preview_item("shown");
  {
    const FileHub::InUse exporting(hub, "exported");
    {
      // A second hold on the same id. When this block ends the outer hold still counts, so
      // "exported" stays spared: holds are counted per id and not simply switched on and off.
      const FileHub::InUse reading(hub, "exported");
      const FileHub::InUse other(hub, "read");
      EXPECT_EQ(spared(), (std::set<std::string>{"shown", "exported", "read"}));
    }
    EXPECT_EQ(spared(), (std::set<std::string>{"shown", "exported"}));
  }
  EXPECT_EQ(spared(), std::set<std::string>{"shown"});
  hub.set_preview_item(std::nullopt);
  EXPECT_TRUE(spared().empty());
}

TEST(FileHubTest, PauseWakesOnResumeAndSurvivesAReset) {
  FileHub hub;
  RecordingEventSink events;
  const auto& channel = hub.waker().channel();
  hub.wake_transfer();  // no thread yet: the wake is kept for its start
  EXPECT_EQ(channel->drain(), 1u);
  EXPECT_EQ(hub.status(), TransferStatus{});

  hub.set_paused(true, events);
  // Pausing sends no wake; resuming does, as the later drain shows. Each drain also empties the
  // channel, so every count covers just the steps since the one before.
  EXPECT_EQ(channel->drain(), 0u);
  EXPECT_EQ(events.take()[0].payload_json,
            R"({"paused":true,"active":null,"pending_files":0,"pending_bytes":0,"error":null})");
  // A reset clears the transfer status but must not lift a pause the user set, or transfers would
  // start again by themselves.
  hub.reset();
  EXPECT_TRUE(hub.status().paused);  // the status shows the pause that still holds
  EXPECT_TRUE(hub.paused());
  hub.set_paused(false, events);
  EXPECT_EQ(channel->drain(), 1u);
  hub.wake_transfer();
  EXPECT_EQ(channel->drain(), 1u);
}

}  // namespace
}  // namespace qm::app::testbed
