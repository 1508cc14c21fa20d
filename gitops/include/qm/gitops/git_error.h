// gitops/git_error.h — the failure of one git run and its user-facing message.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qm::gitops {

class GitError {
 public:
  // The order is the variant's number and is kept stable.
  enum class Kind : std::uint8_t {
    kNotFound = 0,   // git was not found
    kTimedOut = 1,   // the child ran past its limit and was killed
    kFailed = 2,     // the child ended with a non-zero exit code (or by a signal)
    kIo = 3,         // the child failed to start, or polling it failed
    kCancelled = 4,  // the caller asked to stop; the child was killed
  };

  static GitError not_found() { return GitError(Kind::kNotFound); }
  static GitError timed_out(std::chrono::seconds limit);
  // `stderr_text` is the child's complete standard error, already decoded.
  static GitError failed(std::string stderr_text, std::optional<std::int32_t> code);
  // `os_text` is the operating system's text of the error.
  static GitError io(std::string os_text);
  static GitError cancelled() { return GitError(Kind::kCancelled); }

  Kind kind() const { return kind_; }
  std::chrono::seconds limit() const { return limit_; }
  // The standard error of kFailed; empty for the other kinds.
  const std::string& stderr_text() const { return text_; }
  std::optional<std::int32_t> code() const { return code_; }
  // The system text of kIo.
  const std::string& os_text() const { return text_; }

  friend bool operator==(const GitError&, const GitError&) = default;

 private:
  explicit GitError(Kind kind) : kind_(kind) {}

  Kind kind_;
  std::chrono::seconds limit_{0};
  std::string text_;
  std::optional<std::int32_t> code_;
};

// The message shown to the user for the error: a sentence of ours, and for a run that failed or
// could not start, git's or the system's text after "git 执行失败：" or "无法运行 git：". User
// names and passwords embedded in addresses ("//user:token@") are masked.
std::string git_error_display(const GitError& error);
// As git_error_display without those two leads, for a message that names its own failed step
// before the cause.
std::string git_error_cause(const GitError& error);

// The message of a failed run: the first one or two "fatal:"/"error:"/"ERROR:" lines of the
// standard error, else its last two lines, joined by a space and cut to 300 characters with
// "…"; "git 执行失败（退出码 N）" (or "?") when the standard error holds no line at all.
std::string git_failure_summary(std::string_view stderr_text, std::optional<std::int32_t> code);

// The text with every "//user@" and "//user:password@" of an address replaced by "//***@", so
// that no credential written into a remote address reaches a message or a log.
std::string redact_userinfo(std::string_view text);

}  // namespace qm::gitops
