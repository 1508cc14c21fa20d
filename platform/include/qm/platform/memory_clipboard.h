// platform/memory_clipboard.h — a clipboard in memory, for tests: also holds "other content"
// (an image, say) that has no text form, and can be told to refuse writes.
#pragma once

#include <mutex>
#include <optional>

#include "qm/platform/clipboard.h"

namespace qm::platform {

class MemoryClipboard final : public Clipboard {
 public:
  Result<void, ClipboardError> write_text(std::string_view text, ClipboardContent content) override;
  std::optional<SecretString> read_text() override;
  void clear() override;

  // Another program puts content without a text form on the clipboard.
  void put_non_text();
  // Every following write fails with this text (nullopt: writes succeed again).
  void fail_writes_with(std::optional<std::string> text);
  // The current text, its marking, and how often the clipboard was emptied.
  std::optional<std::string> text() const;
  std::optional<ClipboardContent> content() const;
  int clears() const;

 private:
  mutable std::mutex mutex_;
  std::optional<SecretString> text_;
  std::optional<ClipboardContent> content_;
  std::optional<std::string> write_failure_;
  int clears_ = 0;
};

}  // namespace qm::platform
