// Files entering the vault through file_import on a real vault file: sizes up to the limit,
// failures file by file, the events, clean-up when storing fails or the disk fails a flush, and
// images made by ImageMagick and exiftool checked by exiftool after the import.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "qm/app/files/file_content.h"
#include "qm/core/util/sha256.h"
#include "qm/testing/files.h"
#include "qm/testing/folder_flush_fault.h"
#include "qm/testing/program_run.h"
#include "unlocked_vault_fixture.h"

namespace qm::app::testbed {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

// The options that tests fall back on. They name neither category nor tags, which the command
// accepts as left out: the category then comes from the file's kind and the tags read back as an
// empty list.
const json kOptions = {{"sensitive", false}, {"strip_metadata", true}, {"compress", true}};

// Source files live in a temporary folder of their own, apart from the vault's data folder, so
// that a count of blob files sees what imports wrote and not what the tests made.
class FileImportTest : public UnlockedVaultTest {
 protected:
  fs::path src(const std::string& name) { return sources_ / name; }
  // A file of `size` bytes; large ones are sparse, so they cost no disk.
  fs::path make_file(const std::string& name, std::uint64_t size, char fill = 'q') {
    const fs::path path = src(name);
    // Above 1 MiB only the first byte is `fill`; resize_file extends the file with zeros. A 5 MiB
    // file is therefore one 'q' followed by zeros, while one of exactly 1 MiB is still written in
    // full.
    if (size > (1u << 20)) {
      std::ofstream(path, std::ios::binary).put(fill);
      fs::resize_file(path, size);
    } else {
      qm::test::write_file(path, std::string(size, fill));
    }
    return path;
  }
  // Returns the whole answer, with "ok" or "err" still around it, so that the same helper serves
  // calls that are refused. Callers take ["ok"] themselves.
  json import(const std::vector<fs::path>& paths, const json& options = kOptions) {
    json texts = json::array();
    for (const auto& p : paths)
      texts.push_back(p.string());
    return call("file_import", {{"paths", texts}, {"options", options}});
  }
  // Hashes what the vault gives back for an item. When loading fails, the test is marked failed
  // and the empty string returned cannot equal a hash from file_sha.
  std::string content_sha(const std::string& id) {
    auto content = file_content_load(bed_.state(), id, core::ContentPart::kFile);
    EXPECT_TRUE(content.ok()) << (content.ok() ? "" : content.error().message());
    return content.ok() ? sha256_hex(content->view()) : std::string();
  }
  static std::string file_sha(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::uint8_t> block(1 << 20);
    Sha256 sha;
    // The last, short read sets the stream's fail state but still delivers bytes, hence the second
    // condition. With 4 MiB + 1 bytes there are four full blocks, then a failed read with gcount 1
    // that must be hashed, then one with 0 that ends the loop.
    while (in.read(reinterpret_cast<char*>(block.data()), std::streamsize(block.size())) ||
           in.gcount() > 0)
      sha.update(std::span(block.data(), static_cast<std::size_t>(in.gcount())));
    return sha.finish_hex();
  }
  std::size_t blob_files() {
    std::size_t n = 0;
    std::error_code ec;
    const fs::path blobs = bed_.data_dir() / "blobs";
    // A vault that has stored nothing may have no blob folder yet; that counts as 0. The walk is
    // recursive because blob files sit in subfolders.
    if (fs::exists(blobs))
      for (const auto& e : fs::recursive_directory_iterator(blobs, ec))
        n += e.is_regular_file() ? 1 : 0;
    return n;
  }
  // Asks the database through a separate sqlite3 process, which sees committed data only, so a
  // count shows what is really stored. The output keeps its final newline, which is why callers
  // compare with "0\n".
  std::string sql(const std::string& statement) {
    const auto run =
        qm::test::run_program({"sqlite3", (bed_.data_dir() / "vault.db").string(), statement});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    return run.out;
  }

  qm::test::TempDir sources_{"file-import-src"};
};

TEST_F(FileImportTest, SizesUpToTheLimit) {
  constexpr std::uint64_t kMiB4 = 4ull << 20, kLimit = 200ull << 20;
  const struct {
    const char* name;
    std::uint64_t size;
    // The size divided by 4 MiB, rounded up: 4 MiB gives 1, one byte more gives 2, and 200 MiB
    // gives 50. The empty file is the exception and still has one blob row.
    std::size_t chunks;
  } cases[] = {{"empty.bin", 0, 1},
               {"four.bin", kMiB4, 1},
               {"four-and-one.bin", kMiB4 + 1, 2},
               {"limit.bin", kLimit, 50}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path path = make_file(c.name, c.size);
    const json results = ok("file_import", {{"paths", {path.string()}}, {"options", kOptions}});
    ASSERT_EQ(results.size(), 1u);
    ASSERT_TRUE(results[0]["id"].is_string()) << results.dump();
    const std::string id = results[0]["id"];
    const json view = ok("file_get", {{"id", id}});
    EXPECT_EQ(view["size"], c.size);
    EXPECT_EQ(view["filename"], c.name);
    EXPECT_EQ(view["local"], true);
    EXPECT_EQ(view["uploading"], true);
    EXPECT_EQ(sql("SELECT COUNT(*) FROM blobs WHERE file_item_id = '" + id + "'"),
              std::to_string(c.chunks) + "\n");
    EXPECT_EQ(content_sha(id), file_sha(path));
    // The source may go only after the comparison, since file_sha reads it again.
    fs::remove(path);
  }
  // Counted after the four imports above, whose blobs stay in the vault. The file one byte over
  // the limit must leave this number as it is, and the call itself still succeeds: the refusal
  // stands in that file's own result.
  const std::size_t before = blob_files();
  const fs::path over = make_file("over.bin", kLimit + 1);
  const json results = ok("file_import", {{"paths", {over.string()}}, {"options", kOptions}});
  EXPECT_EQ(results[0]["error"], "超过 200 MB 上限");
  EXPECT_TRUE(results[0]["id"].is_null());
  EXPECT_EQ(blob_files(), before);
}

TEST_F(FileImportTest, FailuresAreReportedFileByFile) {
  const fs::path folder = src("folder");
  fs::create_directory(folder);
  const fs::path dangling = src("dangling");
  fs::create_symlink(src("nowhere"), dangling);
  // A blocking open of a FIFO for reading waits until a writer comes, so an import that opened it
  // before looking at its type would hang here.
  const fs::path fifo = src("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const fs::path text = make_file("notes.txt", 12, 'a');
  const fs::path link_to_text = src("link.txt");
  fs::create_symlink(text, link_to_text);
  (void)bed_.event_names();

  // The three paths that fail come first, so the results after them also show that a failure does
  // not stop the rest of the call.
  const json results = import({folder, dangling, fifo, text, link_to_text, text})["ok"];
  ASSERT_EQ(results.size(), 6u) << results.dump();
  // The link to nowhere fails with the system's own error text, as its target cannot be found; the
  // folder and the FIFO exist and are refused for what they are.
  const char* errors[] = {"不是文件", "无法读取：No such file or directory", "不是文件"};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(results[i]["error"], errors[i]) << i;
    EXPECT_TRUE(results[i]["id"].is_null());
  }
  EXPECT_EQ(results[0]["name"], "folder");
  // Comparing the full text pins the exact set of fields: a failed entry still carries both
  // metadata flags, as false, and a null id, and nothing else may be added unnoticed.
  EXPECT_EQ(results[0].dump(), json({{"path", folder.string()},
                                     {"name", "folder"},
                                     {"id", nullptr},
                                     {"error", "不是文件"},
                                     {"metadata_removed", false},
                                     {"metadata_kept", false}})
                                   .dump());
  // A link imports what it points to; the same path twice is two items.
  std::set<std::string> ids;
  // A repeated id would collapse in the set, so a size of 3 proves that the file, the link to it
  // and the repeated path became separate items.
  for (int i = 3; i < 6; ++i)
    ids.insert(results[i]["id"].get<std::string>());
  EXPECT_EQ(ids.size(), 3u);

  const std::vector<RecordedEvent> events = bed_.backend().events().take();
  std::vector<std::string> names;
  for (const auto& e : events)
    names.push_back(e.name);
  // Progress is told once for each path, failed ones included, while the three change events come
  // once after the whole call and not once per stored item.
  std::vector<std::string> expected(6, "file-import-progress");
  expected.insert(expected.end(), {"items-changed", "agent-changed", "files-changed"});
  EXPECT_EQ(names, expected);
  EXPECT_EQ(events[0].payload_json, R"({"index":0,"total":6,"name":"folder"})");
  // The index counts from 0, so the sixth path has 5; it is the repeated text file, hence the
  // name.
  EXPECT_EQ(events[5].payload_json, R"({"index":5,"total":6,"name":"notes.txt"})");

  // A text file gets no image facts; the category falls back to its kind's default.
  const json view = ok("file_get", {{"id", results[3]["id"]}});
  EXPECT_EQ(view["kind"], "text");
  EXPECT_EQ(view["category"], "document");
  EXPECT_EQ(view["has_thumb"], false);
  EXPECT_TRUE(view["width"].is_null());
  EXPECT_TRUE(view["taken_at"].is_null());
}

TEST_F(FileImportTest, CallsThatImportNothing) {
  // An empty list of paths is a valid call: it answers with an empty list and sends no event, not
  // even the change events.
  EXPECT_EQ(import({}), json({{"ok", json::array()}}));
  EXPECT_TRUE(bed_.event_names().empty());
  const json results = import({src("missing"), src("also missing")})["ok"];
  EXPECT_TRUE(results[1]["id"].is_null());
  // Both files failed, so progress is reported but no change event follows. Reading the names also
  // empties the record, which lets the check at the end of this test expect none.
  EXPECT_EQ(bed_.event_names(),
            (std::vector<std::string>{"file-import-progress", "file-import-progress"}));
  // Arguments and the vault are checked before any file is touched.
  EXPECT_EQ(import({make_file("a.txt", 1)}, {{"sensitive", true}})["err"].get<std::string>(),
            "invalid args `options` for command `file_import`: missing field `strip_metadata`");
  lock();
  // The file was made by the call above, so it is the lock and not a missing file that this answer
  // reports.
  EXPECT_EQ(import({src("a.txt")}), err(ErrorCode::kLocked, "保险库已锁定"));
  EXPECT_TRUE(bed_.event_names().empty());
}

TEST_F(FileImportTest, OptionsReachTheItem) {
  const fs::path text = make_file("plan.txt", 10);
  const struct {
    json category;
    // A text file's default category is "document". "id_document" is taken over, whereas "Photo"
    // does not fail the import but ends in that default, just as null does.
    const char* stored;
  } cases[] = {{"id_document", "id_document"}, {"Photo", "document"}, {nullptr, "document"}};
  for (const auto& c : cases) {
    json options = {{"category", c.category},
                    {"sensitive", true},
                    {"strip_metadata", false},
                    {"compress", false},
                    {"tags", {" a ", "a", "a"}}};
    const json results = import({text}, options)["ok"];
    const json view = ok("file_get", {{"id", results[0]["id"]}});
    EXPECT_EQ(view["category"], c.stored) << c.category;
    EXPECT_EQ(view["sensitive"], true);
    EXPECT_EQ(view["tags"], json({" a ", "a", "a"}));  // stored as given
  }
  const json untagged = import({text})["ok"];
  EXPECT_EQ(ok("file_get", {{"id", untagged[0]["id"]}})["tags"], json::array());
  json null_tags = kOptions;
  // Tags may be left out but not given as null, unlike the category, where null is accepted.
  null_tags["tags"] = nullptr;
  EXPECT_TRUE(import({text}, null_tags).contains("err"));
}

// The file's id is a time-ordered one, its time taken from the program's clock.
TEST_F(FileImportTest, TheIdCarriesTheProgramsTime) {
  // A version 7 UUID starts with 48 bits of Unix time in milliseconds, then the version digit.
  // These twelve hex digits thus appear unchanged as "01234567-89ab", followed by "-7".
  const ManualClock clock(0x0123456789ab);
  bed_.state().set_clock(clock);
  const json results = import({make_file("dated.txt", 3)})["ok"];
  // The fixture's clock goes back in before the local one leaves scope, so nothing later runs on
  // the test's time.
  bed_.state().set_clock(now_);
  EXPECT_TRUE(results[0]["id"].get<std::string>().starts_with("01234567-89ab-7")) << results;
}

TEST_F(FileImportTest, AStoreThatFailsLeavesNoBlobs) {
  QM_REQUIRE_PROGRAM("sqlite3");
  // The trigger refuses the row in items, not those in blobs, so storing breaks at the item
  // itself. Its message comes back after the database prefix in the file's error.
  sql("CREATE TRIGGER refuse BEFORE INSERT ON items BEGIN SELECT RAISE(ABORT, 'refused'); END;");
  // 5 MiB makes two chunks, so there is more than one blob to take back.
  const json results = import({make_file("a.bin", 5 << 20)})["ok"];
  EXPECT_EQ(results[0]["error"], "数据库错误：refused");
  EXPECT_EQ(blob_files(), 0u);
  // The trigger does not touch this table, so an empty one shows that no blob row outlived the
  // refused item.
  EXPECT_EQ(sql("SELECT COUNT(*) FROM blobs"), "0\n");
}

// A disk that fails the flush of the blob folders after the renames: the file is not stored,
// and nothing of it stays behind (no blob, no row, no item).
TEST_F(FileImportTest, AFolderFlushThatFailsStoresNothing) {
  QM_REQUIRE_PROGRAM("sqlite3");
  for (const int error : {EIO, ENOSPC}) {
    SCOPED_TRACE(std::strerror(error));
    // Set before the import and gone at the end of each pass, so the second error code starts with
    // a fault of its own.
    const qm::test::FolderFlushFault fault(bed_.data_dir() / "blobs", error);
    const json results = import({make_file("a.bin", 5 << 20)})["ok"];
    EXPECT_EQ(results[0]["error"], std::string("读写文件失败：") + std::strerror(error));
    EXPECT_TRUE(results[0]["id"].is_null());
    // Shows that the flush was reached and failed; without it the empty counts below could also
    // come from an import that stopped earlier.
    EXPECT_GT(fault.failed(), 0);
    EXPECT_EQ(blob_files(), 0u);
    EXPECT_EQ(sql("SELECT COUNT(*) FROM blobs"), "0\n");
    // These counts cover the whole table, so on the second pass they also prove that the first
    // left nothing.
    EXPECT_EQ(sql("SELECT COUNT(*) FROM items"), "0\n");
  }
}

// What an import cut short leaves (a blob no row names, a row whose item was never stored) goes
// at the next unlock, with one line in the log; the blobs of an import still sealing stay, and so
// does every stored file.
TEST_F(FileImportTest, AnUnlockRemovesWhatAnImportCutShortLeftAndSparesOneUnderWay) {
  QM_REQUIRE_PROGRAM("sqlite3");
  // Ten bytes over 4 MiB, so the clean-up has two stored blobs to spare and the hash at the end
  // needs both.
  const fs::path kept = make_file("kept.bin", (4 << 20) + 10, 'k');
  const std::string kept_id = import({kept})["ok"][0]["id"];
  // The clean-up belongs to unlocking, so the vault is locked while the leftovers are laid out.
  lock();
  const fs::path blobs = bed_.data_dir() / "blobs";
  // Writes a 1000-byte file into the subfolder named by the first two characters of its id, such
  // as blobs/3f/3f2a61c0-…; the size is what the freed bytes in the log add up from.
  const auto plant = [&](const std::string& id) {
    fs::create_directories(blobs / id.substr(0, 2));
    qm::test::write_file(blobs / id.substr(0, 2) / id, std::string(1000, 'x'));
    return blobs / id.substr(0, 2) / id;
  };
  const fs::path unnamed = plant("3f2a61c0-5d4e-4b7a-9c1d-0e8f7a6b5c4d");
  const fs::path of_no_item = plant("7b1c2d3e-4f50-4a6b-8c7d-9e0f1a2b3c4d");
  // The row names the second planted file but an item that is not in the vault, so both the row
  // and its file have to go.
  sql("INSERT INTO blobs (blob_id, file_item_id, chunk_index, size, state, last_access) VALUES "
      "('7b1c2d3e-4f50-4a6b-8c7d-9e0f1a2b3c4d', '0190a3e4-0000-7000-8000-0000000dead0', 0, 1000, "
      "'pending_upload', 1)");
  const fs::path sealing = plant("c0ffee00-1234-4abc-8def-0123456789ab");
  // The claim is all that tells this file from the unnamed one, as neither has a row. It must
  // outlive both unlocks below; were it dropped before the second, that one would find a file to
  // remove and log it.
  core::BlobClaims::Claim under_way(bed_.state().blob_claims());
  under_way.add("c0ffee00-1234-4abc-8def-0123456789ab");
  (void)bed_.log().take();

  ok("unlock_with_password", {{"password", "pw"}});
  EXPECT_FALSE(fs::exists(unnamed));
  EXPECT_FALSE(fs::exists(of_no_item));
  EXPECT_EQ(sql("SELECT COUNT(*) FROM blobs WHERE file_item_id = "
                "'0190a3e4-0000-7000-8000-0000000dead0'"),
            "0\n");
  EXPECT_TRUE(fs::exists(sealing));
  EXPECT_EQ(content_sha(kept_id), file_sha(kept));
  // One file without a row and one row without an item, 1000 bytes each, make the 2000 freed
  // bytes. The claimed file is not counted.
  EXPECT_EQ(bed_.log().take(),
            std::vector<std::string>{"info [quivermarsh_lib::commands] 解锁时清理了没有记录的 1 "
                                     "个文件块和没有条目的 1 条文件块记录，释放 2000 字节"});

  lock();
  ok("unlock_with_password", {{"password", "pw"}});
  EXPECT_TRUE(bed_.log().take().empty()) << "nothing left to remove, nothing logged";
}

// Images as cameras and phones make them, checked by exiftool after the import.
class FileImportImagesTest : public FileImportTest {
 protected:
  void SetUp() override {
    // Both macros return from SetUp, and the test body then does not run. Where peer programs are
    // required, a missing one is a failure, so the checks cannot drop out silently.
    for (const char* program : {"convert", "exiftool"})
      if (!qm::test::program_on_path(program)) {
        if (qm::test::peers_required())
          FAIL() << "missing peer program: " << program;
        GTEST_SKIP() << "missing peer program: " << program;
      }
  }
  // The output path goes last, and convert picks the format from its extension, so the name
  // decides between JPEG, PNG and HEIC.
  fs::path magick(const std::string& name, const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"convert"};
    argv.insert(argv.end(), args.begin(), args.end());
    argv.push_back(src(name).string());
    const auto run = qm::test::run_program(argv);
    EXPECT_EQ(run.exit_code, 0) << run.err;
    return src(name);
  }
  // Serves for writing tags as well as reading them. A tag that is absent prints nothing, so an
  // empty result is how the tests see that it is gone.
  std::string exif(const std::vector<std::string>& args, const fs::path& file) {
    std::vector<std::string> argv = {"exiftool"};
    argv.insert(argv.end(), args.begin(), args.end());
    argv.push_back(file.string());
    return qm::test::run_program(argv).out;
  }
  // The stored content of an item, written out for exiftool.
  fs::path stored(const std::string& id, const std::string& name) {
    auto content = file_content_load(bed_.state(), id, core::ContentPart::kFile);
    EXPECT_TRUE(content.ok());
    const fs::path out = src(name);
    qm::test::write_file(out, content.ok() ? content->as_text() : "");
    return out;
  }
};

TEST_F(FileImportImagesTest, CameraAndLocationGoOrientationStays) {
  const fs::path photo = magick("photo.jpg", {"-size", "600x400", "gradient:red-blue"});
  // The # after Orientation writes the raw number; 6 means the picture is to be shown turned by 90
  // degrees, so 600x400 pixels appear as 400x600.
  exif({"-q", "-overwrite_original", "-GPSLatitude=48.85", "-GPSLatitudeRef=N",
        "-GPSLongitude=2.35", "-GPSLongitudeRef=E", "-Make=Canon", "-Model=Canon EOS 5D",
        "-Orientation#=6", "-DateTimeOriginal=2024:05:01 10:20:30"},
       photo);
  // Makes sure the location was written in the first place; otherwise the check that it is gone
  // would pass without anything being removed.
  ASSERT_NE(exif({"-GPSLatitude"}, photo), "");
  const json results = import({photo})["ok"];
  ASSERT_TRUE(results[0]["id"].is_string()) << results.dump();
  EXPECT_EQ(results[0]["metadata_removed"], true);
  EXPECT_EQ(results[0]["metadata_kept"], false);
  const std::string id = results[0]["id"];
  const fs::path kept = stored(id, "stored.jpg");
  EXPECT_EQ(exif({"-s3", "-GPSLatitude", "-Make", "-Model"}, kept), "");
  EXPECT_EQ(exif({"-s3", "-n", "-Orientation"}, kept), "6\n");
  const json view = ok("file_get", {{"id", id}});
  EXPECT_EQ(view["metadata_removed"], true);
  EXPECT_EQ(view["has_thumb"], true);
  EXPECT_EQ(view["has_preview"], false);  // web images get none
  EXPECT_EQ(view["width"], 400);          // upright
  EXPECT_EQ(view["height"], 600);
  EXPECT_EQ(view["taken_at"], "2024:05:01 10:20:30");
  auto thumb = file_content_load(bed_.state(), id, core::ContentPart::kThumb);
  ASSERT_TRUE(thumb.ok());
  qm::test::write_file(src("thumb.jpg"), thumb->as_text());
  // The thumbnail is upright too: 600 is brought down to 256, and 400 × 256 / 600 = 170.7 gives
  // 171.
  EXPECT_EQ(exif({"-s3", "-ImageSize"}, src("thumb.jpg")), "171x256\n");
}

TEST_F(FileImportImagesTest, ALargePngIsRecompressedAsAsked) {
  const fs::path scan = magick("scan.png", {"-size", "5000x3000", "xc:gray50"});
  const json results = import({scan})["ok"];
  ASSERT_TRUE(results[0]["id"].is_string()) << results.dump();
  // The result keeps the name of the source, while the stored item takes the .jpg ending that
  // matches its new format.
  EXPECT_EQ(results[0]["name"], "scan.png");
  const json view = ok("file_get", {{"id", results[0]["id"]}});
  EXPECT_EQ(view["filename"], "scan.jpg");
  EXPECT_EQ(view["mime"], "image/jpeg");
  EXPECT_EQ(view["width"], 4096);
  // The longer side comes down from 5000 to 4096, and 3000 × 4096 / 5000 = 2457.6 is rounded to
  // 2458.
  EXPECT_EQ(view["height"], 2458);
  // Read from the stored bytes, so the size in the item's view is checked against the real
  // picture.
  EXPECT_EQ(exif({"-s3", "-ImageSize"}, stored(results[0]["id"], "scan-stored.jpg")),
            "4096x2458\n");
}

TEST_F(FileImportImagesTest, HeicAndPdfGetTheirThumbnails) {
  const fs::path heic = magick("photo.heic", {"-size", "640x480", "gradient:green-white"});
  const fs::path pdf = src("letter.pdf");
  // One blank page of 612 by 792 points, enough for a renderer to draw a thumbnail from.
  qm::test::write_file(pdf,
                       "%PDF-1.4\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n"
                       "2 0 obj<</Type/Pages/Kids[3 0 R]/Count 1>>endobj\n"
                       "3 0 obj<</Type/Page/Parent 2 0 R/MediaBox[0 0 612 792]>>endobj\n"
                       "trailer<</Root 1 0 R>>\n%%EOF\n");
  const json results = import({heic, pdf})["ok"];
  const json heic_view = ok("file_get", {{"id", results[0]["id"]}});
  EXPECT_EQ(heic_view["kind"], "heic");
  EXPECT_EQ(heic_view["has_thumb"], true);
  // Unlike the JPEG above, a HEIC gets a preview besides its thumbnail.
  EXPECT_EQ(heic_view["has_preview"], true);
  EXPECT_EQ(heic_view["width"], 640);
  const json pdf_view = ok("file_get", {{"id", results[1]["id"]}});
  EXPECT_EQ(pdf_view["kind"], "pdf");
  EXPECT_EQ(pdf_view["category"], "document");
  ASSERT_EQ(pdf_view["has_thumb"], true);
  auto thumb = file_content_load(bed_.state(), results[1]["id"].get<std::string>(),
                                 core::ContentPart::kThumb);
  ASSERT_TRUE(thumb.ok());
  qm::test::write_file(src("pdf-thumb.jpg"), thumb->as_text());
  // The page's height of 792 becomes 256, and 612 × 256 / 792 = 197.8 gives 198.
  EXPECT_EQ(exif({"-s3", "-ImageSize"}, src("pdf-thumb.jpg")), "198x256\n");
}

}  // namespace
}  // namespace qm::app::testbed
