/*
 * Keeps one text and its content kind in memory, with a mutex around each call, and counts the
 * calls to clear().
 */
#include "qm/platform/memory_clipboard.h"

namespace qm::platform {

Result<void, ClipboardError> MemoryClipboard::write_text(std::string_view text,
                                                         ClipboardContent content) {
  std::lock_guard lock(mutex_);
  // The failure stays until fail_writes_with(nullopt) lifts it; a refused write leaves the earlier
  // text and kind in place.
  if (write_failure_)
    return ClipboardError{*write_failure_};
  text_.emplace(text);
  content_ = content;
  return {};
}

std::optional<SecretString> MemoryClipboard::read_text() {
  std::lock_guard lock(mutex_);
  if (!text_)
    return std::nullopt;
  return text_->clone();
}

void MemoryClipboard::clear() {
  std::lock_guard lock(mutex_);
  text_.reset();
  content_.reset();
  ++clears_;
}

// Leaves the clipboard with no text to read, as clear() does, but without counting as a clear.
void MemoryClipboard::put_non_text() {
  std::lock_guard lock(mutex_);
  text_.reset();
  content_.reset();
}

void MemoryClipboard::fail_writes_with(std::optional<std::string> text) {
  std::lock_guard lock(mutex_);
  write_failure_ = std::move(text);
}

std::optional<std::string> MemoryClipboard::text() const {
  std::lock_guard lock(mutex_);
  if (!text_)
    return std::nullopt;
  return std::string(text_->view());
}

// Empty until a write succeeds, and again after clear() or put_non_text().
std::optional<ClipboardContent> MemoryClipboard::content() const {
  std::lock_guard lock(mutex_);
  return content_;
}

int MemoryClipboard::clears() const {
  std::lock_guard lock(mutex_);
  return clears_;
}

}  // namespace qm::platform
