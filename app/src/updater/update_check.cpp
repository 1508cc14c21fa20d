/*
 * Asks the update endpoint for a manifest and stores the outcome in the shared UpdateHub.
 * update_check_run claims the hub first, then fetch_release validates the configuration, sends the
 * request and reads the reply. Once the claim succeeds, both outcomes return the hub to idle:
 * finish_check on success, update_error_message on failure. An announced version then goes to
 * update_notify_once.
 */
#include <optional>
#include <string>

#include "qm/app/about/build_info.h"
#include "qm/app/updater/update_failure.h"
#include "qm/app/updater/update_http.h"
#include "qm/app/updater/update_run.h"

namespace qm::app {
namespace {

using core::net::HttpHeader;
using core::net::HttpRequest;
using Kind = UpdateFailure::Kind;

// The newer release the manifest names, or none; the failure as the user will read it.
Result<std::optional<core::PendingRelease>, UpdateFailure> fetch_release(
    const UpdaterServices& services, const std::string& current_text) {
  const UpdaterConfig& config = services.config;
  if (config.endpoint.empty())
    return fail(UpdateFailure{Kind::kOther, "Updater does not have any endpoints set."});
  // The scheme is tested after the placeholders are filled in, so the check sees the URL that is
  // really requested.
  const std::string url = update_endpoint_for(config.endpoint, current_text);
  if (!url.starts_with("https://"))
    return fail(UpdateFailure{
        Kind::kOther, "The configured updater endpoint must use a secure protocol like `https`."});
  const auto current = core::parse_semver(current_text);
  if (!current)
    return fail(UpdateFailure{Kind::kOther, "invalid running version " + current_text});
  QM_TRY_ASSIGN(const core::net::HttpClient client, update_http_client(config));
  const HttpHeader headers[] = {{"Accept", "application/json"}};
  HttpRequest request;
  request.url = url;
  request.headers = headers;
  request.timeouts = config.manifest_timeouts;
  request.redirects = core::net::Redirects::kAnyHttps;
  auto response = client.send(request);
  if (!response.ok())
    return fail(UpdateFailure{Kind::kNetwork, update_net_error_text(response.error())});
  const std::uint16_t status = response.value().head.status;
  // This status means there is no newer release. It must be tested before the 2xx range, which
  // would let its empty body through to the manifest reader.
  if (status == 204)
    return std::optional<core::PendingRelease>();
  if (status < 200 || status > 299)
    return fail(UpdateFailure{Kind::kNoRelease, std::string(kNoValidReleaseText)});
  auto release = core::read_update_manifest(response.value().body, *current, kUpdatePlatformKeys);
  if (!release.ok()) {
    // A manifest that does not read as a release is no release: the reason goes to the log.
    const bool no_platform = release.error().kind == core::ManifestError::Kind::kNoPlatform;
    // The two kinds lead to different user messages: a release without a package for this
    // platform, or no usable release information. The reader's own text travels along for the log.
    return fail(UpdateFailure{no_platform ? Kind::kNoPlatform : Kind::kNoRelease,
                              std::move(release).error().text});
  }
  return std::move(release).value();
}

}  // namespace

// Fails with the busy error when another check or install holds the hub. The manual flag does not
// change the check itself; it only suppresses the system notification.
Result<UpdateStatus, CmdError> update_check_run(UpdaterServices& services, bool manual) {
  UpdateHub& hub = services.hub;
  QM_TRY(hub.begin(UpdatePhase::kChecking));
  const std::string current(build_version());
  auto release = fetch_release(services, current);
  const std::int64_t t = services.state.now_ms();
  if (!release.ok()) {
    // Logs the failure, stores the user's message in the hub and ends the checking phase. The next
    // automatic check is then put off by the failure delay, counted from t.
    CmdError error = update_error_message(services, "检查更新失败", release.error());
    hub.postpone_after_failure(t);
    return fail(std::move(error));
  }
  std::optional<core::PendingRelease> pending = std::move(release).value();
  std::optional<core::AvailableUpdate> available;
  // Dereferencing the parse result relies on fetch_release having already parsed this same version
  // text.
  if (pending)
    available = core::available_update_from_release(*pending, *core::parse_semver(current));
  // An empty pending and available pair is stored too, which clears a release found earlier. The
  // status is read afterwards, so the caller receives the idle phase and the new result.
  hub.finish_check(t, pending, available);
  UpdateStatus status = hub.status();
  if (available) {
    services.log.info(kTargetUpdater, "发现新版本 " + available->version);
    update_notify_once(services, available->version, !manual);
  }
  return status;
}

}  // namespace qm::app
