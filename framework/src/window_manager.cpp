#include "qm/framework/window_manager.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "bridge_script.h"
#include "kept_notices.h"
#include "qm/core/crypto/random.h"
#include "qm/core/util/base64.h"
#include "qm/core/util/hex.h"
#include "qm/core/util/secure_memory.h"
#include "qm/core/util/secure_text.h"
#include "qm/core/util/text.h"
#include "qm/framework/file_drag_events.h"
#include "qm/framework/file_drops.h"
#include "qm/framework/incoming_wipe.h"
#include "qm/framework/main_thread.h"
#include "qm/framework/website_data.h"

namespace qm::framework {
namespace {

constexpr const char* kMalformedCall = "\"bridge: malformed call\"";
constexpr const char* kAnswerLost = "\"blocking task panicked\"";

std::string launch_key() {
  std::array<std::uint8_t, 32> bytes{};
  if (!core::random_fill(bytes).ok())
    return {};
  return hex_encode(bytes);
}

std::string property_text(JSCValue* object, const char* name) {
  JSCValue* v = jsc_value_object_get_property(object, name);
  std::string out;
  if (v != nullptr && jsc_value_is_string(v)) {
    char* s = jsc_value_to_string(v);
    out = s;
    g_free(s);
  }
  if (v != nullptr)
    g_object_unref(v);
  return out;
}

// The text of the member that carries a call's arguments, which may hold a secret typed into
// the page: the engine's copy is zeroed as soon as ours exists. Ours starts on the heap, so that
// the moves that carry it to the dispatcher hand one buffer along.
std::string argument_text(JSCValue* object, const char* name) {
  JSCValue* v = jsc_value_object_get_property(object, name);
  std::string out;
  if (v != nullptr && jsc_value_is_string(v)) {
    char* s = jsc_value_to_string(v);
    const std::size_t length = std::strlen(s);
    out.reserve(std::max<std::size_t>(length, 32));
    out.assign(s, length);
    wipe_incoming(IncomingBuffer::kEngineText, s, length);
    g_free(s);
  }
  if (v != nullptr)
    g_object_unref(v);
  return out;
}

// Whether the call presents this launch's key; compared in constant time, so that a page that
// guesses cannot learn it from how long a refusal takes.
bool has_launch_key(JSCValue* object, const std::string& key) {
  return !key.empty() && equal_in_constant_time(property_text(object, "key"), key);
}

std::map<std::string, std::string> property_headers(JSCValue* object) {
  std::map<std::string, std::string> out;
  JSCValue* headers = jsc_value_object_get_property(object, "headers");
  if (headers == nullptr)
    return out;
  if (jsc_value_is_object(headers)) {
    gchar** names = jsc_value_object_enumerate_properties(headers);
    for (gchar** n = names; n != nullptr && *n != nullptr; ++n) {
      out[ascii_lower(*n)] = property_text(headers, *n);
    }
    g_strfreev(names);
  }
  g_object_unref(headers);
  return out;
}

// A notice on its way into a page, until the page says how many listeners heard it. The
// notices are held weakly: the manager may be gone by the time the page answers.
struct NoticeSent {
  std::weak_ptr<KeptNotices> notices;
  std::string label;
  std::string name;
  std::uint64_t seq;
};

// A window the user closed or that was hidden otherwise is done with what it was opened for:
// the notices kept for it then go.
struct HiddenWindow {
  std::weak_ptr<KeptNotices> notices;
  std::string label;
};

void forget_notices_on_hide(GtkWidget* window, const std::shared_ptr<KeptNotices>& notices,
                            const std::string& label) {
  g_signal_connect_data(
      window, "hide", G_CALLBACK(+[](GtkWidget*, gpointer data) {
        const auto* hidden = static_cast<HiddenWindow*>(data);
        if (auto kept = hidden->notices.lock())
          kept->forget(hidden->label);
      }),
      new HiddenWindow{notices, label},
      [](gpointer data, GClosure*) { delete static_cast<HiddenWindow*>(data); }, G_CONNECT_DEFAULT);
}

void on_notice_delivered(GObject* view, GAsyncResult* result, gpointer data) {
  const std::unique_ptr<NoticeSent> sent(static_cast<NoticeSent*>(data));
  GError* error = nullptr;
  JSCValue* value =
      webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error);
  // A page that is still loading, or whose listener is not there yet, leaves the notice kept.
  const bool heard =
      value != nullptr && jsc_value_is_number(value) && jsc_value_to_int32(value) > 0;
  if (value != nullptr)
    g_object_unref(value);
  if (error != nullptr)
    g_error_free(error);
  if (auto notices = sent->notices.lock(); notices && heard)
    notices->heard(sent->label, sent->name, sent->seq);
}

}  // namespace

struct WindowManager::Impl {
  const AssetSource& assets;
  CommandHandler& commands;
  std::string key;
  WebKitWebContext* context = nullptr;
  std::map<std::string, std::unique_ptr<Window>, std::less<>> windows;
  std::shared_ptr<KeptNotices> notices = std::make_shared<KeptNotices>();

  Impl(const AssetSource& a, CommandHandler& c, std::string k)
      : assets(a), commands(c), key(std::move(k)) {}

  bool is_own_view(WebKitWebView* view) const {
    for (const auto& [label, window] : windows)
      if (window->web_view() == view)
        return true;
    return false;
  }

  static void serve_asset(WebKitURISchemeRequest* request, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    // The embedded pages carry the bridge's key: only the program's own windows get them.
    if (!self->is_own_view(webkit_uri_scheme_request_get_web_view(request))) {
      GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED, "refused");
      webkit_uri_scheme_request_finish_error(request, error);
      g_error_free(error);
      return;
    }
    std::string path = webkit_uri_scheme_request_get_path(request);
    while (!path.empty() && path.front() == '/')
      path.erase(0, 1);
    if (path.empty())
      path = "index.html";
    const auto asset = self->assets.find(path);
    if (!asset) {
      GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
      webkit_uri_scheme_request_finish_error(request, error);
      g_error_free(error);
      return;
    }
    // The bytes live in the program's read-only data for the whole run: no copy needed.
    GInputStream* stream = g_memory_input_stream_new_from_data(
        asset->bytes.data(), static_cast<gssize>(asset->bytes.size()), nullptr);
    webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(asset->bytes.size()),
                                     asset->mime_type.c_str());
    g_object_unref(stream);
  }

  void init_context() {
    WebKitWebsiteDataManager* data = private_website_data(default_website_data_folders());
    context = webkit_web_context_new_with_website_data_manager(data);
    g_object_unref(data);
    webkit_web_context_register_uri_scheme(context, std::string(kAppScheme).c_str(), serve_asset,
                                           this, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security,
                                                          std::string(kAppScheme).c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security,
                                                                std::string(kAppScheme).c_str());
  }

  struct CallContext {
    Impl* impl;
    std::string label;
    WebKitWebView* view;
  };

  static gboolean on_message(WebKitUserContentManager*, JSCValue* value,
                             WebKitScriptMessageReply* reply, gpointer data) {
    auto* ctx = static_cast<CallContext*>(data);
    ctx->impl->handle_message(*ctx, value, reply);
    return TRUE;
  }

  static bool from_own_origin(WebKitWebView* view) {
    const char* uri = webkit_web_view_get_uri(view);
    const std::string prefix = std::string(kAppOrigin) + "/";
    return uri != nullptr && std::strncmp(uri, prefix.c_str(), prefix.size()) == 0;
  }

  void handle_message(const CallContext& ctx, JSCValue* value, WebKitScriptMessageReply* reply) {
    // Refuse calls from pages the view navigated to outside the program's origin, and calls
    // that do not carry this launch's key.
    if (!jsc_value_is_object(value) || !from_own_origin(ctx.view) || !has_launch_key(value, key)) {
      webkit_script_message_reply_return_error_message(reply, "Command not allowed");
      return;
    }
    if (jsc_value_object_has_property(value, "claim")) {
      answer_claim(ctx.label, property_text(value, "claim"), jsc_value_get_context(value), reply);
      return;
    }
    BridgeCall call;
    call.command = property_text(value, "cmd");
    call.headers = property_headers(value);
    call.window_label = ctx.label;
    // Byte bodies travel as base64 text: the script-message channel carries typed arrays
    // only as plain objects of numbered members.
    if (jsc_value_object_has_property(value, "body64")) {
      std::string body64 = argument_text(value, "body64");
      auto bytes = base64_decode(body64);
      wipe_incoming(IncomingBuffer::kCallText, body64);
      if (!bytes) {
        webkit_script_message_reply_return_error_message(reply, "bridge: malformed body");
        return;
      }
      call.payload = std::move(*bytes);
    } else {
      call.payload = argument_text(value, "args");
    }

    JSCContext* js = jsc_value_get_context(value);
    g_object_ref(js);
    webkit_script_message_reply_ref(reply);
    Reply handle(
        [js, reply](BridgeAnswer answer) {
          // Shared, since a secret answer cannot be copied into the main loop's callback.
          auto shared = std::make_shared<BridgeAnswer>(std::move(answer));
          post_to_main([js, reply, shared] {
            deliver(js, reply, *shared);
            webkit_script_message_reply_unref(reply);
            g_object_unref(js);
          });
        },
        kAnswerLost);
    if (call.command.empty()) {
      handle.answer(ErrorAnswer{kMalformedCall});
      return;
    }
    commands.call(std::move(call), std::move(handle));
  }

  // A listener of the page is there now: the notice of its name that no listener heard, if
  // any, goes to the page with the answer (an empty text without one).
  void answer_claim(const std::string& label, const std::string& name, JSCContext* js,
                    WebKitScriptMessageReply* reply) {
    const auto claimed = notices->claim(label, name, KeptNotices::Clock::now());
    const std::string text =
        claimed ? claimed_notice(claimed->seq, claimed->age.count(), claimed->payload_json) : "";
    JSCValue* result = jsc_value_new_string(js, text.c_str());
    webkit_script_message_reply_return_value(reply, result);
    g_object_unref(result);
  }

  // An event aimed at one window is a notice: kept until a listener of that window's page
  // hears it or claims it, so that a page that was loading, or not yet showing the view that
  // listens, still learns of it.
  void deliver_notice(const std::string& label, const std::string& name,
                      const std::string& payload_json) {
    auto it = windows.find(label);
    if (it == windows.end() || it->second->widget() == nullptr)
      return;
    const std::uint64_t seq = notices->keep(label, name, payload_json, KeptNotices::Clock::now());
    const std::string script = notice_script(name, payload_json, seq);
    webkit_web_view_evaluate_javascript(
        it->second->web_view(), script.c_str(), static_cast<gssize>(script.size()), nullptr,
        nullptr, nullptr, on_notice_delivered, new NoticeSent{notices, label, name, seq});
  }

  static void deliver(JSCContext* js, WebKitScriptMessageReply* reply, const BridgeAnswer& answer) {
    JSCValue* result = nullptr;
    if (const auto* bytes = std::get_if<BytesAnswer>(&answer)) {
      // Appended, not "b" + text: GCC 12 warns falsely (-Wrestrict) on a literal plus a string.
      std::string text = "b";
      text += base64_encode(bytes->bytes);
      result = jsc_value_new_string(js, text.c_str());
    } else {
      const auto* secret = std::get_if<SecretJsonAnswer>(&answer);
      const bool ok = secret != nullptr || std::holds_alternative<JsonAnswer>(answer);
      const std::string_view json = secret != nullptr ? secret->json.view()
                                    : ok              ? std::get<JsonAnswer>(answer).json
                                                      : std::get<ErrorAnswer>(answer).json;
      std::string text;
      text.reserve(json.size() + 1);
      text.push_back(ok ? 'o' : 'e');
      text.append(json);
      result = jsc_value_new_string(js, text.c_str());
      if (secret != nullptr)
        secure_zero(text.data(), text.capacity());
    }
    webkit_script_message_reply_return_value(reply, result);
    g_object_unref(result);
  }
};

WindowManager::WindowManager(const AssetSource& assets, CommandHandler& commands)
    : bridge_key_(launch_key()) {
  impl_ = std::make_unique<Impl>(assets, commands, bridge_key_);
  impl_->init_context();
}

WindowManager::~WindowManager() {
  impl_->windows.clear();
  if (impl_->context != nullptr)
    g_object_unref(impl_->context);
}

namespace {

gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  auto* handlers = static_cast<WindowHandlers*>(data);
  return handlers->close_requested && handlers->close_requested() ? TRUE : FALSE;
}

gboolean on_focus_out(GtkWidget*, GdkEvent*, gpointer data) {
  auto* handlers = static_cast<WindowHandlers*>(data);
  if (handlers->focus_lost)
    handlers->focus_lost();
  return FALSE;
}

// A window that is not resizable keeps the size it was built with. GTK holds a window it is
// told is not resizable to the largest of its default size, its content's natural size and the
// size it last had, and asks the window manager for exactly that: one larger size, from the
// web view's size request at the first show or from a configure, and the window keeps it for
// good (the panel came up 28 pixels higher on a loaded machine). So GTK is not told; equal
// minimum and maximum sizes hold the window to the size it was built with, which the window
// manager also reads as not resizable, and the page scrolls inside.
void set_size_limits(GtkWindow* window, const WindowSpec& spec) {
  GdkGeometry geometry{};
  if (!spec.resizable) {
    geometry.min_width = geometry.max_width = spec.width;
    geometry.min_height = geometry.max_height = spec.height;
    gtk_window_set_geometry_hints(
        window, nullptr, &geometry,
        static_cast<GdkWindowHints>(GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE));
  } else if (spec.min_width || spec.min_height) {
    geometry.min_width = spec.min_width.value_or(0);
    geometry.min_height = spec.min_height.value_or(0);
    gtk_window_set_geometry_hints(window, nullptr, &geometry, GDK_HINT_MIN_SIZE);
  }
}

void apply_spec(GtkWindow* window, const WindowSpec& spec) {
  gtk_window_set_title(window, spec.title.c_str());
  gtk_window_set_default_size(window, spec.width, spec.height);
  set_size_limits(window, spec);
  if (!spec.minimizable && !spec.maximizable)
    gtk_window_set_type_hint(window, GDK_WINDOW_TYPE_HINT_DIALOG);
  gtk_window_set_decorated(window, spec.decorated);
  gtk_window_set_keep_above(window, spec.always_on_top);
  gtk_window_set_skip_taskbar_hint(window, spec.skip_taskbar);
  gtk_window_set_skip_pager_hint(window, spec.skip_taskbar);
  // Not taking the focus when shown must not mean never taking it: the panel is focused on
  // purpose after it is placed, and its search field needs the keyboard.
  gtk_window_set_focus_on_map(window, spec.take_focus);
  if (spec.centered)
    gtk_window_set_position(window, GTK_WIN_POS_CENTER);
}

void tell_page_of_file_drags(Window& window) {
  auto tell = [&window](std::string_view event, const std::vector<std::string>& paths) {
    window.run_script(event_script(event, drag_paths_payload(paths)));
  };
  forward_file_drops(window.web_view(),
                     {.entered = [tell](const auto& paths) { tell(kDragEnterEvent, paths); },
                      .left = [tell] { tell(kDragLeaveEvent, {}); },
                      .dropped = [tell](const auto& paths) { tell(kDragDropEvent, paths); }});
}

}  // namespace

std::optional<std::string> WindowManager::create(const WindowSpec& spec) {
  if (impl_->windows.contains(spec.label))
    return "a window labelled " + spec.label + " exists";
  // A new page starts without what was kept for an earlier window of its label.
  impl_->notices->forget(spec.label);

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  const std::string allow = std::string(kAppOrigin) + "/*";
  const char* allow_list[] = {allow.c_str(), nullptr};
  WebKitUserScript* script = webkit_user_script_new(
      bridge_script(bridge_key_).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);

  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", impl_->context,
                                            "user-content-manager", content, nullptr));
  g_object_unref(content);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  apply_spec(GTK_WINDOW(window), spec);
  GtkWidget* overlay = nullptr;
  if (spec.child_views) {
    overlay = gtk_overlay_new();
    gtk_container_add(GTK_CONTAINER(overlay), GTK_WIDGET(view));
    gtk_container_add(GTK_CONTAINER(window), overlay);
  } else {
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  }

  auto owned = std::unique_ptr<Window>(new Window(spec, window, view, overlay));
  Window* w = owned.get();
  auto* call_context = new Impl::CallContext{impl_.get(), spec.label, view};
  webkit_user_content_manager_register_script_message_handler_with_reply(
      content, std::string(kBridgeHandlerName).c_str(), nullptr);
  g_signal_connect_data(
      content, ("script-message-with-reply-received::" + std::string(kBridgeHandlerName)).c_str(),
      G_CALLBACK(Impl::on_message), call_context,
      [](gpointer data, GClosure*) { delete static_cast<Impl::CallContext*>(data); },
      G_CONNECT_DEFAULT);
  g_signal_connect(window, "delete-event", G_CALLBACK(on_delete), &w->handlers_);
  g_signal_connect(window, "focus-out-event", G_CALLBACK(on_focus_out), &w->handlers_);
  forget_notices_on_hide(window, impl_->notices, spec.label);
  g_signal_connect(window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                     // Closed by the user or destroyed by us: every later request skips it.
                     auto* self = static_cast<Window*>(data);
                     self->window_ = nullptr;
                     if (self->handlers_.destroyed)
                       self->handlers_.destroyed();
                   }),
                   w);

  if (spec.file_drops)
    tell_page_of_file_drags(*w);
  impl_->windows.emplace(spec.label, std::move(owned));
  webkit_web_view_load_uri(view, (std::string(kAppOrigin) + "/" + spec.url).c_str());
  if (spec.visible)
    w->show();
  return std::nullopt;
}

Window* WindowManager::find(std::string_view label) {
  auto it = impl_->windows.find(label);
  if (it == impl_->windows.end())
    return nullptr;
  if (it->second->widget() == nullptr) {
    impl_->windows.erase(it);
    return nullptr;
  }
  return it->second.get();
}

void WindowManager::destroy(std::string_view label) {
  auto it = impl_->windows.find(label);
  if (it == impl_->windows.end())
    return;
  std::unique_ptr<Window> window = std::move(it->second);
  impl_->windows.erase(it);
  impl_->notices->forget(label);
  if (window->widget() != nullptr)
    gtk_widget_destroy(window->widget());
}

void WindowManager::emit(std::string name, std::string payload_json,
                         std::optional<std::string> label) {
  post_to_main(
      [this, name = std::move(name), payload = std::move(payload_json), label = std::move(label)] {
        if (label) {
          impl_->deliver_notice(*label, name, payload);
          return;
        }
        const std::string script = event_script(name, payload);
        for (auto& [window_label, window] : impl_->windows)
          if (window->widget() != nullptr)
            window->run_script(script);
      });
}

}  // namespace qm::framework
