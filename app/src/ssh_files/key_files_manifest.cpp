/*
 * Keeps the manifest of key files and their backups as a JSON file in the data directory. Loading
 * reads the whole file under a size cap, parses it strictly and fills the structs through the
 * record specs; saving builds the text member by member and replaces the file atomically. The keys
 * are spelled twice, in the member tables and in the writer, and both have to agree or a saved
 * manifest will not load. An empty manifest is stored as no file at all, which is why loading
 * treats a missing file as an empty manifest.
 */
#include "qm/app/ssh_files/key_files_manifest.h"

#include <cerrno>
#include <cstring>

#include "qm/core/crypto/envelope.h"
#include "qm/core/json/json_parse.h"
#include "qm/core/json/json_record_read.h"
#include "qm/core/json/json_writer.h"
#include "qm/core/util/file_read.h"
#include "qm/platform/atomic_file.h"

namespace qm::app {

// The record readers find these by argument-dependent lookup.
const core::JsonRecordSpec<WrittenKeyFile>& json_record_spec(std::type_identity<WrittenKeyFile>);
const core::JsonRecordSpec<KeyFileBackup>& json_record_spec(std::type_identity<KeyFileBackup>);

namespace {

namespace fs = std::filesystem;
using core::JsonMember;
using core::JsonPresence;
using core::JsonReadResult;

// The manifest lists our key files and their backups: a few kilobytes. A larger file is not
// ours, and is not read into memory whole.
constexpr std::size_t kMaxManifestFile = 4 * 1024 * 1024;

// A path member: a JSON string taken as the path's bytes.
template <auto Field, class Record>
constexpr JsonMember<Record> path_member(std::string_view name) {
  // Field is a template argument, so the lambda needs no capture and the whole member can sit in a
  // constexpr table.
  return {name, JsonPresence::kRequired,
          [](const nlohmann::json& v, Record& r) -> JsonReadResult<std::monostate> {
            QM_TRY_ASSIGN(std::string text, core::json_read_string(v));
            r.*Field = fs::path(std::move(text));
            return std::monostate{};
          }};
}

// These names have to match the keys key_files_manifest_json writes for each entry of "files". All
// six are required, so a new member needs a line here, one in the writer and a higher count in the
// spec.
constexpr JsonMember<WrittenKeyFile> kWrittenMembers[] = {
    path_member<&WrittenKeyFile::path, WrittenKeyFile>("path"),
    core::json_member<&WrittenKeyFile::key_id>("key_id", JsonPresence::kRequired),
    core::json_member<&WrittenKeyFile::name>("name", JsonPresence::kRequired),
    core::json_member<&WrittenKeyFile::fingerprint>("fingerprint", JsonPresence::kRequired),
    core::json_member<&WrittenKeyFile::sha256>("sha256", JsonPresence::kRequired),
    core::json_member<&WrittenKeyFile::pub_sha256>("pub_sha256", JsonPresence::kRequired),
};
constexpr JsonMember<KeyFileBackup> kBackupMembers[] = {
    path_member<&KeyFileBackup::path, KeyFileBackup>("path"),
    path_member<&KeyFileBackup::backup, KeyFileBackup>("backup"),
};
constexpr JsonMember<KeyFilesManifest> kManifestMembers[] = {
    core::json_member<&KeyFilesManifest::files>("files", JsonPresence::kRequired),
    core::json_member<&KeyFilesManifest::backups>("backups", JsonPresence::kRequired),
};

// The 2 equals the number of entries in kManifestMembers, just as 6 and 2 do for the two specs
// below; change table and count together.
constexpr core::JsonRecordSpec<KeyFilesManifest> kManifestSpec{"struct Manifest", kManifestMembers,
                                                               2};

}  // namespace

const core::JsonRecordSpec<WrittenKeyFile>& json_record_spec(std::type_identity<WrittenKeyFile>) {
  // A function-local static, so the returned reference stays valid after the call.
  static constexpr core::JsonRecordSpec<WrittenKeyFile> kSpec{"struct Written", kWrittenMembers, 6};
  return kSpec;
}
const core::JsonRecordSpec<KeyFileBackup>& json_record_spec(std::type_identity<KeyFileBackup>) {
  static constexpr core::JsonRecordSpec<KeyFileBackup> kSpec{"struct Backup", kBackupMembers, 2};
  return kSpec;
}

Result<std::string, core::JsonWriteError> key_files_manifest_json(
    const KeyFilesManifest& manifest) {
  core::JsonWriter w(core::JsonLayout::kPretty);
  // Writes the key and hands back the result of w.path, because a path can be refused where the
  // plain strings here have no result to check. Callers wrap it in QM_TRY.
  const auto path = [&w](std::string_view name, const fs::path& p) {
    w.key(name);
    return w.path(p);
  };
  w.begin_object();
  w.key("files");
  w.begin_array();
  for (const WrittenKeyFile& f : manifest.files) {
    w.begin_object();
    // A refused path ends the function at once and the half-built text is dropped with the writer,
    // so no partial JSON reaches the caller.
    QM_TRY(path("path", f.path));
    w.key("key_id");
    w.string(f.key_id);
    w.key("name");
    w.string(f.name);
    w.key("fingerprint");
    w.string(f.fingerprint);
    w.key("sha256");
    w.string(f.sha256);
    w.key("pub_sha256");
    w.string(f.pub_sha256);
    w.end_object();
  }
  w.end_array();
  w.key("backups");
  w.begin_array();
  for (const KeyFileBackup& b : manifest.backups) {
    w.begin_object();
    QM_TRY(path("path", b.path));
    QM_TRY(path("backup", b.backup));
    w.end_object();
  }
  w.end_array();
  w.end_object();
  return w.take();
}

// Text that is not JSON and JSON of the wrong shape both come back as unreadable, carrying the
// message of whichever reader refused it.
Result<KeyFilesManifest, SshFileError> key_files_manifest_read(std::string_view text) {
  auto value = core::json_parse_strict(text);
  if (!value.ok())
    return fail(SshFileError::unreadable(value.error().message()));
  auto manifest = core::json_read_record(*value, kManifestSpec, KeyFilesManifest{});
  if (!manifest.ok())
    return fail(SshFileError::unreadable(manifest.error().message()));
  return std::move(manifest).value();
}

fs::path key_files_manifest_path(const fs::path& data_dir) {
  return data_dir / kKeyFilesManifest;
}

LoadedManifest key_files_manifest_load(const fs::path& data_dir) {
  const fs::path path = key_files_manifest_path(data_dir);
  // A symbolic link in the manifest's place is refused rather than followed, and the cap is 4 *
  // 1024 * 1024 = 4194304 bytes.
  auto text = read_whole_file(path, kMaxManifestFile, FileLinks::kRefuse);
  if (!text.ok()) {
    // Only a missing file counts as an empty manifest. Any other failure is reported as
    // ManifestUnreadable, so a caller cannot mistake a manifest it failed to read for one that
    // lists nothing.
    if (text.error().kind == FileReadError::Kind::kMissing)
      return KeyFilesManifest{};
    return ManifestUnreadable{"无法读取 " + path.string() + "，私钥文件没有改动"};
  }
  auto manifest = key_files_manifest_read(*text);
  if (!manifest.ok())
    return ManifestUnreadable{path.string() + " 无法解析（" + manifest.error().text() +
                              "），私钥文件没有改动"};
  return std::move(manifest).value();
}

Result<void, SshFileError> key_files_manifest_save(const fs::path& data_dir,
                                                   const KeyFilesManifest& manifest) {
  const fs::path path = key_files_manifest_path(data_dir);
  // With nothing to list, the file is removed. fs::remove sets no error when the file is already
  // absent, so saving an empty manifest twice succeeds both times.
  if (manifest.empty()) {
    std::error_code ec;
    fs::remove(path, ec);
    if (ec)
      return fail(SshFileError::manifest_not_saved(SshFileError::system(ec.value())));
    return {};
  }
  auto text = key_files_manifest_json(manifest);
  // The path members are the only steps that can fail while the text is built, so an error here is
  // reported as a path that is not UTF-8.
  if (!text.ok())
    return fail(SshFileError::manifest_not_saved(SshFileError::path_not_utf8()));
  // The temporary path lies in the same directory as the manifest, and mode 0600 limits the file
  // to its owner.
  auto written = platform::write_file_atomically(path, core::as_bytes(*text), 0600,
                                                 data_dir / kKeyFilesManifestTemp);
  if (!written.ok())
    return fail(SshFileError::manifest_not_saved(SshFileError::write(written.error())));
  return {};
}

}  // namespace qm::app
