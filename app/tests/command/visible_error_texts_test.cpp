// Every error text a person sees begins with a sentence of ours: a cause in English (the
// system's text of an error number, git's, the framework's, the updater's) only ever comes after
// it. Each error type a view shows is taken kind by kind, its cause an English text.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "qm/app/files/import_error.h"
#include "qm/app/files/shred_commands.h"
#include "qm/app/secrets/secret_file_error.h"
#include "qm/app/ssh_files/ssh_file_error.h"
#include "qm/app/updater/update_failure.h"
#include "qm/app/webapps/webapp_errors.h"
#include "qm/gitops/git_error.h"
#include "qm/ssh/agent_socket_error.h"

namespace qm::app {
namespace {

// Whether a Chinese ideograph (U+4E00..U+9FFF, UTF-8 lead bytes E4..E9) stands in the text
// before byte `end`.
bool chinese_before(std::string_view text, std::size_t end) {
  for (std::size_t i = 0; i < end && i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte >= 0xE4 && byte <= 0xE9)
      return true;
  }
  return false;
}

struct Shown {
  std::string name;
  std::string text;
  std::string cause;  // the English part, which must follow our sentence; empty: none
};

std::vector<Shown> shown_texts() {
  const std::string eio = std::strerror(EIO);
  const std::string english = "Some English description";
  std::vector<Shown> out;
  using Kind = UpdateFailure::Kind;
  for (const Kind kind : {Kind::kNoRelease, Kind::kNetwork, Kind::kNoPlatform, Kind::kSignature,
                          Kind::kAuthRefused, Kind::kNotAProgram, Kind::kOther}) {
    const std::string text = update_failure_message("安装更新失败", {kind, english});
    const bool carries = text.find(english) != std::string::npos;
    out.push_back(
        {"update kind " + std::to_string(static_cast<int>(kind)), text, carries ? english : ""});
  }
  out.push_back({"update restore",
                 update_failure_message("安装更新失败", {Kind::kRestoreFailed, "/opt/qm"}),
                 "/opt/qm"});
  const std::string enospc = std::strerror(ENOSPC);
  out.push_back({"ssh backup", SshFileError::backup_failed("/home/u/.ssh/id", EIO).text(), eio});
  out.push_back(
      {"ssh manifest",
       SshFileError::manifest_not_saved(SshFileError::write(platform::FileError::system(ENOSPC)))
           .text(),
       enospc});
  out.push_back({"shred", ShredError::system(EIO).text(), eio});
  out.push_back({"import unreadable", ImportError::unreadable(EIO).text(), eio});
  out.push_back({"secret read", SecretFileError::read_failed(EIO).text(), eio});
  out.push_back({"secret ignore", SecretFileError::ignore_unknown("fatal: x").text(), "fatal: x"});
  out.push_back({"git failed",
                 gitops::git_error_display(gitops::GitError::failed("fatal: x\n", 128)),
                 "fatal: x"});
  out.push_back({"git io", gitops::git_error_display(gitops::GitError::io(eio)), eio});
  out.push_back({"git no stderr", gitops::git_error_display(gitops::GitError::failed("", 1)), ""});
  out.push_back({"web app window",
                 WebAppOpenError::no_window(SurfaceError::framework(english)).text(), english});
  out.push_back(
      {"web page", WebAppOpenError::not_loaded(SurfaceError::framework(english)).text(), english});
  out.push_back({"agent socket",
                 ssh::AgentSocketError(ssh::AgentSocketError::Kind::kSystem, "/run/a", EIO).text(),
                 eio});
  return out;
}

TEST(VisibleErrorTexts, OurSentenceComesBeforeAnyEnglishCause) {
  for (const Shown& s : shown_texts()) {
    SCOPED_TRACE(s.name + ": " + s.text);
    if (s.cause.empty()) {
      EXPECT_TRUE(chinese_before(s.text, s.text.size()));
      continue;
    }
    const std::size_t at = s.text.find(s.cause);
    ASSERT_NE(at, std::string::npos) << "the cause is kept";
    EXPECT_TRUE(chinese_before(s.text, at));
  }
}

}  // namespace
}  // namespace qm::app
