// platform/notifier.h — desktop notifications: a title and a body shown by the session's
// notification service. The desktop program uses the freedesktop service through libnotify;
// headless runs and tests record what would have been shown.
#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "qm/core/result.h"

namespace qm::platform {

class Notifier {
 public:
  virtual ~Notifier() = default;
  // Shows one notification with the title as its summary and the body as plain text. Fails with
  // the service's error text (no session bus, no service, a refused call). Callable from any
  // thread; does not wait for the user.
  virtual Result<void, std::string> show(std::string_view title, std::string_view body) = 0;
};

// org.freedesktop.Notifications on the session bus. A body is escaped as markup when the
// service says it interprets markup, so that user texts with "<" or "&" show as typed.
class LibnotifyNotifier final : public Notifier {
 public:
  // `app_name` is the application name the service shows with each notification.
  explicit LibnotifyNotifier(std::string app_name = "Quivermarsh");
  Result<void, std::string> show(std::string_view title, std::string_view body) override;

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

// Keeps every notification in the order shown; fails each call while a failure text is set.
class RecordingNotifier final : public Notifier {
 public:
  Result<void, std::string> show(std::string_view title, std::string_view body) override;

  std::vector<ShownNotice> shown() const;
  void clear();
  void fail_with(std::string text);

 private:
  mutable std::mutex mutex_;
  std::vector<ShownNotice> shown_;
  std::string failure_;
};

}  // namespace qm::platform
