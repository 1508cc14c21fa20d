// Files dragged from another window onto a program window with file drops: a real drag under the
// X server, moved by xdotool from a drag source that offers a text/uri-list, reaches the page as
// the drag events with the local paths only, and the engine never sees the drop.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "qm/framework/main_thread.h"
#include "qm/framework/testing/main_loop_wait.h"
#include "qm/framework/window_manager.h"

namespace qm::framework {
namespace {

constexpr std::string_view kDropPage = R"HTML(<!doctype html><html><body style="margin:0">
<div style="width:100vw;height:100vh">drop here</div><script>
const report = (text) => window.__QM__.invoke("report", { text });
for (const name of ["drag-enter", "drag-leave", "drag-drop"])
  window.__QM__.listen(name, (e) => report(name + " " + JSON.stringify(e.payload.paths)));
window.__QM__.listen("ping", () => report("pong"));
report("ready");
</script></body></html>)HTML";

class DropPageAssets : public AssetSource {
 public:
  std::optional<Asset> find(std::string_view path) const override {
    if (path != "index.html")
      return std::nullopt;
    return Asset{{reinterpret_cast<const std::uint8_t*>(kDropPage.data()), kDropPage.size()},
                 mime_type_for(path)};
  }
};

class DropReports : public CommandHandler {
 public:
  void call(BridgeCall call, Reply reply) override {
    if (call.command == "report")
      texts.push_back(std::get<std::string>(call.payload));
    reply.answer(JsonAnswer{"null"});
  }
  bool has(const std::string& text) const {
    const std::string report = R"({"text":")" + text + R"("})";
    return std::find(texts.begin(), texts.end(), report) != texts.end();
  }
  std::vector<std::string> texts;
};

// What a file manager offers: two local files, one of them by "localhost", a file of another
// host and a web address.
constexpr const char* kOffered[] = {"file:///tmp/drop%20one.pdf", "file://localhost/tmp/two.txt",
                                    "file://elsewhere/tmp/three", "https://example.com/four",
                                    nullptr};

void offer_uris(GtkWidget*, GdkDragContext*, GtkSelectionData* data, guint, guint, gpointer) {
  gtk_selection_data_set_uris(data, const_cast<gchar**>(kOffered));
}

// A window at the top-left corner whose whole area starts a drag of the offered URIs.
GtkWidget* drag_source_window(bool* began) {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_move(GTK_WINDOW(window), 0, 0);
  gtk_window_set_default_size(GTK_WINDOW(window), 200, 200);
  GtkWidget* box = gtk_event_box_new();
  gtk_container_add(GTK_CONTAINER(window), box);
  GtkTargetEntry uri_list{const_cast<gchar*>("text/uri-list"), 0, 0};
  gtk_drag_source_set(box, GDK_BUTTON1_MASK, &uri_list, 1, GDK_ACTION_COPY);
  g_signal_connect(box, "drag-data-get", G_CALLBACK(offer_uris), nullptr);
  g_signal_connect(box, "drag-begin", G_CALLBACK(+[](GtkWidget*, GdkDragContext*, gpointer flag) {
                     *static_cast<bool*>(flag) = true;
                   }),
                   began);
  gtk_widget_show_all(window);
  return window;
}

void pointer(const std::string& steps) {
  ASSERT_EQ(std::system(("xdotool " + steps).c_str()), 0) << steps;
}

using qm::framework::testing::wait_on_main_loop;

TEST(FileDropsTest, DraggedFilesReachThePageAsPaths) {
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display";
  mark_main_thread();
  DropPageAssets assets;
  DropReports reports;
  WindowManager windows(assets, reports);
  WindowSpec spec;
  spec.label = "main";
  spec.url = "index.html";
  spec.title = "drop target";
  spec.width = 400;
  spec.height = 300;
  spec.file_drops = true;
  ASSERT_EQ(windows.create(spec), std::nullopt);
  Window* target = windows.find("main");
  gtk_window_move(GTK_WINDOW(target->widget()), 600, 0);
  bool began = false;
  GtkWidget* source = drag_source_window(&began);
  ASSERT_TRUE(wait_on_main_loop([&] {
    return reports.has("ready") && gtk_widget_get_mapped(source) && target->is_visible();
  }));

  int loads = 0;
  g_signal_connect(target->web_view(), "load-changed",
                   G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer count) {
                     if (event == WEBKIT_LOAD_STARTED)
                       ++*static_cast<int*>(count);
                   }),
                   &loads);
  const std::string paths = R"([\"/tmp/drop one.pdf\",\"/tmp/two.txt\"])";
  pointer("mousemove 100 100 mousedown 1 mousemove 120 120 mousemove 140 140");
  ASSERT_TRUE(wait_on_main_loop([&] { return began; })) << "the drag did not start";
  pointer("mousemove 700 100 mousemove 710 110");
  ASSERT_TRUE(wait_on_main_loop([&] { return reports.has("drag-enter " + paths); }));
  pointer("mousemove 100 100 mousemove 110 110");
  ASSERT_TRUE(wait_on_main_loop([&] { return reports.has("drag-leave []"); }));
  const auto before_drop = reports.texts.size();
  pointer("mousemove 720 120 mousemove 730 130");
  ASSERT_TRUE(wait_on_main_loop([&] { return reports.texts.size() > before_drop; }));
  EXPECT_EQ(reports.texts.back(), R"({"text":"drag-enter )" + paths + R"("})") << "entered again";
  pointer("mouseup 1");
  ASSERT_TRUE(wait_on_main_loop([&] { return reports.has("drag-drop " + paths); }));
  // The engine never took the drop, which would have loaded the dropped file: the page still
  // answers, and nothing was loaded since it was ready.
  windows.emit("ping", "{}", "main");
  ASSERT_TRUE(wait_on_main_loop([&] { return reports.has("pong"); }));
  EXPECT_EQ(loads, 0);
  gtk_widget_destroy(source);
}

}  // namespace
}  // namespace qm::framework
