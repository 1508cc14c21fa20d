// app/updater/update_failure.h — why a check, download or installation failed, the one place
// where that becomes the user's message, and how a failure is logged, recorded and announced.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "qm/app/command/cmd_error.h"
#include "qm/app/updater/updater_services.h"

namespace qm::app {

struct UpdateFailure {
  enum class Kind : std::uint8_t {
    kNoRelease,      // the manifest could not be fetched as a valid release
    kNetwork,        // the HTTP client failed, or the download was answered with an error
    kNoPlatform,     // the manifest has no package for this computer
    kSignature,      // the package's signature, key or signed version did not hold
    kRestoreFailed,  // installing failed and the previous program was left at `text`
    kAuthRefused,    // an administrator's authorisation was refused or cancelled
    kNotAProgram,    // the package is no Linux program (ELF file)
    kOwn,            // a refusal of ours: the text is our own sentence and is shown as it is
    kOther,          // anything else: the text follows the step's own sentence
  };
  Kind kind = Kind::kOther;
  std::string text;  // the English description of the failure (or the path left behind)
};

inline constexpr std::string_view kNoValidReleaseText =
    "Could not fetch a valid release JSON from the remote";

// The user's message for the failure of the step named by `context` ("检查更新失败", …).
std::string update_failure_message(std::string_view context, const UpdateFailure& failure);

// Logs "<context>：<text>" at warning level, records the message in the hub (phase idle, the
// release and the progress kept), announces it and answers the "update" error with it.
CmdError update_error_message(UpdaterServices& services, std::string_view context,
                              const UpdateFailure& failure);

}  // namespace qm::app
