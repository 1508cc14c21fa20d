/*
 * Shows desktop notifications through libnotify, one at a time under a mutex. The first show()
 * connects to the library, and a failed start is tried again on the next call. Each call asks the
 * service whether it reads markup and escapes the body only then.
 */
#include <libnotify/notify.h>

#include <memory>

#include "qm/platform/notifier.h"

namespace qm::platform {
namespace {

struct GErrorFree {
  void operator()(GError* e) const { g_error_free(e); }
};
struct GObjectUnref {
  void operator()(gpointer o) const { g_object_unref(o); }
};

// Whether the service renders markup in bodies; a failed query counts as no.
bool service_reads_markup() {
  GList* caps = notify_get_server_caps();
  bool markup = false;
  for (GList* c = caps; c != nullptr; c = c->next) {
    if (g_strcmp0(static_cast<const char*>(c->data), "body-markup") == 0)
      markup = true;
  }
  // The list and its strings belong to the caller, so both are freed.
  g_list_free_full(caps, g_free);
  return markup;
}

std::string markup_escaped(std::string_view text) {
  // The length is passed because a string_view need not end in a null byte. "a<b" becomes
  // "a&lt;b"; a service without markup would show that literally.
  gchar* escaped = g_markup_escape_text(text.data(), static_cast<gssize>(text.size()));
  std::string out(escaped);
  g_free(escaped);
  return out;
}

}  // namespace

LibnotifyNotifier::LibnotifyNotifier(std::string app_name) : app_name_(std::move(app_name)) {}

Result<void, NotifyError> LibnotifyNotifier::show(std::string_view title, std::string_view body) {
  std::lock_guard lock(mutex_);
  if (!notify_is_initted() && !notify_init(app_name_.c_str()))
    return NotifyError{NotifyErrorCode::kNoService, {}};
  const std::string summary(title);
  const std::string text = service_reads_markup() ? markup_escaped(body) : std::string(body);
  std::unique_ptr<NotifyNotification, GObjectUnref> n(
      notify_notification_new(summary.c_str(), text.c_str(), nullptr));
  GError* raw = nullptr;
  const bool shown = notify_notification_show(n.get(), &raw) != FALSE;
  // Takes over the error whether or not the call succeeded, so each return frees it.
  std::unique_ptr<GError, GErrorFree> error(raw);
  if (!shown)
    return NotifyError{NotifyErrorCode::kNotShown,
                       error && error->message != nullptr ? error->message : ""};
  return {};
}

}  // namespace qm::platform
