// platform/clipboard.h — the desktop clipboard, as plain text.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "qm/core/result.h"
#include "qm/core/util/secret.h"

namespace qm::platform {

// A failure of the clipboard, with its text for the user.
struct ClipboardError {
  std::string text;
};

// How a text is offered on the clipboard.
enum class ClipboardContent : bool {
  kPlain,   // ordinary text; clipboard managers may keep it after we exit
  kSecret,  // also marked "x-kde-passwordManagerHint" = "secret" so clipboard histories skip
            // it, and never handed to a clipboard manager for keeping
};

// Implementations may be called from any thread; the GTK one does its work on the main thread.
class Clipboard {
 public:
  virtual ~Clipboard() = default;

  // Replaces the clipboard's content with the text. On failure the clipboard is unchanged.
  virtual Result<void, ClipboardError> write_text(std::string_view text,
                                                  ClipboardContent content) = 0;
  // The clipboard's content as text; none when it holds no text or cannot be read.
  virtual std::optional<SecretString> read_text() = 0;
  // Empties the clipboard; a failure is not reported.
  virtual void clear() = 0;
};

}  // namespace qm::platform
