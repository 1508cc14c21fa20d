/*
 * Imports files into the vault as sealed blobs plus one row. For each path the file is checked,
 * its type sniffed from its first bytes, its content sealed, its thumbnail and preview stored, and
 * only then is the item recorded; if recording fails, the blobs are removed again. Images and PDFs
 * are read whole into memory because pictures are derived from them, while other kinds are
 * streamed in chunks. A failing file becomes a result with an error text and does not stop the
 * rest.
 */
#include "qm/app/files/import_commands.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <utility>

#include "qm/app/command/path_args.h"
#include "qm/app/events/events.h"
#include "qm/app/files/file_paths.h"
#include "qm/core/files/file_chunks.h"
#include "qm/core/util/unique_fd.h"
#include "qm/core/util/uuid.h"
#include "qm/core/vault/blob_store.h"
#include "qm/core/vault/file_rows.h"
#include "qm/media/image_derivatives.h"
#include "qm/media/pdf_thumb.h"
#include "qm/media/sniff.h"

namespace qm::app {
namespace {

namespace fs = std::filesystem;
using media::FileKind;

constexpr std::uint32_t kPdfThumbSide = 256;

// Reads a file straight into the chunk buffers of the sealing: short reads are repeated by the
// sealing itself, so no further buffer is needed.
class FdSource final : public core::ContentSource {
 public:
  explicit FdSource(int fd) : fd_(fd) {}
  core::FileResult<std::size_t> read(std::span<std::uint8_t> out) override {
    // Only an interrupted read is retried; a short count is passed on, and 0 means the end of the
    // file.
    for (;;) {
      const ssize_t n = ::read(fd_, out.data(), out.size());
      if (n >= 0)
        return static_cast<std::size_t>(n);
      if (errno != EINTR) {
        failed_ = true;
        return core::FileError::io_errno(errno);
      }
    }
  }
  // Whether a failure came from reading the file rather than from storing its blobs.
  bool failed() const { return failed_; }

 private:
  // Borrowed: the descriptor is closed by whoever opened it.
  int fd_;
  bool failed_ = false;
};

// The whole content of an image or PDF, which the import limit bounds; wiped when released.
core::FileResult<SecretBytes> read_whole(int fd) {
  SecretBytes out;
  FdSource source(fd);
  std::size_t filled = 0;
  for (;;) {
    // The file may have grown since its size was read: never past one byte over the limit.
    if (filled > kImportLimit)
      return core::FileError(core::FileError::Kind::kTooLarge);
    // Grows by up to 1 MiB a round, capped one byte above the limit. With exactly the limit read,
    // one byte of room remains: reading 0 there proves the end, reading 1 makes the next round
    // fail as too large. The buffer therefore has room at each read, and 0 can't mean a full
    // buffer.
    out.resize(std::min<std::size_t>(filled + (1 << 20), kImportLimit + 1));
    QM_TRY_ASSIGN(const std::size_t n, source.read(out.span().subspan(filled)));
    if (n == 0)
      break;
    filled += n;
  }
  // Cuts off the unused tail so that only bytes really read are sealed.
  out.resize(filled);
  return out;
}

// What the import stores of a file beyond its content.
struct Derived {
  std::optional<media::JpegImage> thumb;
  std::optional<media::JpegImage> preview;
  // Set when the stored content has another type than the sniffed one; metadata_of then also
  // changes the extension of the filename.
  std::optional<std::string> content_mime;
  std::optional<std::string> taken_at;
  std::optional<std::uint32_t> width;
  std::optional<std::uint32_t> height;
  bool metadata_removed = false;
  // Reported in the import result only, unlike metadata_removed, which is also written to the
  // item's metadata.
  bool metadata_kept = false;
};

bool is_image(FileKind kind) {
  return kind == FileKind::kWebImage || kind == FileKind::kImage || kind == FileKind::kHeic;
}

// Seals the content of one file into blobs, choosing by kind how it is read and what is
// derived from it.
Result<core::SealedContent, ImportError> seal_content(
    const fs::path& path, FileKind kind, const ImportOptions& options, const media::InfoLog& log,
    const fs::path& blob_dir, const std::string& item_id, const core::Key32& key,
    core::BlobClaims::Claim& claim, Derived& derived) {
  const auto descriptor = open_regular_file(path);
  if (!descriptor.ok())
    return ImportError::sealing(descriptor.error(), true);
  // Takes ownership, so each return below closes the descriptor.
  const UniqueFd fd(*descriptor);
  // Used where the bytes are already in memory: a failure there can only come from storing, hence
  // reading is false.
  const auto sealed_or_error =
      [](core::FileResult<core::SealedContent> r) -> Result<core::SealedContent, ImportError> {
    if (!r.ok())
      return ImportError::sealing(r.error(), false);
    return std::move(r).value();
  };
  // Nothing is derived from these kinds, so the file goes to the sealing in chunks and is never
  // held whole.
  if (!is_image(kind) && kind != FileKind::kPdf) {
    FdSource source(fd.get());
    auto sealed = core::file_seal_chunks(blob_dir, item_id, key, source, &claim);
    // Reading and storing happen in the same call here, so the source has to tell which of them
    // failed.
    if (!sealed.ok())
      return ImportError::sealing(sealed.error(), source.failed());
    return std::move(sealed).value();
  }
  auto whole = read_whole(fd.get());
  if (!whole.ok())
    return ImportError::sealing(whole.error(), true);
  const SecretBytes bytes = std::move(whole).value();
  // A PDF is sealed byte for byte. Its first page gives at most a thumbnail, and the import goes
  // on without one.
  if (kind == FileKind::kPdf) {
    derived.thumb = media::pdf_first_page_thumb(bytes.view(), kPdfThumbSide, log);
    return sealed_or_error(core::file_seal_bytes(blob_dir, item_id, key, bytes.view(), &claim));
  }
  media::ImageDerivatives d =
      media::image_derivatives(bytes.view(), kind, {options.strip_metadata, options.compress}, log);
  derived = Derived{std::move(d.thumb),
                    std::move(d.preview),
                    std::move(d.content_mime),
                    std::move(d.taken_at),
                    d.width,
                    d.height,
                    d.metadata_removed,
                    d.metadata_kept};
  // Without rewritten content the original bytes are sealed as they were read.
  if (!d.content)
    return sealed_or_error(core::file_seal_bytes(blob_dir, item_id, key, bytes.view(), &claim));
  auto sealed = core::file_seal_bytes(blob_dir, item_id, key, *d.content, &claim);
  // The rewritten image is plaintext in an ordinary buffer, which isn't wiped on release like
  // SecretBytes. It must be cleared after the sealing has read it and before the result is
  // returned, whether or not the sealing worked.
  secure_zero(d.content->data(), d.content->size());
  return sealed_or_error(std::move(sealed));
}

// Stores a thumbnail or preview as its own blob; one that is too large or fails to be written
// is simply left out.
std::optional<core::DerivedBlob> store_derived(const fs::path& blob_dir, const std::string& id,
                                               core::ContentPart part, const core::Key32& key,
                                               core::BlobClaims::Claim& claim,
                                               const std::optional<media::JpegImage>& image) {
  if (!image || image->bytes.size() > core::kMaxDerivedImageSize)
    return std::nullopt;
  auto stored = core::derived_blob_store(blob_dir, id, part, key, image->bytes, &claim);
  if (!stored.ok())
    return std::nullopt;
  return core::DerivedBlob{stored->first,       image->mime,  stored->second,
                           image->bytes.size(), image->width, image->height};
}

// Builds the JSON body of the item. A category that is not one of the known names is replaced by
// the default for the sniffed kind: "photo" is kept, while "music" on a PDF becomes "document".
// Width, height and capture time are left out when unknown rather than written as null.
nlohmann::json metadata_of(std::string_view filename, const media::SniffResult& sniffed,
                           const Derived& d, const ImportOptions& options) {
  nlohmann::json meta = {
      {"filename", d.content_mime ? media::with_jpg_extension(filename) : std::string(filename)},
      {"mime", d.content_mime.value_or(sniffed.mime)},
      {"category", options.category && is_file_category(*options.category)
                       ? *options.category
                       : std::string(default_category(sniffed.kind))},
      {"sensitive", options.sensitive},
      {"tags", options.tags},
      {"metadata_removed", d.metadata_removed},
  };
  if (d.width)
    meta["width"] = *d.width;
  if (d.height)
    meta["height"] = *d.height;
  if (d.taken_at)
    meta["taken_at"] = *d.taken_at;
  return meta;
}

// Takes back the blobs of an import whose row could not be written. Results of the removals are
// ignored, since the caller reports the original error.
void remove_blobs(const fs::path& blob_dir, const core::SealedContent& content,
                  const std::optional<core::DerivedBlob>& thumb,
                  const std::optional<core::DerivedBlob>& preview) {
  for (const std::string& id : content.chunks)
    core::blob_remove(blob_dir, id);
  for (const auto* image : {&thumb, &preview})
    if (*image)
      core::blob_remove(blob_dir, (*image)->blob_id);
}

// Turns an error into a list entry without an item id, so that each given path still gets its own
// result.
ImportResult failed(const std::string& path, const ImportError& error) {
  return ImportResult{path, file_display_name(fs::path(path)), std::nullopt, error.text(), false,
                      false};
}

}  // namespace

// Imports one file and returns its result or the first error that prevents it. A missing thumbnail
// or preview is no such error. The id and key are made before sealing because the blobs are sealed
// under them, and the same pair is then recorded in the row.
Result<ImportResult, ImportError> file_import_one(AppState& state, VaultServices& services,
                                                  const std::string& path_text,
                                                  const ImportOptions& options) {
  const fs::path path(path_text);
  const std::string name = file_display_name(path);
  struct stat st {};
  // Follows symbolic links, so a link to a regular file is imported as that file.
  if (::stat(path.c_str(), &st) != 0)
    return ImportError::unreadable(errno);
  if (!S_ISREG(st.st_mode))
    return ImportError::not_a_file();
  // Refuses a large file before any of its content is read; read_whole checks again for a file
  // that grows afterwards.
  if (static_cast<std::uint64_t>(st.st_size) > kImportLimit)
    return ImportError::too_large();
  const auto head = file_read_head(path);
  if (!head.ok())
    return ImportError::unreadable(head.error().os_errno());
  const media::SniffResult sniffed = media::sniff_content(name, *head);

  // Only the directory is fetched inside the vault access. The slow reading and sealing run after
  // the callback has returned.
  auto blob_dir = state.with_open_vault(
      [](core::Vault& vault) -> core::DbResult<fs::path> { return vault.blob_dir(); });
  if (!blob_dir.ok())
    return ImportError::store(blob_dir.error());
  auto id = uuid_v7(state.now_ms());
  if (!id.ok())
    return ImportError::store(id.error());
  auto key = core::random_key32();
  if (!key.ok())
    return ImportError::store(key.error());

  const media::InfoLog log = [&services](std::string_view target, std::string_view message) {
    services.log.info(target, message);
  };
  // Held until the blobs are recorded in rows or removed again: an unlock while this file is
  // sealed must not take its blobs for ones left by an import cut short.
  core::BlobClaims::Claim claim(state.blob_claims());
  Derived derived;
  auto sealed =
      seal_content(path, sniffed.kind, options, log, *blob_dir, *id, *key, claim, derived);
  if (!sealed.ok())
    return std::move(sealed).error();
  const auto thumb =
      store_derived(*blob_dir, *id, core::ContentPart::kThumb, *key, claim, derived.thumb);
  const auto preview =
      store_derived(*blob_dir, *id, core::ContentPart::kPreview, *key, claim, derived.preview);

  const nlohmann::json meta = metadata_of(name, sniffed, derived, options);
  auto stored = state.with_open_vault([&](core::Vault& vault) {
    return core::vault_file_import(vault, {*id, *key, *sealed, thumb, preview, meta});
  });
  // The vault is accessed anew here and may have changed during the sealing. Without a row nothing
  // refers to the blobs, so they are removed while the claim is still held.
  if (!stored.ok()) {
    remove_blobs(*blob_dir, *sealed, thumb, preview);
    return ImportError::store(stored.error());
  }
  return ImportResult{
      path_text, name, *id, std::nullopt, derived.metadata_removed, derived.metadata_kept};
}

Result<std::vector<ImportResult>, CmdError> file_import(AppState& state, VaultServices& services,
                                                        std::vector<std::string> paths,
                                                        ImportOptions options) {
  QM_TRY(path_list_arg(paths));
  // Checked once up front, so a locked vault fails the whole command instead of giving one error
  // per file.
  QM_TRY(state.with_vault([](core::Vault& vault) -> core::DbResult<void> {
    if (!vault.is_unlocked())
      return core::VaultError::Kind::kLocked;
    return {};
  }));
  EventSink& events = services.events;
  std::vector<ImportResult> results;
  bool stored_any = false;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    // Sent before each file with a zero-based index: three paths report 0, 1 and 2 of 3, and no
    // event says 3 of 3.
    emit_record(events, RecordEvent::kFileImportProgress,
                ImportProgress{i, paths.size(), file_display_name(fs::path(paths[i]))});
    auto one = file_import_one(state, services, paths[i], options);
    stored_any = stored_any || one.ok();
    results.push_back(one.ok() ? std::move(one).value() : failed(paths[i], one.error()));
  }
  // Listeners are told once after the loop, and only if at least one file was stored.
  if (stored_any) {
    services.notifier.notify_changed(VaultChange::kItems);
    emit_change(events, ChangeEvent::kFilesChanged);
  }
  return results;
}

}  // namespace qm::app
