/*
 * Answers requests for a file's content and its thumbnail as raw bytes. Content passes the
 * sensitive guard, is downloaded if it is not local, loaded, and followed by a check of the cache
 * limit. A thumbnail is only read from local blobs, and where it cannot be had the answer is empty
 * bytes, not an error.
 */
#include "qm/app/files/content_commands.h"

#include "qm/app/files/blob_transfer.h"
#include "qm/app/files/cache_commands.h"
#include "qm/app/files/file_content.h"
#include "qm/app/files/file_errors.h"
#include "qm/app/files/file_open_info.h"
#include "qm/media/image.h"

namespace qm::app {
namespace {

// Images the web view cannot show are answered by their preview JPEG.
core::ContentPart shown_part(const FileOpenInfo& info) {
  // Both conditions are needed: a kHeic file with a preview gives kPreview, while one without it
  // falls back to the file itself.
  const bool converted =
      info.kind == media::FileKind::kImage || info.kind == media::FileKind::kHeic;
  return converted && info.has_preview ? core::ContentPart::kPreview : core::ContentPart::kFile;
}

RawBytes raw_copy_of(std::span<const std::uint8_t> bytes) {
  return RawBytes{std::vector<std::uint8_t>(bytes.begin(), bytes.end())};
}

}  // namespace

Result<RawBytes, CmdError> file_content(AppState& state, FileHub& hub, VaultServices& services,
                                        std::string id) {
  QM_TRY_ASSIGN(const FileOpenInfo info, file_open_info(state, id));
  QM_TRY(file_sensitive_guard(hub, info));
  hub.set_preview_item(id);
  const core::ContentPart part = shown_part(info);
  auto content = [&]() -> Result<SecretBytes, CmdError> {
    // Keeps the item among the spared ids while it is downloaded and read. The mark ends with the
    // lambda, before file_cache_enforce runs; from then on the item is spared through the preview
    // id set above.
    const FileHub::InUse reading(hub, id);
    QM_TRY(file_ensure_local(state, services.keystore, services.events, id, part));
    QM_TRY_ASSIGN_AS(SecretBytes loaded, file_content_load(state, id, part), cmd_error_from_file);
    return loaded;
  }();
  if (!content.ok())
    return std::move(content).error();
  file_cache_enforce(state, hub, services.log);
  return raw_copy_of(content.value().view());
}

Result<RawBytes, CmdError> file_thumb(AppState& state, FileHub& hub, VaultServices& services,
                                      std::string id) {
  QM_TRY_ASSIGN(const FileOpenInfo info, file_open_info(state, id));
  if (!info.has_thumb)
    return RawBytes{};
  // An expired verification does not refuse the thumbnail of a sensitive file, it only switches
  // the answer to the blurred image.
  const bool blurred = info.sensitive && !hub.verification_valid();
  auto thumb = file_content_load(state, id, core::ContentPart::kThumb);
  // kNotLocal is an expected state: it wakes the transfer and the caller gets empty bytes for now.
  // Other errors are logged.
  if (!thumb.ok()) {
    if (thumb.error().kind() == core::FileError::Kind::kNotLocal)
      hub.wake_transfer();
    else
      services.log.warn(kFilesLogTarget, "读取缩略图失败：" + thumb.error().message());
    return RawBytes{};
  }
  if (!blurred)
    return raw_copy_of(thumb.value().view());
  auto blur = media::image_blurred(thumb.value().view());
  // A failed blur must not fall back to the clear image, so it answers with nothing.
  if (!blur.ok())
    return RawBytes{};
  return RawBytes{std::move(blur).value().bytes};
}

}  // namespace qm::app
