#include "qm/platform/gtk_clipboard.h"

#include <gtk/gtk.h>

#include <cstring>
#include <future>

#include "qm/core/util/secure_memory.h"

namespace qm::platform {
namespace {

constexpr std::string_view kPasswordHintTarget = "x-kde-passwordManagerHint";
constexpr std::string_view kPasswordHintValue = "secret";
constexpr guint kHintInfo = 1;

constexpr std::string_view kNoClipboard =
    "The selected clipboard is not supported with the current system configuration.";
constexpr std::string_view kWriteFailed =
    "Unknown error while interacting with the clipboard: Could not place the specified text to "
    "the clipboard";

// Runs the work on the main context's thread and waits for it there.
template <class F>
auto on_main_thread(F&& work) -> decltype(work()) {
  GMainContext* context = g_main_context_default();
  if (g_main_context_is_owner(context))
    return work();
  using R = decltype(work());
  struct Call {
    F* work;
    std::promise<R> done;
  } call{&work, {}};
  auto future = call.done.get_future();
  g_main_context_invoke(
      context,
      [](gpointer data) -> gboolean {
        auto* c = static_cast<Call*>(data);
        if constexpr (std::is_void_v<R>) {
          (*c->work)();
          c->done.set_value();
        } else {
          c->done.set_value((*c->work)());
        }
        return G_SOURCE_REMOVE;
      },
      &call);
  return future.get();
}

::GtkClipboard* the_clipboard() {
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr)
    return nullptr;
  return gtk_clipboard_get_for_display(display, GDK_SELECTION_CLIPBOARD);
}

// Whether the selection is ours; touched on the main thread only.
bool g_we_own_selection = false;

// The text we offer, owned by GTK from the set call until it calls clear_offer.
struct Offer {
  SecretString text;
};

void provide_offer(::GtkClipboard*, GtkSelectionData* data, guint info, gpointer user_data) {
  const auto* offer = static_cast<const Offer*>(user_data);
  if (info == kHintInfo) {
    gtk_selection_data_set(data, gtk_selection_data_get_target(data), 8,
                           reinterpret_cast<const guchar*>(kPasswordHintValue.data()),
                           static_cast<gint>(kPasswordHintValue.size()));
    return;
  }
  gtk_selection_data_set_text(data, offer->text.view().data(),
                              static_cast<gint>(offer->text.size()));
}

// GTK calls this when we lose the selection, when we clear it and when we replace our own offer.
void clear_offer(::GtkClipboard*, gpointer user_data) {
  g_we_own_selection = false;
  delete static_cast<Offer*>(user_data);
}

Result<void, ClipboardError> write_on_main(std::string_view text, ClipboardContent content) {
  ::GtkClipboard* clipboard = the_clipboard();
  if (clipboard == nullptr)
    return ClipboardError{std::string(kNoClipboard)};
  GtkTargetList* list = gtk_target_list_new(nullptr, 0);
  gtk_target_list_add_text_targets(list, 0);
  if (content == ClipboardContent::kSecret)
    gtk_target_list_add(list, gdk_atom_intern_static_string(kPasswordHintTarget.data()), 0,
                        kHintInfo);
  gint count = 0;
  GtkTargetEntry* targets = gtk_target_table_new_from_list(list, &count);
  gtk_target_list_unref(list);
  auto* offer = new Offer{SecretString(text)};
  const gboolean ok = gtk_clipboard_set_with_data(clipboard, targets, static_cast<guint>(count),
                                                  provide_offer, clear_offer, offer);
  gtk_target_table_free(targets, count);
  if (!ok) {
    delete offer;
    return ClipboardError{std::string(kWriteFailed)};
  }
  g_we_own_selection = true;
  // Plain text may be kept by a clipboard manager after we exit, as users expect of a copy;
  // a secret is never handed over for keeping.
  if (content == ClipboardContent::kPlain)
    gtk_clipboard_set_can_store(clipboard, nullptr, 0);
  return {};
}

std::optional<SecretString> read_on_main() {
  ::GtkClipboard* clipboard = the_clipboard();
  if (clipboard == nullptr)
    return std::nullopt;
  gchar* text = gtk_clipboard_wait_for_text(clipboard);
  if (text == nullptr)
    return std::nullopt;
  const std::size_t length = std::strlen(text);
  SecretString copy(std::string_view(text, length));
  secure_zero(text, length);
  g_free(text);
  return copy;
}

}  // namespace

Result<void, ClipboardError> GtkClipboard::write_text(std::string_view text,
                                                      ClipboardContent content) {
  return on_main_thread([&] { return write_on_main(text, content); });
}

std::optional<SecretString> GtkClipboard::read_text() {
  return on_main_thread([] { return read_on_main(); });
}

void GtkClipboard::clear() {
  on_main_thread([] {
    ::GtkClipboard* clipboard = the_clipboard();
    if (clipboard == nullptr)
      return;
    // Clearing only releases a selection we own; when another client holds the same text
    // (a clipboard manager that took it over), replace it with an empty text instead.
    if (!g_we_own_selection && gtk_clipboard_wait_is_text_available(clipboard)) {
      gtk_clipboard_set_text(clipboard, "", 0);
      return;
    }
    gtk_clipboard_clear(clipboard);
  });
}

}  // namespace qm::platform
