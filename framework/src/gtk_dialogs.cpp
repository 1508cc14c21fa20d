/*
 * Shows GTK file choosers and message boxes and gives the caller a plain return value, from
 * whichever thread it calls. Each public method goes through run_chooser or run_message, which
 * pass ask a closure that builds the dialog on the main thread. The signal handlers later feed the
 * user's choice into ask's answer function, which fulfils the promise the caller waits on. A small
 * heap object per dialog carries that answer function to the handlers and is freed by the last
 * handler that needs it.
 */
#include "qm/framework/gtk_dialogs.h"

#include <gtk/gtk.h>

#include <functional>
#include <future>
#include <memory>
#include <system_error>

#include "qm/framework/main_thread.h"

namespace qm::framework {
namespace {

namespace fs = std::filesystem;

// Shows a dialog on the main thread and waits for what it answers. `show` runs there and must
// call its answer function once. On the main thread itself the loop is iterated while waiting,
// so windows, the bridge and the dialog stay served. A dialog whose closure never ran (the loop
// ended first) answers as if cancelled.
template <class T>
T ask(std::function<void(std::function<void(T)>)> show) {
  auto promise = std::make_shared<std::promise<T>>();
  std::future<T> answered = promise->get_future();
  // The promise is shared because std::function needs a copyable closure, and a promise can only
  // be moved.
  std::function<void(T)> answer = [promise](T value) {
    try {
      promise->set_value(std::move(value));
    } catch (const std::future_error&) {
      // Answered already: the first answer stands.
    }
  };
  if (on_main_thread()) {
    show(std::move(answer));
    // Each iteration blocks until some event is dispatched, then the future is polled again. These
    // iterations nest: a second dialog opened from one of them must be answered before this call
    // can return.
    while (answered.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
      g_main_context_iteration(nullptr, TRUE);
  } else {
    post_to_main([show = std::move(show), answer = std::move(answer)]() mutable {
      show(std::move(answer));
    });
  }
  try {
    return answered.get();
  } catch (const std::future_error&) {
    return T{};
  }
}

// The order of parents is the order of preference: the first window that exists, and is visible
// where that is demanded, wins. With null the dialog opens without a parent.
GtkWindow* parent_window(WindowManager& windows, const std::vector<DialogParent>& parents) {
  for (const DialogParent& p : parents) {
    Window* window = windows.find(p.label);
    if (window == nullptr || (p.only_when_visible && !window->is_visible()))
      continue;
    return GTK_WINDOW(window->widget());
  }
  return nullptr;
}

std::vector<fs::path> local_choices(GtkFileChooser* chooser) {
  std::vector<fs::path> out;
  GSList* files = gtk_file_chooser_get_files(chooser);
  for (GSList* l = files; l != nullptr; l = l->next) {
    // A chosen item without a local path yields null and is left out.
    if (gchar* path = g_file_get_path(G_FILE(l->data)); path != nullptr) {
      out.emplace_back(path);
      g_free(path);
    }
  }
  // The caller owns both the list and the GFile references in it.
  g_slist_free_full(files, g_object_unref);
  return out;
}

// Allocated per chooser and owned by its response handler.
struct ChooserRun {
  GtkFileChooserNative* native;
  std::function<void(std::vector<fs::path>)> answer;
};

// Runs once per chooser and takes over the ChooserRun. Any response but ACCEPT leaves the list
// empty, which callers read as cancelled. The paths are read before the unref, since that drops
// the reference keeping the chooser alive.
void on_chooser_response(GtkNativeDialog*, gint response, gpointer data) {
  std::unique_ptr<ChooserRun> run(static_cast<ChooserRun*>(data));
  std::vector<fs::path> chosen;
  if (response == GTK_RESPONSE_ACCEPT)
    chosen = local_choices(GTK_FILE_CHOOSER(run->native));
  g_object_unref(run->native);
  run->answer(std::move(chosen));
}

struct ChooserSetup {
  GtkFileChooserAction action;
  bool multiple = false;
};

std::vector<fs::path> run_chooser(WindowManager& windows, const FileDialogRequest& request,
                                  ChooserSetup setup) {
  // The request is copied into the closure, while windows is held by reference and must outlive
  // the dialog.
  return ask<std::vector<fs::path>>([&windows, request, setup](auto answer) {
    GtkFileChooserNative* native =
        gtk_file_chooser_native_new(request.title.c_str(), parent_window(windows, request.parents),
                                    setup.action, nullptr, nullptr);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(native);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(native), TRUE);
    gtk_file_chooser_set_local_only(chooser, TRUE);
    gtk_file_chooser_set_select_multiple(chooser, setup.multiple);
    // With the error code, a start folder that is missing or unreadable is skipped instead of
    // throwing.
    std::error_code ec;
    if (request.start_folder && fs::is_directory(*request.start_folder, ec))
      gtk_file_chooser_set_current_folder(chooser, request.start_folder->c_str());
    if (setup.action == GTK_FILE_CHOOSER_ACTION_SAVE) {
      gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
      if (!request.suggested_name.empty())
        gtk_file_chooser_set_current_name(chooser, request.suggested_name.c_str());
    }
    auto* run = new ChooserRun{native, std::move(answer)};
    g_signal_connect(native, "response", G_CALLBACK(on_chooser_response), run);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(native));
  });
}

std::optional<fs::path> first_of(std::vector<fs::path> chosen) {
  if (chosen.empty())
    return std::nullopt;
  return std::move(chosen.front());
}

// Shared by the two message handlers. finish lets only the first result through, so the destroy
// that follows a response cannot answer again.
struct MessageRun {
  std::function<void(bool)> answer;
  bool answered = false;
  void finish(bool accepted) {
    if (!answered) {
      answered = true;
      answer(accepted);
    }
  }
};

// Only OK counts as acceptance; Cancel, Escape and closing the window all give false. Destroying
// the dialog runs on_message_destroy, which frees the MessageRun, so data must not be used after
// that call.
void on_message_response(GtkDialog* dialog, gint response, gpointer data) {
  static_cast<MessageRun*>(data)->finish(response == GTK_RESPONSE_OK);
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

// A dialog destroyed without an answer (its parent went first) must still release the caller.
void on_message_destroy(GtkWidget*, gpointer data) {
  std::unique_ptr<MessageRun> run(static_cast<MessageRun*>(data));
  run->finish(false);
}

GtkMessageType message_type(MessageKind kind, bool question) {
  switch (kind) {
    case MessageKind::kWarning:
      return GTK_MESSAGE_WARNING;
    case MessageKind::kError:
      return GTK_MESSAGE_ERROR;
    // Leaves the switch so that a plain question gets the question icon; warnings and errors keep
    // theirs even when they ask.
    case MessageKind::kInfo:
      break;
  }
  return question ? GTK_MESSAGE_QUESTION : GTK_MESSAGE_INFO;
}

// A question with its own captions gets its buttons added after the dialog is made.
GtkButtonsType message_buttons(const MessageRequest& request, bool question) {
  if (!question)
    return GTK_BUTTONS_OK;
  // Without an ok_label the stock OK and Cancel pair is used, and cancel_label has no effect.
  return request.ok_label.empty() ? GTK_BUTTONS_OK_CANCEL : GTK_BUTTONS_NONE;
}

bool run_message(WindowManager& windows, const MessageRequest& request, bool question) {
  return ask<bool>([&windows, request, question](auto answer) {
    // The text is passed through "%s" so that a percent sign in it is not read as a format
    // directive.
    GtkWidget* dialog = gtk_message_dialog_new(
        parent_window(windows, request.parents),
        static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
        message_type(request.kind, question), message_buttons(request, question), "%s",
        request.text.c_str());
    if (question && !request.ok_label.empty()) {
      const std::string cancel = request.cancel_label.empty() ? "_Cancel" : request.cancel_label;
      gtk_dialog_add_buttons(GTK_DIALOG(dialog), cancel.c_str(), GTK_RESPONSE_CANCEL,
                             request.ok_label.c_str(), GTK_RESPONSE_OK, nullptr);
      // Enter on a freshly opened question picks Cancel, so accepting takes a deliberate choice.
      gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
    }
    gtk_window_set_title(GTK_WINDOW(dialog), request.title.c_str());
    auto* run = new MessageRun{std::move(answer)};
    g_signal_connect(dialog, "response", G_CALLBACK(on_message_response), run);
    // Connected besides "response" because the dialog may be destroyed along with its parent,
    // without any response.
    g_signal_connect(dialog, "destroy", G_CALLBACK(on_message_destroy), run);
    gtk_window_present(GTK_WINDOW(dialog));
  });
}

}  // namespace

std::vector<fs::path> GtkDialogs::open_files(const FileDialogRequest& request, bool multiple) {
  return run_chooser(windows_, request, {GTK_FILE_CHOOSER_ACTION_OPEN, multiple});
}

std::optional<fs::path> GtkDialogs::pick_folder(const FileDialogRequest& request) {
  // multiple keeps its default of false here, so first_of drops nothing.
  return first_of(run_chooser(windows_, request, {GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER}));
}

std::vector<fs::path> GtkDialogs::pick_folders(const FileDialogRequest& request) {
  return run_chooser(windows_, request, {GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, true});
}

std::optional<fs::path> GtkDialogs::save_file(const FileDialogRequest& request) {
  return first_of(run_chooser(windows_, request, {GTK_FILE_CHOOSER_ACTION_SAVE}));
}

void GtkDialogs::show_message(const MessageRequest& request) {
  (void)run_message(windows_, request, false);  // closing it is the only answer
}

bool GtkDialogs::confirm(const MessageRequest& request) {
  return run_message(windows_, request, true);
}

}  // namespace qm::framework
