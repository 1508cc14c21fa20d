// gitops/git_error.cpp — messages of git failures.
#include "qm/gitops/git_error.h"

#include <vector>

#include "qm/core/util/text.h"
#include "text.h"

namespace qm::gitops {

namespace {

// Counted in Unicode scalars, not bytes, so a Chinese message is not cut early or in the middle of
// a character.
constexpr std::size_t kMaxSummaryChars = 300;

bool starts_with_error_word(std::string_view line) {
  return line.starts_with("fatal:") || line.starts_with("error:") || line.starts_with("ERROR:");
}

bool is_authority_char(char c) {
  return c != '/' && c != '@' && c != ' ' && c != '\t' && c != '\n' && c != '\r' && c != '\'' &&
         c != '"' && c != '<' && c != '>';
}

}  // namespace

GitError GitError::timed_out(std::chrono::seconds limit) {
  GitError e(Kind::kTimedOut);
  e.limit_ = limit;
  return e;
}

GitError GitError::failed(std::string stderr_text, std::optional<std::int32_t> code) {
  GitError e(Kind::kFailed);
  e.text_ = std::move(stderr_text);
  e.code_ = code;
  return e;
}

GitError GitError::io(std::string os_text) {
  GitError e(Kind::kIo);
  e.text_ = std::move(os_text);
  return e;
}

// Puts a lead-in before the text of git_error_cause for the two kinds whose cause is raw program
// or system output; the other kinds already read as full messages.
std::string git_error_display(const GitError& error) {
  std::string cause = git_error_cause(error);
  switch (error.kind()) {
    case GitError::Kind::kFailed:
      // The summary of a run with no standard error is a sentence of ours already.
      if (cause.starts_with("git 执行失败"))
        return cause;
      return "git 执行失败：" + cause;
    case GitError::Kind::kIo:
      return "无法运行 git：" + cause;
    case GitError::Kind::kNotFound:
    case GitError::Kind::kTimedOut:
    case GitError::Kind::kCancelled:
      break;
  }
  return cause;
}

std::string git_error_cause(const GitError& error) {
  switch (error.kind()) {
    case GitError::Kind::kNotFound:
      return "没有找到 git，请先安装 Git 并确认它在 PATH 中";
    case GitError::Kind::kTimedOut:
      return "超过 " + std::to_string(error.limit().count()) + " 秒没有完成，已终止";
    case GitError::Kind::kFailed:
      // Redaction has to come before the summary: shortening first could cut off the '@' that
      // marks the user part, and the text before it would then stay visible.
      return git_failure_summary(redact_userinfo(error.stderr_text()), error.code());
    case GitError::Kind::kIo:
      return error.os_text();
    case GitError::Kind::kCancelled:
      return "已取消";
  }
  return {};
}

// Reduces standard error to one line: the first two lines marked as errors or, when none is
// marked, the last two non-blank lines. "Cloning", "error: a", "fatal: b", "fatal: c" gives
// "error: a fatal: b".
std::string git_failure_summary(std::string_view stderr_text, std::optional<std::int32_t> code) {
  std::vector<std::string_view> kept;
  for (std::string_view line : text::lines(stderr_text)) {
    std::string_view t = trim_white_space(line);
    if (!t.empty())
      kept.push_back(t);
  }
  if (kept.empty()) {
    // git_error_display tests for the opening words of this sentence to avoid adding them twice,
    // so both places must change together.
    return "git 执行失败（退出码 " + (code ? std::to_string(*code) : std::string("?")) + "）";
  }
  std::vector<std::string_view> picked;
  for (std::string_view line : kept) {
    if (starts_with_error_word(line) && picked.size() < 2)
      picked.push_back(line);
  }
  if (picked.empty()) {
    // The minimum keeps the start iterator in range when only one line was kept.
    picked.assign(kept.end() - static_cast<std::ptrdiff_t>(std::min<std::size_t>(2, kept.size())),
                  kept.end());
  }
  std::string joined;
  for (std::string_view p : picked) {
    if (!joined.empty())
      joined.push_back(' ');
    joined.append(p);
  }
  // The ellipsis is added after the cut, so a shortened summary has 301 scalars.
  if (text::scalar_count(joined) > kMaxSummaryChars) {
    joined = std::string(text::scalar_prefix(joined, kMaxSummaryChars)) + "…";
  }
  return joined;
}

std::string redact_userinfo(std::string_view s) {
  std::string out;
  std::size_t i = 0;
  while (i < s.size()) {
    std::size_t slashes = s.find("//", i);
    if (slashes == std::string_view::npos)
      break;
    std::size_t j = slashes + 2;
    while (j < s.size() && is_authority_char(s[j]))
      ++j;
    out.append(s.substr(i, slashes + 2 - i));
    if (j < s.size() && s[j] == '@' && j > slashes + 2) {
      out.append("***");
    } else {
      out.append(s.substr(slashes + 2, j - slashes - 2));
    }
    // Scanning resumes on the character that ended the run, so the '@' is copied with the
    // following text and a later address in the same message is handled too.
    i = j;
  }
  out.append(s.substr(std::min(i, s.size())));
  return out;
}

}  // namespace qm::gitops
