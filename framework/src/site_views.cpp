/*
 * Puts web sites into a window as WebKit views below a bar, and decides what those views may open.
 * SiteContext owns the web context that its views share; add_view hooks a view up through
 * watch_site_view before its first load, so every later signal finds its handlers. Navigations are
 * filtered by site_navigation_allowed and new windows by new_window_answer. A failed load is
 * replaced by the error page, whose state travels as data on the view itself.
 */
#include "qm/framework/site_views.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <utility>

#include "qm/core/net/web_url.h"
#include "qm/framework/site_error_page.h"
#include "qm/framework/window_manager.h"

namespace qm::framework {
namespace {

// Gives an empty string when the request or its address is missing, so callers can compare and
// parse without a null check.
std::string uri_of(WebKitNavigationAction* action) {
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const char* uri = request != nullptr ? webkit_uri_request_get_uri(request) : nullptr;
  return uri != nullptr ? uri : "";
}

// Null until watch_site_view has attached the hooks; the view owns them, so the pointer must not
// outlive it.
SiteViewHooks* hooks_of(WebKitWebView* view) {
  return static_cast<SiteViewHooks*>(g_object_get_data(G_OBJECT(view), "qm-site-hooks"));
}

// Our error page in a view: asked for by a failed load, then on screen once its load commits,
// and gone with the next navigation. Only while it is on screen does its "用浏览器打开" link
// reach the system's browser; a site's own new windows never do.
enum class ErrorPage : std::intptr_t { kNone, kPending, kShown };
constexpr const char* kErrorPageKey = "qm-error-page";
constexpr const char* kErrorUriKey = "qm-error-uri";
// On the web context: the tokens its views' error pages are drawn with.
constexpr const char* kPageTokensKey = "qm-page-tokens";

// The state is stored as a number in the pointer slot. A view that never had an error page yields
// null, which reads back as kNone because that is the enum's zero value.
ErrorPage error_page_of(WebKitWebView* view) {
  return static_cast<ErrorPage>(
      reinterpret_cast<std::intptr_t>(g_object_get_data(G_OBJECT(view), kErrorPageKey)));
}

void set_error_page(WebKitWebView* view, ErrorPage state) {
  g_object_set_data(G_OBJECT(view), kErrorPageKey,
                    reinterpret_cast<gpointer>(static_cast<std::intptr_t>(state)));
}

// Take a load that fails: show_error_page sets kPending, the start of the replacement load leaves
// that alone, and its commit makes it kShown. When the user then retries, the next start finds
// kShown and returns to kNone. Clearing on every start instead would lose the pending page before
// it appeared.
void follow_error_page(WebKitWebView* view, WebKitLoadEvent event) {
  const ErrorPage state = error_page_of(view);
  if (event == WEBKIT_LOAD_STARTED && state == ErrorPage::kShown)
    set_error_page(view, ErrorPage::kNone);
  else if (event == WEBKIT_LOAD_COMMITTED && state == ErrorPage::kPending)
    set_error_page(view, ErrorPage::kShown);
}

// The address whose error page the view shows, if it shows one.
const char* error_page_uri(WebKitWebView* view) {
  if (error_page_of(view) != ErrorPage::kShown)
    return nullptr;
  return static_cast<const char*>(g_object_get_data(G_OBJECT(view), kErrorUriKey));
}

void show_error_page(WebKitWebView* view, const char* uri, const std::string& reason,
                     const std::string& detail) {
  // The view keeps its own copy, since the signal's string is only lent for the length of the
  // handler. It is what on_create later compares a clicked link with.
  g_object_set_data_full(G_OBJECT(view), kErrorUriKey, g_strdup(uri), g_free);
  // Must come before the load below: only a pending page is promoted to shown when a load commits.
  set_error_page(view, ErrorPage::kPending);
  // The tokens hang on the context rather than the view, so popups, which share their opener's
  // context, get the same look.
  const auto* tokens = static_cast<const std::string*>(
      g_object_get_data(G_OBJECT(webkit_web_view_get_context(view)), kPageTokensKey));
  const std::string html = site_error_page_html(uri, reason, detail, tokens ? *tokens : "");
  // Passing the failed address as the content address keeps it as the view's address, although the
  // markup comes from here.
  webkit_web_view_load_alternate_html(view, html.c_str(), uri, nullptr);
}

// A load the user or a rule stopped, or one handed to a download or plug-in, is no failure to
// show.
bool worth_a_page(const GError* error) {
  if (error == nullptr)
    return true;
  if (error->domain == WEBKIT_POLICY_ERROR || error->domain == WEBKIT_PLUGIN_ERROR ||
      error->domain == WEBKIT_DOWNLOAD_ERROR)
    return false;
  return !(error->domain == WEBKIT_NETWORK_ERROR && error->code == WEBKIT_NETWORK_ERROR_CANCELLED);
}

// TRUE tells WebKit the failure has been dealt with, which keeps its built-in error page away;
// FALSE leaves the matter to it. The error's own message becomes the small print below the
// translated reason.
gboolean on_load_failed(WebKitWebView* view, WebKitLoadEvent, const char* uri, GError* error,
                        gpointer) {
  if (uri == nullptr || !worth_a_page(error))
    return FALSE;
  show_error_page(view, uri, site_failure_reason(error), error != nullptr ? error->message : "");
  return TRUE;
}

gboolean on_tls_failed(WebKitWebView* view, const char* uri, GTlsCertificate*, GTlsCertificateFlags,
                       gpointer) {
  if (uri == nullptr)
    return FALSE;
  show_error_page(view, uri, kSiteTlsFailure, "");
  return TRUE;
}

// Reports both the start and the end of a load through the same hook, which receives just the
// address and is not told which of the two it was. The error page state is updated for the other
// events too, hence the call ahead of the filter.
void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  follow_error_page(view, event);
  if (event != WEBKIT_LOAD_STARTED && event != WEBKIT_LOAD_FINISHED)
    return;
  SiteViewHooks* hooks = hooks_of(view);
  const char* uri = webkit_web_view_get_uri(view);
  if (hooks != nullptr && hooks->page_load && uri != nullptr)
    hooks->page_load(uri);
}

// Looks at navigations alone; new windows are answered in on_create and responses keep WebKit's
// default handling. Returning FALSE also means default handling, so a refusal has to call ignore
// and return TRUE.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION)
    return FALSE;
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  if (site_navigation_allowed(uri_of(action)))
    return FALSE;
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

// Declared ahead because the two need each other: on_create watches the popup it makes, and
// watching a view connects on_create.
void watch_site_view(WebKitWebView* view, SiteViewHooks hooks);

GtkWidget* on_create(WebKitWebView* view, WebKitNavigationAction* action, gpointer) {
  const std::string uri = uri_of(action);
  SiteViewHooks* hooks = hooks_of(view);
  const char* failed = error_page_uri(view);
  // The browser link on our error page asks for a new window with exactly the failed address. This
  // test has to precede new_window_answer, which would open an http address as a popup instead of
  // handing it over.
  if (failed != nullptr && uri == failed) {
    if (hooks != nullptr && hooks->hand_over)
      hooks->hand_over(uri);
    return nullptr;
  }
  switch (new_window_answer(uri)) {
    case NewWindowAnswer::kHandOver:
      if (hooks != nullptr && hooks->hand_over)
        hooks->hand_over(uri);
      return nullptr;
    case NewWindowAnswer::kDeny:
      return nullptr;
    case NewWindowAnswer::kOpen:
      break;
  }
  // The engine has no window of its own for popups: a related view (same context, same
  // session, window.opener intact) in a plain window of ours, with the same rules.
  GtkWidget* popup = webkit_web_view_new_with_related_view(view);
  // The popup passes on its opener's hand_over, so windows opened from it obey the same rules, but
  // its page_load stays empty and its loads are not reported.
  watch_site_view(WEBKIT_WEB_VIEW(popup),
                  {.page_load = {}, .hand_over = hooks != nullptr ? hooks->hand_over : nullptr});
  // The window is made only when WebKit says the popup is ready, so nothing empty flashes up
  // before that.
  g_signal_connect(popup, "ready-to-show", G_CALLBACK(+[](WebKitWebView* v, gpointer) {
                     GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
                     gtk_window_set_default_size(GTK_WINDOW(window), 1000, 720);
                     gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(v));
                     gtk_widget_show_all(window);
                   }),
                   nullptr);
  g_signal_connect(popup, "close", G_CALLBACK(+[](WebKitWebView* v, gpointer) {
                     GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(v));
                     // A view that was never put into a window is its own toplevel, in which case
                     // the view itself is destroyed.
                     gtk_widget_destroy(GTK_IS_WINDOW(top) ? top : GTK_WIDGET(v));
                   }),
                   nullptr);
  return popup;
}

void watch_site_view(WebKitWebView* view, SiteViewHooks hooks) {
  // The hooks move to the heap and are deleted by the view's data slot, so they live as long as
  // the view does.
  g_object_set_data_full(G_OBJECT(view), "qm-site-hooks", new SiteViewHooks(std::move(hooks)),
                         [](gpointer p) { delete static_cast<SiteViewHooks*>(p); });
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
  g_signal_connect(view, "load-failed", G_CALLBACK(on_load_failed), nullptr);
  g_signal_connect(view, "load-failed-with-tls-errors", G_CALLBACK(on_tls_failed), nullptr);
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
  g_signal_connect(view, "create", G_CALLBACK(on_create), nullptr);
}

// Places every child view of the overlay below the bar, in whole logical pixels: GTK 3's scale
// is an integer, so the physical bounds only divide.
gboolean place_site_view(GtkOverlay* overlay, GtkWidget*, GdkRectangle* allocation, gpointer) {
  // GTK reports logical pixels while site_view_bounds works in physical ones, so sizes are
  // multiplied by the scale and the result divided again. With a bar of 40 and scale 2, an 800 by
  // 600 overlay becomes 1600 by 1200, the bounds start at 80 with height 1120, and the view gets y
  // 40 and height 560.
  const int scale = std::max(1, gtk_widget_get_scale_factor(GTK_WIDGET(overlay)));
  const ViewBounds b = site_view_bounds(
      std::int64_t{gtk_widget_get_allocated_width(GTK_WIDGET(overlay))} * scale,
      std::int64_t{gtk_widget_get_allocated_height(GTK_WIDGET(overlay))} * scale, scale);
  allocation->x = static_cast<int>(b.x / scale);
  allocation->y = static_cast<int>(b.y / scale);
  allocation->width = static_cast<int>(std::max<std::int64_t>(1, b.width / scale));
  allocation->height = static_cast<int>(std::max<std::int64_t>(1, b.height / scale));
  return TRUE;
}

}  // namespace

// Rounds to whole pixels and clamps at the limits of int32, because converting a double outside
// that range is undefined. NaN fails every comparison, so it needs its own test first.
std::int32_t site_bar_height(double scale) {
  const double px = std::round(kSiteBarHeight * scale);
  if (std::isnan(px))
    return 0;
  if (px >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
    return std::numeric_limits<std::int32_t>::max();
  if (px <= static_cast<double>(std::numeric_limits<std::int32_t>::min()))
    return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(px);
}

// Width and height never drop below 1. With a bar of 40 and a client height of 30, the view still
// starts at 40 and is 1 high.
ViewBounds site_view_bounds(std::int64_t client_width, std::int64_t client_height, double scale) {
  const std::int64_t bar = site_bar_height(scale);
  return {0, bar, std::max<std::int64_t>(client_width, 1),
          std::max<std::int64_t>(client_height - bar, 1)};
}

NewWindowAnswer new_window_answer(const std::string& url) {
  const auto scheme = core::net::url_scheme(url);
  if (!scheme)
    return NewWindowAnswer::kDeny;
  if (*scheme == "http" || *scheme == "https" || *scheme == "blob")
    return NewWindowAnswer::kOpen;
  // The length test combined with the comparison admits the exact blank page, in any letter case;
  // a longer address such as one with a fragment is denied.
  if (*scheme == "about")
    return url.size() == 11 && g_ascii_strncasecmp(url.c_str(), "about:blank", 11) == 0
               ? NewWindowAnswer::kOpen
               : NewWindowAnswer::kDeny;
  if (*scheme == "mailto" || *scheme == "tel")
    return NewWindowAnswer::kHandOver;
  return NewWindowAnswer::kDeny;
}

// A deny list: a site may go anywhere except to the app's own scheme and local files. An address
// without a scheme is let through.
bool site_navigation_allowed(const std::string& url) {
  const auto scheme = core::net::url_scheme(url);
  return !scheme || (*scheme != kAppScheme && *scheme != "file");
}

SiteContext::SiteContext(const WebsiteDataFolders& folders, std::string page_tokens) {
  WebKitWebsiteDataManager* data = private_website_data(folders);
  if (!webkit_website_data_manager_is_ephemeral(data)) {
    // Sign-ins must survive a restart: cookies kept on disk beside the sites' other data.
    const std::string cookies = (folders.data / "cookies.sqlite").string();
    webkit_cookie_manager_set_persistent_storage(
        webkit_website_data_manager_get_cookie_manager(data), cookies.c_str(),
        WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  }
  context_ = webkit_web_context_new_with_website_data_manager(data);
  // The context holds its own reference to the data manager, so ours is released here.
  g_object_unref(data);
  g_object_set_data_full(G_OBJECT(context_), kPageTokensKey,
                         new std::string(std::move(page_tokens)),
                         [](gpointer p) { delete static_cast<std::string*>(p); });
}

SiteContext::~SiteContext() {
  if (context_ != nullptr)
    g_object_unref(context_);
}

WebKitWebView* SiteContext::add_view(Window& window, const std::string& url, SiteViewHooks hooks) {
  GtkWidget* layer = window.child_layer();
  if (layer == nullptr)
    return nullptr;
  // Marks the layer so the position handler is connected once, however many views are added. The
  // value only has to be non-null.
  if (g_object_get_data(G_OBJECT(layer), "qm-site-layout") == nullptr) {
    g_signal_connect(layer, "get-child-position", G_CALLBACK(place_site_view), nullptr);
    g_object_set_data(G_OBJECT(layer), "qm-site-layout", layer);
  }
  // A plain content manager: no script message handler, no injected script.
  auto* view =
      WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_, nullptr));
  watch_site_view(view, std::move(hooks));
  gtk_overlay_add_overlay(GTK_OVERLAY(layer), GTK_WIDGET(view));
  // A new view starts hidden, though it begins loading at once; showing it is left to the caller.
  gtk_widget_hide(GTK_WIDGET(view));
  webkit_web_view_load_uri(view, url.c_str());
  return view;
}

void SiteContext::clear_all(std::function<void()> done) {
  WebKitWebsiteDataManager* data = webkit_web_context_get_website_data_manager(context_);
  // A time span of 0 clears data of any age. The callback travels as a heap copy, because clearing
  // ends after this method has returned; the lambda takes ownership, and runs it whether or not
  // clearing succeeded.
  webkit_website_data_manager_clear(
      data, WEBKIT_WEBSITE_DATA_ALL, 0, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer user) {
        std::unique_ptr<std::function<void()>> finished(static_cast<std::function<void()>*>(user));
        (void)webkit_website_data_manager_clear_finish(WEBKIT_WEBSITE_DATA_MANAGER(source), result,
                                                       nullptr);  // nothing is left to retry
        if (*finished)
          (*finished)();
      },
      new std::function<void()>(std::move(done)));
}

}  // namespace qm::framework
