/*
 * Downloads, verifies and installs a release, then starts the new program and asks this one to
 * quit. update_install_run takes the pending release from the hub, running a check first if there
 * is none. PackageSink collects the bytes, and download_verified returns them only after the
 * signature check. replace_program_file then puts them in place. Failures after the download claim
 * go through update_error_message, which frees the hub for another attempt.
 */
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "qm/app/updater/self_replace.h"
#include "qm/app/updater/update_config.h"
#include "qm/app/updater/update_failure.h"
#include "qm/app/updater/update_http.h"
#include "qm/app/updater/update_run.h"
#include "qm/core/update/minisign.h"

namespace qm::app {
namespace {

using Kind = UpdateFailure::Kind;
using SteadyClock = std::chrono::steady_clock;

// Progress reaches the windows for the first chunk, then at most every 150 ms.
constexpr auto kProgressInterval = std::chrono::milliseconds(150);

// Collects the package in memory, refusing one larger than the cap, and reports progress.
class PackageSink final : public core::net::BodySink {
 public:
  PackageSink(UpdateHub& hub, std::uint64_t cap) : hub_(hub), cap_(cap) {}

  void begin(std::uint16_t status, std::optional<std::uint64_t> length) override {
    // Remembered for write, which receives the body but not the status.
    success_ = status >= 200 && status <= 299;
    length_ = length;
    bytes_.clear();
  }

  bool write(std::span<const std::uint8_t> bytes) override {
    if (!success_)
      return true;  // an error page: read and dropped
    // A declared length above the cap is refused at the first chunk. The second test covers a
    // missing or understated length: with a cap of 100 and 90 bytes held, a chunk of 11 exceeds
    // the remaining 10. The collected size never passes the cap, so the subtraction cannot wrap,
    // whereas adding the sizes could.
    if ((length_ && *length_ > cap_) || bytes.size() > cap_ - bytes_.size()) {
      too_large_ = true;
      return false;
    }
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    const auto now = SteadyClock::now();
    // Chunks arriving at 0, 100 and 160 ms are reported at 0 and 160. The clock is steady, so
    // changing the system time does not disturb the interval.
    if (!last_report_ || now - *last_report_ >= kProgressInterval) {
      last_report_ = now;
      hub_.set_progress(bytes_.size(), length_);
    }
    return true;
  }

  bool too_large() const { return too_large_; }
  // Moves the buffer out, so this is meant to be called once, after the stream has ended.
  std::vector<std::uint8_t> take() { return std::move(bytes_); }

 private:
  UpdateHub& hub_;
  const std::uint64_t cap_;
  bool success_ = false;
  bool too_large_ = false;
  std::optional<std::uint64_t> length_;
  std::optional<SteadyClock::time_point> last_report_;
  std::vector<std::uint8_t> bytes_;
};

// The package's bytes, checked against the built-in key and the announced version before
// anything is written.
Result<std::vector<std::uint8_t>, UpdateFailure> download_verified(
    UpdaterServices& services, const core::PendingRelease& release) {
  const UpdaterConfig& config = services.config;
  QM_TRY_ASSIGN(const core::net::HttpClient client, update_http_client(config));
  const core::net::HttpHeader headers[] = {{"Accept", "application/octet-stream"}};
  core::net::HttpRequest request;
  request.url = release.url;
  request.headers = headers;
  request.timeouts = config.download_timeouts;
  request.redirects = core::net::Redirects::kAnyHttps;
  request.max_body = static_cast<std::size_t>(config.max_package);
  PackageSink sink(services.hub, config.max_package);
  auto head = client.stream(request, sink);
  if (!head.ok()) {
    core::net::NetError error = std::move(head).error();
    // When the sink itself stopped the transfer, the client's error would not explain why. The
    // size error replaces it.
    if (sink.too_large())
      error = core::net::NetError::of(core::net::NetErrorCode::kTooLarge);
    return fail(UpdateFailure{Kind::kNetwork, update_net_error_text(error)});
  }
  const std::uint16_t status = head.value().status;
  // The sink drops the body of an error reply and lets the stream finish, so a failed status has
  // to be caught here. Otherwise an empty package would reach verification.
  if (status < 200 || status > 299) {
    std::string line = "Download request failed with status: " + std::to_string(status);
    if (const auto reason = core::net::http_reason_phrase(status); !reason.empty())
      line += " " + std::string(reason);
    return fail(UpdateFailure{Kind::kNetwork, "`" + line + "`"});
  }
  std::vector<std::uint8_t> package = sink.take();
  // The signature check covers the complete package and the announced version, so it has to wait
  // until the download has ended.
  if (auto verified = core::verify_signed_package(config.public_key, release.signature, package,
                                                  release.version);
      !verified.ok())
    return fail(UpdateFailure{Kind::kSignature, verified.error().text()});
  return package;
}

// Why this copy cannot install an update itself: the reason found at start-up, or, for a
// program file that is not known, the reason that gives.
std::optional<std::string> install_blocked_reason(const UpdaterServices& services) {
  if (auto reason = services.hub.status().install_blocked)
    return reason;
  // An unknown target is caught here even if the hub holds no reason, because the later rename and
  // restart both need this path.
  if (services.config.target.empty())
    return update_install_blocked_reason(services.config.target);
  return std::nullopt;
}

std::vector<std::string> restart_argv(const UpdaterServices& services) {
  // The program path comes first, then the original arguments, then the old process id. With
  // arguments "--tray" and pid 1234, the list is the path, "--tray", "--after-update=1234".
  std::vector<std::string> argv{services.config.target.string()};
  argv.insert(argv.end(), services.hooks.arguments.begin(), services.hooks.arguments.end());
  argv.push_back("--after-update=" + std::to_string(services.hooks.pid));
  return argv;
}

}  // namespace

// Runs as the callback just before the rename, once the new file is fully written. A failed
// download or staging write therefore leaves the vault and the cleanup hook untouched. Hooks are
// optional.
void update_before_exit(UpdaterServices& services) {
  services.log.info(kTargetUpdater, "更新安装包已启动，退出");
  if (services.hooks.lock_vault_now)
    services.hooks.lock_vault_now();
  if (services.hooks.before_exit_cleanup)
    services.hooks.before_exit_cleanup();
}

Result<void, CmdError> update_install_run(UpdaterServices& services) {
  UpdateHub& hub = services.hub;
  // A copy that cannot replace its own program file learns so before a package of up to
  // 512 MiB is fetched for nothing, in the words the about page shows: the download site.
  if (auto blocked = install_blocked_reason(services))
    return fail(update_error_message(services, "安装更新失败", {Kind::kOwn, std::move(*blocked)}));
  std::optional<core::PendingRelease> pending = hub.pending();
  if (!pending) {
    // The check claims the hub for itself and returns it to idle, so it must finish before the
    // download phase begins.
    QM_TRY(update_check_run(services, true));
    pending = hub.pending();
    // A successful check without a release means the program is current. It is returned directly,
    // without being recorded in the hub as a failure.
    if (!pending)
      return fail(CmdError{ErrorCode::kUpToDate, "已经是最新版本"});
  }
  // Another operation may have claimed the hub since the release was read; the busy error is then
  // returned before downloading.
  QM_TRY(hub.begin(UpdatePhase::kDownloading));
  services.log.info(kTargetUpdater, "下载新版本 " + pending->version + "：" + pending->url);
  auto package = download_verified(services, *pending);
  if (!package.ok())
    return fail(update_error_message(services, "下载更新失败", package.error()));
  const std::vector<std::uint8_t> bytes = std::move(package).value();
  hub.enter_installing(bytes.size());

  // The signature proves where the bytes came from, not that they can run. This test stops a
  // signed package of another format from replacing the program.
  if (!is_elf_package(bytes))
    return fail(update_error_message(services, "安装更新失败",
                                     {Kind::kNotAProgram, "invalid updater binary format"}));
  auto installed = replace_program_file(services.config.target, bytes,
                                        [&services] { update_before_exit(services); });
  if (!installed.ok())
    return fail(
        update_error_message(services, "安装更新失败", {Kind::kOther, installed.error().text()}));

  services.log.info(kTargetUpdater, "已安装 " + pending->version + "，重启");
  if (services.hooks.lock_vault_now)
    services.hooks.lock_vault_now();
  // The new file is already in place at this point, so a failed start is not undone. The message
  // says that the version is installed and asks the user to open it by hand.
  if (auto started = services.spawner.spawn_detached({restart_argv(services), std::nullopt});
      !started.ok())
    return fail(update_error_message(
        services, "安装更新失败",
        {Kind::kOwn, "已安装 v" + pending->version + "，但无法重新启动：" +
                         std::string(platform::spawn_error_text(started.error())) +
                         "，请手动打开 Quivermarsh"}));
  // Quitting comes last, after the new process has started; a failed start leaves this process
  // running.
  if (services.hooks.quit)
    services.hooks.quit();
  return {};
}

// The tray has no caller waiting for a result, so a failure is shown as a system notification.
void update_tray_task(UpdaterServices& services) {
  if (auto installed = update_install_run(services); !installed.ok())
    update_notify(services, "Quivermarsh 更新失败", installed.error().message);
}

}  // namespace qm::app
