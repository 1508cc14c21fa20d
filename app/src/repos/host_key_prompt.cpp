/*
 * Settles whether the host key of an SSH server is to be trusted. The key is scanned first, then
 * an earlier answer from the same batch is reused or the user is asked, and a trusted key is added
 * to known_hosts. The result is the user's answer as a bool, or an error message as a string.
 */
#include "qm/app/repos/host_key_prompt.h"

#include "qm/app/events/events.h"

namespace qm::app {

std::string host_key_question(const gitops::HostKeyScan& scan) {
  std::string fingerprints;
  for (const std::string& line : scan.fingerprints) {
    if (!fingerprints.empty())
      fingerprints += "\n";
    fingerprints += line;
  }
  return "第一次通过 SSH 连接 " + scan.host_label + "。\n\n服务器主机密钥指纹：\n" + fingerprints +
         "\n\n请先与服务器管理员或服务器官网公布的指纹核对；只有一致时才继续。\n\n"
         "信任后会写入 known_hosts，并自动重试 Clone。";
}

std::variant<bool, std::string> BatchHostKeyPrompt::ask(std::string_view url) {
  // The lock is held through the scan and the dialog. When two clones from one host ask at once,
  // the second waits and then finds the first one's answer, so the user sees a single question.
  std::lock_guard lock(decisions_.mutex);
  auto scan = gitops::host_key_scan(url);
  if (!scan.ok())
    return scan.error().message;
  if (const auto known = decisions_.answers.find(scan->host_label);
      known != decisions_.answers.end())
    return known->second;
  framework::MessageRequest question{.title = "信任 SSH 主机？",
                                     .text = host_key_question(*scan),
                                     .kind = framework::MessageKind::kWarning,
                                     .parents = {{std::string(kMainWindow)}},
                                     .ok_label = "信任并重试",
                                     .cancel_label = "取消"};
  const bool trusted = repos_.dialogs().confirm(question);
  if (trusted) {
    auto dir = ssh_dir(repos_.home());
    if (!dir.ok())
      return dir.error().message;
    if (auto appended = gitops::known_hosts_append(*scan, dir.value() / "known_hosts");
        !appended.ok())
      return appended.error().message;
  }
  // Refusals are remembered as well. A failed write to known_hosts returns before this point, so
  // the next clone from that host asks again.
  decisions_.answers.emplace(scan->host_label, trusted);
  return trusted;
}

}  // namespace qm::app
