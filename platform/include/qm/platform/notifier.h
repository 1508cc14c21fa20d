// platform/notifier.h — desktop notifications: a title and a body shown by the session's
// notification service. The desktop program uses the freedesktop service through libnotify;
// headless runs and tests record what would have been shown.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qm/core/result.h"

namespace qm::platform {

enum class NotifyErrorCode : std::uint8_t {
  kNoService,  // no session bus or no notification service to talk to
  kNotShown,   // the service refused or failed the call
};

// Why a notification was not shown: the code with its fixed text, and the service's own words
// for the log (never a notification's title or body).
struct NotifyError {
  NotifyErrorCode code = NotifyErrorCode::kNotShown;
  std::string cause;

  // The fixed text of the code.
  std::string_view text() const;
  // The text with the cause, for the log: "<text>（<cause>）", or the text alone.
  std::string log_text() const;
  friend bool operator==(const NotifyError&, const NotifyError&) = default;
};

class Notifier {
 public:
  virtual ~Notifier() = default;
  // Shows one notification with the title as its summary and the body as plain text. Fails when
  // there is no service or it refused the call. Callable from any thread; does not wait for the
  // user.
  virtual Result<void, NotifyError> show(std::string_view title, std::string_view body) = 0;
};

// org.freedesktop.Notifications on the session bus. A body is escaped as markup when the
// service says it interprets markup, so that user texts with "<" or "&" show as typed.
class LibnotifyNotifier final : public Notifier {
 public:
  // `app_name` is the application name the service shows with each notification.
  explicit LibnotifyNotifier(std::string app_name = "Quivermarsh");
  Result<void, NotifyError> show(std::string_view title, std::string_view body) override;

 private:
  std::string app_name_;
  std::mutex mutex_;  // libnotify's initialisation and capability cache are not thread-safe
};

// One notification as the recording notifier kept it.
struct ShownNotice {
  std::string title;
  std::string body;
  friend bool operator==(const ShownNotice&, const ShownNotice&) = default;
};

// Keeps every notification in the order shown; fails each call while a failure is set.
class RecordingNotifier final : public Notifier {
 public:
  Result<void, NotifyError> show(std::string_view title, std::string_view body) override;

  std::vector<ShownNotice> shown() const;
  void clear();
  void fail_with(std::optional<NotifyError> failure);

 private:
  mutable std::mutex mutex_;
  std::vector<ShownNotice> shown_;
  std::optional<NotifyError> failure_;
};

}  // namespace qm::platform
