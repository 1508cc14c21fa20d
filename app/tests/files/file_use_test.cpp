// The commands that use stored files: content and thumbnails, export, the preview window, the
// identity check for sensitive files, the offline mark, the transfer status and shredding.
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <iostream>

#include "qm/app/command/invoke.h"
#include "qm/app/files/file_hub.h"
#include "qm/app/files/shred_commands.h"
#include "qm/app/files/transfer_pass.h"
#include "qm/app/files/verify_commands.h"
#include "qm/core/files/file_export.h"
#include "qm/framework/memory_dialogs.h"
#include "qm/platform/key_credentials.h"
#include "qm/platform/memory_key_credentials.h"
#include "qm/testing/files.h"
#include "qm/testing/folder_flush_fault.h"
#include "qm/testing/program_run.h"
#include "qm/testing/special_files.h"
#include "unlocked_vault_fixture.h"

namespace qm::app::testbed {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

// Runs the file commands against an unlocked test vault and checks what they leave on disk, in the
// hub, in the dialog record and in the event list. A test writes a source under `root_`, imports
// it for an id, then passes that id to the command under test. Dialog answers are queued before
// the command that asks. Reading event names or draining the wake channel empties it, so tests do
// that once before the step they measure. The shred, export-name and biometric-text tests call
// their functions directly, with no vault.
constexpr const char* kFileUsePassword = "pw";  // the prepared vault's
// Metadata stripping and compression are off so that the stored content equals the source byte for
// byte, which the content and export comparisons rely on.
const json kPlainImport = {{"sensitive", false}, {"strip_metadata", false}, {"compress", false}};

// gtest builds a new fixture object for each TEST_F, so the vault, hub, clock, dialog answers and
// temporary folder start fresh and no test depends on another's order.
class FileUseTest : public UnlockedVaultTest {
 protected:
  // One hub is registered under two types, so a command that looks up either reaches the object
  // the tests inspect. The members are already constructed when this body runs.
  FileUseTest() {
    bed_.backend().states().manage<framework::Dialogs>(dialogs_);
    bed_.backend().states().manage<FileHub>(hub_);
    bed_.backend().states().manage<FileSignals>(hub_);
  }

  fs::path put(const std::string& name, std::string_view content) {
    const fs::path path = root_ / name;
    qm::test::write_file(path, content);
    return path;
  }
  // Imports a single path, so the first result is the only one read. The sensitive flag is set on
  // a copy of the shared options, leaving `kPlainImport` unchanged for later calls.
  std::string import(const fs::path& path, bool sensitive = false) {
    json options = kPlainImport;
    options["sensitive"] = sensitive;
    const json results = ok("file_import", {{"paths", {path.string()}}, {"options", options}});
    EXPECT_TRUE(results[0]["id"].is_string()) << results.dump();
    return results[0].value("id", "");
  }
  // The output path goes last, and ImageMagick picks the format from its extension: "scan.tif"
  // becomes a TIFF from the same kind of gradient as "web.png". Callers check first that `convert`
  // is installed.
  fs::path magick(const std::string& name, const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"convert"};
    argv.insert(argv.end(), args.begin(), args.end());
    argv.push_back((root_ / name).string());
    const auto run = qm::test::run_program(argv);
    EXPECT_EQ(run.exit_code, 0) << run.err;
    return root_ / name;
  }
  // The raw bytes a command answers, or the error line.
  std::variant<std::string, json> bytes(std::string_view name, const std::string& id) {
    const BridgeAnswer answer =
        invoke(bed_.backend().dispatcher(), name, json({{"id", id}}).dump());
    // Copied by range because the content may hold NUL bytes, which would cut a C string short.
    if (const auto* raw = std::get_if<BytesAnswer>(&answer))
      return std::string(raw->bytes.begin(), raw->bytes.end());
    // Any answer that is not bytes is parsed as its JSON line, so a refusal can be compared
    // directly with what `err()` builds.
    return *core::json_parse(answer_line(answer));
  }
  // For reads expected to succeed. An error answer fails the test but returns an empty string, so
  // the caller can go on. The streamed `std::get<json>` is evaluated only when the expectation
  // fails, which is when the variant does hold JSON.
  std::string content(std::string_view name, const std::string& id) {
    auto answer = bytes(name, id);
    EXPECT_TRUE(std::holds_alternative<std::string>(answer)) << std::get<json>(answer).dump();
    return std::holds_alternative<std::string>(answer) ? std::get<std::string>(answer) : "";
  }
  // Sorted because directory iteration has no defined order. Names starting with a dot are listed
  // too, so a leftover temporary file would show up in a comparison.
  std::vector<std::string> entries(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
      names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  // Moves only when a test advances it, which lets the verification window be checked to the
  // millisecond. Declared before `hub_`, whose initializer takes it.
  ManualClock clock_{1'000'000};
  FileHub hub_{{}, clock_};
  framework::MemoryDialogs dialogs_;
  qm::test::TempDir root_{"file-use"};
};

TEST_F(FileUseTest, ContentAnswersTheFileOrThePreviewTheWebViewCanShow) {
  QM_REQUIRE_PROGRAM("convert");
  const fs::path text = put("notes.txt", "some text\n");
  const fs::path png = magick("web.png", {"-size", "40x30", "gradient:red-blue"});
  const fs::path tiff = magick("scan.tif", {"-size", "40x30", "gradient:green-white"});
  const fs::path heic = magick("photo.heic", {"-size", "64x48", "gradient:blue-white"});
  const fs::path pdf = put("letter.pdf",
                           "%PDF-1.4\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n"
                           "2 0 obj<</Type/Pages/Kids[3 0 R]/Count 1>>endobj\n"
                           "3 0 obj<</Type/Page/Parent 2 0 R/MediaBox[0 0 612 792]>>endobj\n"
                           "trailer<</Root 1 0 R>>\n%%EOF\n");
  // The length is given because the content starts with a NUL: 3 escapes, 6 letters and a final
  // 0xFF make 10 bytes. The literal is split since "b" is a hex digit and would otherwise be read
  // as part of the \x02 escape.
  const fs::path other = put("data.bin", std::string("\x00\x01\x02"
                                                     "binary\xff",
                                                     10));
  // TIFF and HEIC are answered as a JPEG preview; the other sources, the unknown binary included,
  // come back as their own bytes.
  const struct {
    fs::path source;
    bool preview_jpeg;
  } cases[] = {{text, false}, {png, false}, {tiff, true},
               {heic, true},  {pdf, false}, {other, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source.filename().string());
    const std::string id = import(c.source);
    const std::string shown = content("file_content", id);
    // FF D8 FF is how a JPEG begins. The rest depends on the encoder, so only the start is
    // compared.
    if (c.preview_jpeg)
      EXPECT_EQ(shown.substr(0, 3), "\xff\xd8\xff");
    else
      EXPECT_EQ(shown, qm::test::read_file(c.source));
    // One id even in later rounds: reading another file's content replaces the one shown before
    // instead of adding to it.
    EXPECT_EQ(hub_.preview_ids(), std::vector<std::string>{id});  // the file shown

    // The export writes the file's own bytes, a TIFF's too.
    const fs::path target = root_ / ("out-" + c.source.filename().string());
    dialogs_.answer_next({{target}});
    EXPECT_EQ(ok("file_export", {{"id", id}}), target.string());
    EXPECT_EQ(qm::test::read_file(target), qm::test::read_file(c.source));
  }
  // The expected name below is that of the last row in the table, so a row added after data.bin
  // changes it.
  const auto asked = dialogs_.asked();
  EXPECT_EQ(asked.back().title, "导出文件");
  EXPECT_EQ(asked.back().suggested_name, "data.bin");
  EXPECT_EQ(asked.back().parents[0].label, "preview");
}

TEST_F(FileUseTest, ExportFailuresLeaveNothingBehind) {
  const std::string id = import(put("a.txt", "alpha"));
  // Cancelled: null and nothing written.
  EXPECT_EQ(ok("file_export", {{"id", id}}), json());
  // Into a folder that does not exist: io, and no file appears.
  dialogs_.answer_next({{root_ / "missing" / "a.txt"}});
  // `call` keeps the whole reply with its "err" member, where `ok` hands back the result alone.
  const json missing = call("file_export", {{"id", id}});
  EXPECT_EQ(missing["err"]["code"], "io") << missing.dump();
  EXPECT_FALSE(fs::exists(root_ / "missing"));

  // A target that exists is replaced only by checked content: a damaged blob leaves it.
  const fs::path target = put("kept.txt", "old content");
  // Flips one bit in the middle of each stored blob. The length stays the same, so the damage has
  // to be found by checking the content, not the size.
  bed_.state().with_vault_slot([](std::optional<core::Vault>& vault) {
    for (const auto& e : fs::recursive_directory_iterator(vault->blob_dir()))
      if (e.is_regular_file()) {
        std::string sealed = qm::test::read_file(e.path());
        sealed[sealed.size() / 2] ^= 1;
        qm::test::write_file(e.path(), sealed);
      }
  });
  dialogs_.answer_next({{target}});
  EXPECT_EQ(call("file_export", {{"id", id}}),
            err(ErrorCode::kIntegrity, "文件内容校验失败，可能已损坏"));
  EXPECT_EQ(qm::test::read_file(target), "old content");
  // Just the import source and the untouched target: neither the missing folder nor a temporary
  // file was left by the failed exports.
  EXPECT_EQ(entries(root_.path()), (std::vector<std::string>{"a.txt", "kept.txt"}));

  // A folder that cannot be flushed: the export is told as failed; the file stays in place.
  const std::string fresh = import(put("b.txt", "beta"));
  // This part uses a newly imported file, because the blob behind the first id is damaged and
  // would fail with the integrity error before any flush.
  const fs::path flushed = root_ / "unflushed";
  fs::create_directories(flushed);
  {
    // The fault lasts as long as this block, so the read after it meets an ordinary folder.
    const qm::test::FolderFlushFault fault(flushed, EIO);
    dialogs_.answer_next({{flushed / "a.txt"}});
    EXPECT_EQ(call("file_export", {{"id", fresh}}),
              err(ErrorCode::kIo, "读写文件失败：Input/output error"));
    // Shows that the injected fault was really hit, and that the error above did not come from
    // some other step.
    EXPECT_GT(fault.failed(), 0);
  }
  // The flush comes after the file has taken its name, so the full content is already there when
  // the error is reported.
  EXPECT_EQ(qm::test::read_file(flushed / "a.txt"), "beta");

  // A name from a body cannot point the dialog into a folder.
  ok("file_update", {{"id", id}, {"patch", {{"filename", "line\x01name.txt"}}}});
  // No answer is queued, so the dialog counts as cancelled, yet the question is still recorded.
  // The blob of this id is damaged and the answer is null all the same: the dialog comes before
  // the content is read.
  EXPECT_EQ(ok("file_export", {{"id", id}}), json());
  // The control character 0x01 is replaced by an underscore in the suggestion.
  EXPECT_EQ(dialogs_.asked().back().suggested_name, "line_name.txt");
}

// The export takes the chosen path's place by a rename: a device, a FIFO another program reads
// or a listening socket there would be replaced by the file's content. Refused, naming the path,
// before anything is written.
TEST_F(FileUseTest, ExportRefusesTargetsThatAreNotRegularFiles) {
  const std::string id = import(put("a.txt", "alpha"));
  // A folder of its own, so that its listing holds the special files and nothing else; a temporary
  // sibling would then be noticed at once.
  const fs::path odd = root_ / "odd";
  fs::create_directories(odd);
  const qm::test::SpecialFiles targets(odd);
  ASSERT_TRUE(targets.ok());
  // A missing device is reported and not failed, since creating one needs privileges the test run
  // may lack. The other kinds are still tested.
  if (!targets.has_device())
    std::cout << "no character device in the table: made only by root where mknod may\n";
  const std::vector<std::string> before = entries(odd);
  for (const qm::test::SpecialFile& target : targets.files()) {
    SCOPED_TRACE(target.name);
    dialogs_.answer_next({{target.path}});
    EXPECT_EQ(call("file_export", {{"id", id}}),
              err(ErrorCode::kIo, "读写文件失败：" + target.path.string() + " 不是普通文件"));
    // The type is compared, not mere existence: a rename over the path would leave something
    // there, but a regular file.
    EXPECT_EQ(qm::test::file_type_at(target.path), target.type);
    EXPECT_EQ(entries(odd), before);
  }
}

// The temporary name is a dot, the target's name, ".qm-export-" and the token. A 239-byte name
// gives 1 + 239 + 11 + 4 = 255 bytes and is kept; a 250-byte one would give 266, so the target's
// name is dropped and the short form used.
TEST(FileExportNameTest, TemporarySiblingFitsTheNameLimit) {
  const std::string long_name(250, 'n');
  const struct {
    std::string target;
    std::string temporary;
  } cases[] = {
      {"a.txt", ".a.txt.qm-export-ab12"},
      {"", ".qm-export-ab12"},
      {long_name, ".qm-export-ab12"},
      {std::string(239, 'n'), "." + std::string(239, 'n') + ".qm-export-ab12"},
  };
  for (const auto& c : cases) {
    const std::string made = core::export_temporary_name(c.target, "ab12");
    EXPECT_EQ(made, c.temporary);
    EXPECT_LE(made.size(), core::kMaxFileNameBytes);
  }
}

TEST_F(FileUseTest, SensitiveFilesOpenOnlyWithinTheIdentityCheck) {
  QM_REQUIRE_PROGRAM("convert");
  const std::string id =
      import(magick("passport.jpg", {"-size", "300x200", "gradient:red-blue"}), true);
  const json refused = err(ErrorCode::kVerifyRequired, "这是高敏感文件，打开前需要验证身份");
  // Read through `bytes` and not `content`, because here an error answer is the expected outcome.
  EXPECT_EQ(std::get<json>(bytes("file_content", id)), refused);
  EXPECT_TRUE(hub_.preview_ids().empty());  // refused before the file became the one shown
  EXPECT_EQ(call("file_export", {{"id", id}}), refused);
  // The identity check comes before the save dialog, so the user is not asked for a place and then
  // refused.
  EXPECT_TRUE(dialogs_.asked().empty());
  // The thumbnail is answered even without the check, but blurred; it is kept to compare with the
  // clear one after verification.
  const std::string blurred = content("file_thumb", id);
  EXPECT_EQ(blurred.substr(0, 2), "\xff\xd8");

  // A wrong password leaves the window closed; the right one opens it for five minutes.
  EXPECT_EQ(call("file_verify_password", {{"password", "wrong"}}),
            err(ErrorCode::kWrongCredentials, "主密码不正确"));
  EXPECT_EQ(ok("file_verified"), false);
  // Empties the event list, so the next read shows what the successful check announces and nothing
  // from the import.
  bed_.event_names();
  ok("file_verify_password", {{"password", kFileUsePassword}});
  EXPECT_EQ(bed_.event_names(), std::vector<std::string>{"file-verified"});
  EXPECT_EQ(ok("file_verified"), true);
  const std::string clear = content("file_thumb", id);
  EXPECT_NE(clear, blurred);
  EXPECT_FALSE(content("file_content", id).empty());

  // With W for the window length and the first check at 0, this is W - 1, still inside. The second
  // check happens here, so W is inside as well, although the first window would have ended. The
  // last advance reaches 2W - 1, the second deadline, and is outside.
  clock_.advance(std::chrono::milliseconds(kFileVerificationMs - 1));
  EXPECT_EQ(ok("file_verified"), true);
  // A second check renews the window from its own time.
  ok("file_verify_password", {{"password", kFileUsePassword}});
  clock_.advance(std::chrono::milliseconds(1));
  EXPECT_EQ(ok("file_verified"), true);
  clock_.advance(std::chrono::milliseconds(kFileVerificationMs - 1));
  EXPECT_EQ(ok("file_verified"), false);  // the deadline's own millisecond is outside

  // Locking closes it; the right password on a locked vault opens it without unlocking.
  ok("file_verify_password", {{"password", kFileUsePassword}});
  ok("lock");
  EXPECT_EQ(ok("file_verified"), false);
  ok("file_verify_password", {{"password", kFileUsePassword}});
  // The check and the vault's lock are separate states: a right password opens the window while
  // the vault stays locked.
  EXPECT_EQ(ok("file_verified"), true);
  EXPECT_FALSE(bed_.unlocked());
}

// On Linux's layer, which has no biometric check, the answer names the master password only.
TEST_F(FileUseTest, BiometricCheckIsUnavailableUntilEnabled) {
  EXPECT_EQ(call("file_verify"),
            err(ErrorCode::kBiometricUnavailable, "本机不支持生物识别，打开前要验证主密码"));
  EXPECT_EQ(ok("file_verified"), false);
}

// Where a biometric check exists but is not enabled, the answer says that it is not enabled.
TEST(FileVerifyNotEnabledTest, NamesTheCheckOnlyWhereThePlatformHasOne) {
  // The cases hold references to these two objects, so they are declared first and outlive the
  // table.
  platform::UnsupportedKeyCredentials none;
  platform::MemoryKeyCredentials working;
  const struct {
    const char* name;
    platform::KeyCredentials& credentials;
    const char* text;
  } kCases[] = {
      {"unsupported", none, "本机不支持生物识别，打开前要验证主密码"},
      {"supported", working, "没有开启 Windows Hello 解锁，请输入主密码"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    platform::BiometricKeys biometric(c.credentials);
    // Both cases share one error code, so the caller can tell them apart by the message alone.
    const CmdError answer = file_verify_not_enabled(biometric);
    EXPECT_EQ(answer.code, ErrorCode::kBiometricUnavailable);
    EXPECT_EQ(answer.message, c.text);
  }
}

TEST_F(FileUseTest, ThumbnailsNeverFail) {
  const std::string text = import(put("plain.txt", "no picture"));
  // A file without a picture answers zero bytes, not an error; `content` would fail the test on an
  // error answer.
  EXPECT_EQ(content("file_thumb", text), "");  // none recorded
  // The id exists in the vault but belongs to a note, and the file commands treat it like an id
  // that is not there.
  const std::string note = create("note", {{"title", "n"}});
  for (const char* command : {"file_thumb", "file_content", "file_open_preview"})
    EXPECT_EQ(call(command, {{"id", note}}), err(ErrorCode::kNotFound, "条目不存在")) << command;
  // The refused preview command must stop before it reaches the shell, or a window would open with
  // nothing to show.
  EXPECT_TRUE(bed_.backend().shell().previews_opened().empty());

  // Content whose blob left this machine: not_local, and the thumbnail read wakes the thread.
  bed_.state().with_vault_slot(
      [](std::optional<core::Vault>& vault) { fs::remove_all(vault->blob_dir()); });
  // Only the blobs were removed. The item is still recorded, hence "not local" and not "not
  // found".
  EXPECT_EQ(std::get<json>(bytes("file_content", text)),
            err(ErrorCode::kNotLocal, "文件内容不在本机，连接同步服务后才能下载"));
}

TEST_F(FileUseTest, PreviewWindowOpensOnTheFile) {
  const std::string id = import(put("p.txt", "preview me"));
  EXPECT_EQ(ok("file_open_preview", {{"id", id}}), json());
  EXPECT_EQ(bed_.backend().shell().previews_opened(), std::vector<std::string>{id});
  EXPECT_EQ(hub_.preview_ids(), std::vector<std::string>{id});
  // Locking clears the shown file from the hub, so no id stays marked as previewed while the vault
  // is locked.
  ok("lock");
  EXPECT_TRUE(hub_.preview_ids().empty());
}

TEST_F(FileUseTest, OfflineMarkAndTransferStatus) {
  const std::string id = import(put("o.txt", "offline"));
  const auto& channel = hub_.waker().channel();
  channel->drain();  // the import's wakes
  bed_.event_names();
  ok("file_set_offline", {{"id", id}, {"offline", true}});
  EXPECT_EQ(bed_.event_names(), std::vector<std::string>{"files-changed"});
  // `drain` returns the number of wakes since the last drain: changing the mark wakes the transfer
  // thread exactly once.
  EXPECT_EQ(channel->drain(), 1u);
  EXPECT_EQ(ok("file_get", {{"id", id}})["offline"], true);
  ok("lock");
  // Setting the mark needs the Vault Key; clearing it does not.
  EXPECT_EQ(call("file_set_offline", {{"id", id}, {"offline", true}}),
            err(ErrorCode::kLocked, "保险库已锁定"));
  // The refused change wakes nothing, so the next count belongs to the successful clear alone.
  EXPECT_EQ(channel->drain(), 0u);
  EXPECT_EQ(ok("file_set_offline", {{"id", id}, {"offline", false}}), json());
  EXPECT_EQ(channel->drain(), 1u);

  // Compared as a whole, so a field added or renamed shows up here. The counts are zero despite
  // the imported file because no transfer pass has run yet.
  EXPECT_EQ(ok("file_transfer"), json({{"paused", false},
                                       {"active", nullptr},
                                       {"pending_files", 0},
                                       {"pending_bytes", 0},
                                       {"error", nullptr}}));
  ok("file_transfer_pause", {{"paused", true}});
  EXPECT_EQ(ok("file_transfer")["paused"], true);
  // Pausing wakes nothing; resuming below does, so that waiting work is picked up again.
  EXPECT_EQ(channel->drain(), 0u);
  ok("file_transfer_pause", {{"paused", false}});
  EXPECT_EQ(channel->drain(), 1u);
}

TEST_F(FileUseTest, TransferPassCountsWhatWaitsForUpload) {
  const std::string a = import(put("a.txt", "a"));
  const std::string b = import(put("b.txt", "bb"));
  platform::FixedNetworkCost network;
  // The pass is run by hand on the test's thread, one round per `run()`, so its counts and events
  // can be checked without waiting.
  FilesTransferPass pass({.state = bed_.state(),
                          .hub = hub_,
                          .events = bed_.backend().events(),
                          .log = bed_.log(),
                          .keystore = bed_.keystore(),
                          .network = network,
                          .states = bed_.backend().states()});
  bed_.event_names();
  pass.run();
  const TransferStatus status = hub_.status();
  EXPECT_EQ(status.pending_files, 2u);
  // The two texts hold 1 and 2 bytes, yet together count for more than 131072: the figure is not
  // the plaintext size.
  EXPECT_GT(status.pending_bytes, 2u * 65536);
  EXPECT_FALSE(status.active);
  // Not connected: the counts, then the cleared error.
  EXPECT_EQ(bed_.event_names(), (std::vector<std::string>{"files-transfer", "files-transfer"}));
  lock();
  pass.run();
  EXPECT_TRUE(bed_.event_names().empty());  // a locked vault: nothing changes, nothing is sent
}

TEST(FileShredTest, OverwritesThenRemovesOnlyRegularFiles) {
  qm::test::TempDir dir("shred");
  const fs::path big = dir / "big.bin", empty = dir / "empty.bin", folder = dir / "folder",
                 target = dir / "target.txt", link = dir / "link.txt", pipe = dir / "pipe";
  qm::test::write_file(big, std::string(100000, 'x'));
  qm::test::write_file(empty, "");
  fs::create_directory(folder);
  qm::test::write_file(target, "keep me");
  fs::create_symlink(target, link);
  // Nothing reads this FIFO, so a plain blocking open for writing would hang the test; it has to
  // be recognised by its type first.
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);

  // One result per path, in the order given. A failure does not end the run: empty.bin comes after
  // the missing file and is still removed.
  const std::vector<ShredResult> results =
      file_shred({big.string(), (dir / "missing").string(), empty.string(), folder.string(),
                  link.string(), pipe.string()})
          .value();
  const std::vector<std::pair<std::string, std::optional<std::string>>> expected = {
      {big.string(), std::nullopt},
      {(dir / "missing").string(), "粉碎失败：No such file or directory"},
      {empty.string(), std::nullopt},
      {folder.string(), "不是普通文件"},
      {link.string(), "不是普通文件"},
      {pipe.string(), "不是普通文件"},
  };
  // Stops the test on a mismatch, because the loop indexes both lists with the same counter.
  ASSERT_EQ(results.size(), expected.size());
  for (std::size_t i = 0; i < results.size(); ++i) {
    EXPECT_EQ(results[i].path, expected[i].first);
    EXPECT_EQ(results[i].error, expected[i].second) << results[i].path;
  }
  EXPECT_FALSE(fs::exists(big));
  EXPECT_FALSE(fs::exists(empty));
  EXPECT_TRUE(fs::is_directory(folder));
  // Both the link and the file behind it must survive; following the link would have destroyed
  // content the caller did not name.
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(qm::test::read_file(target), "keep me");
}

// A relative path would be taken against the program's working folder: the whole call is
// refused before any file is touched, the absolute paths beside it included.
TEST(FileShredTest, ARelativePathRefusesTheCall) {
  qm::test::TempDir dir("shred-relative");
  const fs::path absolute = dir / "absolute.txt", reached = dir / "reached.txt";
  qm::test::write_file(absolute, "keep");
  qm::test::write_file(reached, "keep");
  // Built to lead from the working folder to an existing file, so a call that accepted it would
  // really reach and destroy that file.
  const std::string relative = fs::relative(reached, fs::current_path()).string();
  ASSERT_FALSE(fs::path(relative).is_absolute());
  // The absolute path is listed first on purpose: its file survives only if every path is checked
  // before the first one is shredded.
  const auto refused = file_shred({absolute.string(), relative});
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().code, ErrorCode::kBadRequest);
  EXPECT_EQ(refused.error().message, "路径必须是绝对路径：" + relative);
  EXPECT_EQ(qm::test::read_file(absolute), "keep");
  EXPECT_EQ(qm::test::read_file(reached), "keep");
}

TEST(FileShredTest, OverwritesEveryByteBeforeTheUnlink) {
  // A second name for the file shows what the shred wrote before it removed the first.
  qm::test::TempDir dir("shred-bytes");
  const fs::path file = dir / "secret.bin", witness = dir / "witness.bin";
  const std::string original(100000, 'x');
  qm::test::write_file(file, original);
  // A hard link shares the file's data. The unlink removes one name, and the overwritten bytes
  // stay readable through the other.
  fs::create_hard_link(file, witness);
  ASSERT_TRUE(shred_file(file).ok());
  EXPECT_FALSE(fs::exists(file));
  const std::string after = qm::test::read_file(witness);
  // The overwrite covers the same length: the file is neither cut short nor grown. The assertion
  // also keeps the loop below within matching sizes.
  ASSERT_EQ(after.size(), original.size());
  std::size_t unchanged = 0;
  for (std::size_t i = 0; i < after.size(); ++i)
    unchanged += after[i] == 'x' ? 1 : 0;
  // Of 100000 random bytes about 391 would be 'x' by chance, so 1000 leaves ample room, while a
  // skipped stretch of a few thousand bytes still fails.
  EXPECT_LT(unchanged, 1000u);  // random bytes meet 'x' about once in 256

  // Read-only: the system's refusal, the file unchanged.
  if (::geteuid() != 0) {
    // The earlier shred removed this name, so this creates a new file. The block is skipped for
    // root, whom the permission bits do not stop.
    qm::test::write_file(file, "read only");
    fs::permissions(file, fs::perms::owner_read);
    const auto refused = shred_file(file);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), ShredError::system(EACCES));
    EXPECT_EQ(refused.error().text(), "粉碎失败：Permission denied");
    EXPECT_EQ(qm::test::read_file(file), "read only");
  }
}

}  // namespace
}  // namespace qm::app::testbed
