#include "qm/framework/file_drops.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <optional>
#include <string_view>

#include "qm/framework/file_drag_events.h"

namespace qm::framework {
namespace {

GdkAtom uri_list_target() {
  return gdk_atom_intern_static_string("text/uri-list");
}

bool offers_uri_list(GdkDragContext* context) {
  for (GList* t = gdk_drag_context_list_targets(context); t != nullptr; t = t->next)
    if (GDK_POINTER_TO_ATOM(t->data) == uri_list_target())
      return true;
  return false;
}

// A drag that begins in a page is the page's own business, to be handled by the engine.
bool is_outside_file_drag(GdkDragContext* context) {
  GtkWidget* source = gtk_drag_get_source_widget(context);
  return (source == nullptr || !WEBKIT_IS_WEB_VIEW(source)) && offers_uri_list(context);
}

// The one drag followed at a time. The context is held, so that a later drag can never be
// mistaken for it by address.
struct DropTracking {
  FileDropHandlers handlers;
  GdkDragContext* context = nullptr;
  // Requests for the drag's data not yet answered: one when it first moves over the view, one
  // more when it is dropped.
  int unanswered = 0;
  bool dropped = false;
  std::optional<std::vector<std::string>> paths{};
  bool inside = false;

  ~DropTracking() { follow(nullptr); }

  void follow(GdkDragContext* next) {
    if (context != nullptr)
      g_object_unref(context);
    context = next != nullptr ? GDK_DRAG_CONTEXT(g_object_ref(next)) : nullptr;
    unanswered = 0;
    dropped = false;
    paths.reset();
    inside = false;
  }

  void enter() {
    if (inside || !paths || paths->empty())
      return;
    inside = true;
    if (handlers.entered)
      handlers.entered(*paths);
  }
};

void ask_for_paths(GtkWidget* view, DropTracking& t, guint time) {
  ++t.unanswered;
  gtk_drag_get_data(view, t.context, uri_list_target(), time);
}

gboolean on_drag_motion(GtkWidget* view, GdkDragContext* context, gint, gint, guint time,
                        gpointer data) {
  auto& t = *static_cast<DropTracking*>(data);
  if (!is_outside_file_drag(context))
    return FALSE;
  if (t.context != context) {
    t.follow(context);
    ask_for_paths(view, t, time);
  }
  t.enter();
  const bool refused = t.paths && t.paths->empty();
  gdk_drag_status(context, refused ? GdkDragAction(0) : GDK_ACTION_COPY, time);
  return TRUE;
}

void on_drag_leave(GtkWidget* view, GdkDragContext* context, guint, gpointer data) {
  auto& t = *static_cast<DropTracking*>(data);
  if (t.context != context)
    return;
  g_signal_stop_emission_by_name(view, "drag-leave");
  // GTK leaves just before a drop too: the drag stays followed until its drop is answered.
  if (t.inside) {
    t.inside = false;
    if (t.handlers.left)
      t.handlers.left();
  }
}

gboolean on_drag_drop(GtkWidget* view, GdkDragContext* context, gint, gint, guint time,
                      gpointer data) {
  auto& t = *static_cast<DropTracking*>(data);
  if (t.context != context)
    return FALSE;
  t.dropped = true;
  ask_for_paths(view, t, time);
  return TRUE;
}

void on_drag_data_received(GtkWidget* view, GdkDragContext* context, gint, gint,
                           GtkSelectionData* selection, guint, guint time, gpointer data) {
  auto& t = *static_cast<DropTracking*>(data);
  if (t.context != context || t.unanswered == 0)
    return;
  g_signal_stop_emission_by_name(view, "drag-data-received");
  --t.unanswered;
  gint length = 0;
  const guchar* bytes = gtk_selection_data_get_data_with_length(selection, &length);
  const std::string_view text =
      bytes != nullptr && length > 0
          ? std::string_view(reinterpret_cast<const char*>(bytes), std::size_t(length))
          : std::string_view{};
  t.paths = local_paths_of_uri_list(text);
  if (!t.dropped) {
    t.enter();
    return;
  }
  if (t.unanswered > 0)
    return;  // the first answer came after the drop; the drop's own answer follows
  const std::vector<std::string> paths = std::move(*t.paths);
  gtk_drag_finish(context, !paths.empty(), FALSE, time);
  t.follow(nullptr);
  if (!paths.empty() && t.handlers.dropped)
    t.handlers.dropped(paths);
}

}  // namespace

void forward_file_drops(WebKitWebView* view, FileDropHandlers handlers) {
  auto* tracking = new DropTracking{.handlers = std::move(handlers)};
  g_object_set_data_full(G_OBJECT(view), "qm-file-drops", tracking,
                         [](gpointer data) { delete static_cast<DropTracking*>(data); });
  g_signal_connect(view, "drag-motion", G_CALLBACK(on_drag_motion), tracking);
  g_signal_connect(view, "drag-leave", G_CALLBACK(on_drag_leave), tracking);
  g_signal_connect(view, "drag-drop", G_CALLBACK(on_drag_drop), tracking);
  g_signal_connect(view, "drag-data-received", G_CALLBACK(on_drag_data_received), tracking);
}

}  // namespace qm::framework
