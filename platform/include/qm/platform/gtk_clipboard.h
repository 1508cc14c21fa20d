// platform/gtk_clipboard.h — the desktop clipboard (the CLIPBOARD selection) through GTK; in
// the library qm_platform_gtk.
#pragma once

#include "qm/platform/clipboard.h"

namespace qm::platform {

// Every call does its work on the thread that owns the GLib default main context (the window
// event loop), waiting there from other threads; that loop must be running. GTK must have been
// initialised with a display before the first call.
class GtkClipboard final : public Clipboard {
 public:
  GtkClipboard() = default;
  GtkClipboard(const GtkClipboard&) = delete;
  GtkClipboard& operator=(const GtkClipboard&) = delete;

  Result<void, ClipboardError> write_text(std::string_view text, ClipboardContent content) override;
  std::optional<SecretString> read_text() override;
  void clear() override;
};

}  // namespace qm::platform
