// The dialogs in real GTK: asked for from a worker thread (and from the main thread itself),
// shown on the main loop, answered here the way a user's click answers them, and their answers
// handed back to the asking thread.
#include "qm/framework/gtk_dialogs.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <thread>

#include "qm/framework/main_thread.h"
#include "qm/framework/testing/main_loop_wait.h"
#include "qm/framework/testing/one_page.h"
#include "qm/testing/temp_dir.h"

namespace qm::framework {
namespace {

namespace fs = std::filesystem;

class NoAssets : public AssetSource {
 public:
  std::optional<Asset> find(std::string_view) const override { return std::nullopt; }
};

// The visible top-level window of the given GTK type, or nullptr.
GtkWindow* shown_window(GType type) {
  GtkWindow* found = nullptr;
  GList* all = gtk_window_list_toplevels();
  for (GList* l = all; l != nullptr; l = l->next) {
    if (G_TYPE_CHECK_INSTANCE_TYPE(l->data, type) && gtk_widget_get_visible(GTK_WIDGET(l->data)))
      found = GTK_WINDOW(l->data);
  }
  g_list_free(all);
  return found;
}

// Iterates the main loop until the window shows or 20 s pass.
GtkWindow* wait_for_window(GType type) {
  GtkWindow* window = nullptr;
  testing::wait_on_main_loop([&] { return (window = shown_window(type)) != nullptr; },
                             std::chrono::seconds(20));
  return window;
}

// Runs `ask` on a worker thread while this thread serves the main loop and answers the dialog
// of `type` with `respond`, then waits for the worker to finish.
template <class T>
T ask_from_worker(const std::function<T()>& ask, GType type,
                  const std::function<void(GtkWindow*)>& respond) {
  std::atomic<bool> done = false;
  T answer{};
  std::thread worker([&] {
    answer = ask();
    done = true;
  });
  GtkWindow* dialog = wait_for_window(type);
  EXPECT_NE(dialog, nullptr) << "the dialog never showed";
  if (dialog != nullptr)
    respond(dialog);
  testing::wait_on_main_loop([&] { return done.load(); }, std::chrono::seconds(20));
  EXPECT_TRUE(done) << "the asking thread was never answered";
  if (!done && dialog != nullptr)
    gtk_widget_destroy(GTK_WIDGET(dialog));
  worker.join();
  return answer;
}

class GtkDialogsTest : public ::testing::Test {
 protected:
  // One hidden main window for the whole suite, never destroyed: its web context may still call
  // into the manager's assets and handler after a test ends.
  static void SetUpTestSuite() {
    if (gtk_init_check(nullptr, nullptr) == FALSE)
      return;
    mark_main_thread();
    windows_ = new WindowManager(*new NoAssets, *new testing::NoCommands);
    WindowSpec spec;
    spec.label = "main";
    spec.url = "index.html";
    spec.title = "Quivermarsh";
    spec.visible = false;
    if (windows_->create(spec))
      windows_ = nullptr;
  }

  void SetUp() override {
    ASSERT_NE(windows_, nullptr) << "no display, or no main window";
    mark_main_thread();
    dialogs_ = std::make_unique<GtkDialogs>(*windows_);
  }

  GtkWidget* main_widget() { return windows_->find("main")->widget(); }

  static inline WindowManager* windows_ = nullptr;
  std::unique_ptr<GtkDialogs> dialogs_;
  test::TempDir dir_;
};

TEST_F(GtkDialogsTest, SaveDialogProposesTheNameInTheStartFolderAndAnswersTheChosenPath) {
  FileDialogRequest request;
  request.title = "保存加水印的副本";
  request.suggested_name = "身份证-水印.jpg";
  request.start_folder = dir_.path();
  request.parents = {{"preview", true}, {"main", false}};
  const auto chosen = ask_from_worker<std::optional<fs::path>>(
      [&] { return dialogs_->save_file(request); }, GTK_TYPE_FILE_CHOOSER_DIALOG,
      [&](GtkWindow* dialog) {
        EXPECT_STREQ(gtk_window_get_title(dialog), "保存加水印的副本");
        EXPECT_EQ(gtk_file_chooser_get_action(GTK_FILE_CHOOSER(dialog)),
                  GTK_FILE_CHOOSER_ACTION_SAVE);
        gchar* name = gtk_file_chooser_get_current_name(GTK_FILE_CHOOSER(dialog));
        EXPECT_STREQ(name, "身份证-水印.jpg");
        g_free(name);
        EXPECT_EQ(gtk_window_get_transient_for(dialog), GTK_WINDOW(main_widget()))
            << "no preview window exists, so the main window owns the dialog";
        // A user clicks once the folder is shown; the chooser checks the folder on accept.
        gchar* folder = nullptr;
        testing::wait_on_main_loop(
            [&] {
              g_free(folder);
              folder = gtk_file_chooser_get_current_folder(GTK_FILE_CHOOSER(dialog));
              return folder != nullptr;
            },
            std::chrono::seconds(10));
        EXPECT_EQ(folder != nullptr ? fs::path(folder) : fs::path(), dir_.path());
        g_free(folder);
        gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
      });
  EXPECT_EQ(chosen, dir_.path() / "身份证-水印.jpg");
}

TEST_F(GtkDialogsTest, ClosingAFileDialogAnswersNothing) {
  FileDialogRequest request;
  request.title = "选择要导入的文件";
  request.start_folder = dir_.path() / "missing";  // not a folder: the dialog starts elsewhere
  const auto files = ask_from_worker<std::vector<fs::path>>(
      [&] { return dialogs_->open_files(request, true); }, GTK_TYPE_FILE_CHOOSER_DIALOG,
      [](GtkWindow* dialog) {
        EXPECT_TRUE(gtk_file_chooser_get_select_multiple(GTK_FILE_CHOOSER(dialog)));
        EXPECT_EQ(gtk_window_get_transient_for(dialog), nullptr) << "no parent was named";
        gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
      });
  EXPECT_TRUE(files.empty());
  EXPECT_FALSE(fs::exists(dir_.path() / "missing")) << "the start folder is never created";

  const auto folder = ask_from_worker<std::optional<fs::path>>(
      [&] { return dialogs_->pick_folder(request); }, GTK_TYPE_FILE_CHOOSER_DIALOG,
      [](GtkWindow* dialog) {
        EXPECT_EQ(gtk_file_chooser_get_action(GTK_FILE_CHOOSER(dialog)),
                  GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER);
        gtk_window_close(dialog);  // closed by the window manager
      });
  EXPECT_EQ(folder, std::nullopt);
}

TEST_F(GtkDialogsTest, QuestionsAnswerTrueOnlyWhenAccepted) {
  struct Case {
    const char* name;
    std::function<void(GtkWindow*)> respond;
    bool accepted;
  };
  const Case kCases[] = {
      {"ok", [](GtkWindow* d) { gtk_dialog_response(GTK_DIALOG(d), GTK_RESPONSE_OK); }, true},
      {"cancel", [](GtkWindow* d) { gtk_dialog_response(GTK_DIALOG(d), GTK_RESPONSE_CANCEL); },
       false},
      {"window_closed",
       [](GtkWindow* d) { gtk_dialog_response(GTK_DIALOG(d), GTK_RESPONSE_DELETE_EVENT); }, false},
      {"destroyed", [](GtkWindow* d) { gtk_widget_destroy(GTK_WIDGET(d)); }, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    MessageRequest request{"清除本机数据", "确定要清除吗？", MessageKind::kWarning, {{"main"}}};
    const bool accepted = ask_from_worker<bool>(
        [&] { return dialogs_->confirm(request); }, GTK_TYPE_MESSAGE_DIALOG,
        [&](GtkWindow* dialog) {
          EXPECT_STREQ(gtk_window_get_title(dialog), "清除本机数据");
          gchar* text = nullptr;
          g_object_get(dialog, "text", &text, nullptr);
          EXPECT_STREQ(text, "确定要清除吗？");
          g_free(text);
          EXPECT_EQ(gtk_window_get_transient_for(dialog), GTK_WINDOW(main_widget()));
          c.respond(dialog);
        });
    EXPECT_EQ(accepted, c.accepted);
  }
}

TEST_F(GtkDialogsTest, AskingOnTheMainThreadKeepsTheLoopRunning) {
  // The answer comes from a loop source while the main thread itself waits in the dialog.
  g_timeout_add(
      20,
      +[](gpointer) -> gboolean {
        GtkWindow* dialog = shown_window(GTK_TYPE_MESSAGE_DIALOG);
        if (dialog == nullptr)
          return G_SOURCE_CONTINUE;
        gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
        return G_SOURCE_REMOVE;
      },
      nullptr);
  dialogs_->show_message({"Quivermarsh", "已保存", MessageKind::kInfo, {}});
  EXPECT_EQ(shown_window(GTK_TYPE_MESSAGE_DIALOG), nullptr);
}

}  // namespace
}  // namespace qm::framework
