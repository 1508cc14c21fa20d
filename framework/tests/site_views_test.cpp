// Remote sites in child web views, in the real web engine with pages served on loopback: a page
// keeps its state while another site is shown, a cookie outlives its web context and is gone
// once the sites' data is cleared, a page reaches neither the command bridge nor the program's
// pages, a page's new windows follow the scheme rules, and an address that does not load shows
// our own page.
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <sys/wait.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "qm/framework/main_thread.h"
#include "qm/framework/site_views.h"
#include "qm/framework/testing/main_loop_wait.h"
#include "qm/framework/window_manager.h"
#include "qm/testing/temp_dir.h"

namespace qm::framework {
namespace {

using qm::framework::testing::wait_on_main_loop;

// An HTTP server on 127.0.0.1 (Python's, in a child process) answering from a table of paths:
// each page is a file of a temporary folder, with its extra header lines beside it.
constexpr const char* kServer = R"PY(
import http.server, os, sys
root = sys.argv[1]
class Pages(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        name = os.path.join(root, self.path.lstrip('/').replace('/', '_') or 'index')
        with open(os.path.join(root, 'requests.log'), 'a') as log:
            log.write(self.path + '\n')
        if not os.path.isfile(name + '.html'):
            self.send_error(404)
            return
        body = open(name + '.html', 'rb').read()
        self.send_response(200)
        self.send_header('Content-Type', 'text/html; charset=utf-8')
        self.send_header('Cache-Control', 'no-store')
        self.send_header('Content-Length', str(len(body)))
        if os.path.isfile(name + '.headers'):
            for line in open(name + '.headers').read().splitlines():
                key, _, value = line.partition(': ')
                self.send_header(key, value)
        self.end_headers()
        self.wfile.write(body)
    def log_message(self, *args):
        pass
server = http.server.HTTPServer(('127.0.0.1', 0), Pages)
with open(os.path.join(root, 'port.tmp'), 'w') as f:
    f.write(str(server.server_address[1]))
os.rename(os.path.join(root, 'port.tmp'), os.path.join(root, 'port'))
server.serve_forever()
)PY";

// A file that is missing or can't be read gives the same empty string as an empty one. The wait
// for the server's port and the request list before any request both rely on that.
std::string read_text(const std::filesystem::path& path) {
  gchar* text = nullptr;
  if (!g_file_get_contents(path.c_str(), &text, nullptr, nullptr))
    return {};
  std::string out = text;
  g_free(text);
  return out;
}

// The test and the server process share nothing but the temporary folder: add() writes pages into
// it, and the server writes back its port and a log of requested paths. The server opens the page
// file on each request, so pages can be added while it runs.
class LoopbackSite {
 public:
  struct Page {
    std::string body;
    std::string headers;  // extra header lines "Name: value", each ending in "\n"
  };

  LoopbackSite() {
    const std::string root = root_.path().string();
    // With `-c`, Python puts the argument after the script text into sys.argv[1], which the script
    // takes as its root folder.
    const char* argv[] = {"python3", "-c", kServer, root.c_str(), nullptr};
    g_spawn_async(nullptr, const_cast<char**>(argv), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr,
                  &pid_, nullptr);
    // The server binds to port 0 and learns its real port from the system. It writes the number to
    // another name and renames the file, so a non-empty "port" is always complete.
    wait_on_main_loop([&] { return !read_text(root_.path() / "port").empty(); });
    port_ = read_text(root_.path() / "port");
  }
  ~LoopbackSite() {
    // `pid_` starts at 0, and kill() with 0 would signal the test's whole process group.
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }

  std::string url(const std::string& path) const { return "http://127.0.0.1:" + port_ + path; }
  void add(const std::string& path, const Page& page) {
    // Must give the same name as the server's own mapping: "/a/b" becomes "a_b" on both sides. The
    // path has to start with "/" and have something after it.
    std::string name = path.substr(1);
    std::replace(name.begin(), name.end(), '/', '_');
    g_file_set_contents((root_.path() / (name + ".html")).c_str(), page.body.c_str(), -1, nullptr);
    if (!page.headers.empty())
      g_file_set_contents((root_.path() / (name + ".headers")).c_str(), page.headers.c_str(), -1,
                          nullptr);
  }
  // How often the path was requested so far.
  long requests_of(const std::string& path) const {
    // The server logs a path before it looks for the page, so requests answered with 404 count
    // too. The comparison is exact, including any query string.
    const auto all = requested();
    return std::count(all.begin(), all.end(), path);
  }
  // The paths requested so far, in order.
  std::vector<std::string> requested() const {
    std::vector<std::string> out;
    std::string all = read_text(root_.path() / "requests.log");
    // For "/a\n/b\n" the first round finds the newline at 2, stores "/a" and moves to 3; the
    // second stores "/b" and moves to 6, the size, which ends the loop. Without a final newline
    // `end` is npos, substr() stops at the end of the text, and `at` jumps there too.
    for (std::size_t at = 0; at < all.size();) {
      const std::size_t end = all.find('\n', at);
      out.push_back(all.substr(at, end - at));
      at = end == std::string::npos ? all.size() : end + 1;
    }
    return out;
  }

 private:
  // Declared first and so destroyed last: the destructor has signalled the server before its
  // folder is removed.
  qm::test::TempDir root_{"site"};
  GPid pid_ = 0;
  std::string port_;
};

// The program's side: one page of its own, and every bridge call recorded.
class BarPage : public AssetSource {
 public:
  std::optional<Asset> find(std::string_view path) const override {
    // Static storage keeps the bytes valid after the call, since the asset is built from a pointer
    // into them.
    static constexpr std::string_view kPage = "<!doctype html><title>bar</title>";
    if (path != "index.html")
      return std::nullopt;
    return Asset{{reinterpret_cast<const std::uint8_t*>(kPage.data()), kPage.size()},
                 mime_type_for(path)};
  }
};

class CountingHandler : public CommandHandler {
 public:
  // Each call is answered at once with a JSON null, so a caller isn't left waiting. The tests read
  // only the counter, which has to stay 0 while remote pages run.
  void call(BridgeCall, Reply reply) override {
    ++calls;
    reply.answer(JsonAnswer{"null"});
  }
  int calls = 0;
};

// The script's value as text, or nullopt when it threw.
std::optional<std::string> eval(WebKitWebView* view, const std::string& script) {
  // Turns the asynchronous evaluation into a plain call: the callback fills this struct through
  // its user data pointer while the main loop is iterated below.
  struct Outcome {
    bool done = false;
    std::optional<std::string> text;
  } outcome;
  webkit_web_view_evaluate_javascript(
      view, script.c_str(), -1, nullptr, nullptr, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        auto* o = static_cast<Outcome*>(data);
        JSCValue* value =
            webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
        // The value is null when the evaluation failed, and `text` then stays nullopt. A script
        // that yields undefined doesn't fail; its text is "undefined".
        if (value != nullptr) {
          char* s = jsc_value_to_string(value);
          // The assignment copies the characters, so the string WebKit allocated can be freed
          // right after.
          o->text = s;
          g_free(s);
          g_object_unref(value);
        }
        o->done = true;
      },
      &outcome);
  wait_on_main_loop([&] { return outcome.done; });
  return outcome.text;
}

// Waits until the script's value is the text.
bool eval_becomes(WebKitWebView* view, const std::string& script, const std::string& text) {
  // Evaluates the script anew on each check. A script that throws gives nullopt, which equals no
  // text, so it is simply tried again.
  return wait_on_main_loop([&] { return eval(view, script) == text; });
}

// Addresses in the order the page_load hook reports them. A navigation that succeeds adds its
// address twice, at the start and at the finish.
struct Loads {
  std::vector<std::string> urls;
};

class SiteViewsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display";
    mark_main_thread();
    windows_ = std::make_unique<WindowManager>(assets_, handler_);
    WindowSpec spec;
    spec.label = "webapp";
    spec.url = "index.html#/webapp";
    spec.title = "Web Apps";
    spec.width = 800;
    spec.height = 600;
    spec.child_views = true;
    // create() returns an error text, so nullopt means that the window was made.
    ASSERT_EQ(windows_->create(spec), std::nullopt);
    window_ = windows_->find("webapp");
    sites_ = std::make_unique<SiteContext>(folders(), kTokens);
  }

  // The tokens the error page is drawn with, recognisable in its computed style.
  static constexpr const char* kTokens = ":root { --ink: rgb(1, 2, 3); --on-fill: rgb(4, 5, 6); }";

  // The same two paths on each call, so a second SiteContext in one test finds what the first one
  // stored.
  WebsiteDataFolders folders() const { return {data_.path() / "data", data_.path() / "cache"}; }

  // Adds a view for a page of the loopback site and returns once it has loaded. Addresses handed
  // over always go to `handed_over_`; load reports are kept only when the caller passes `loads`.
  WebKitWebView* open(const std::string& path, Loads* loads = nullptr) {
    SiteViewHooks hooks;
    if (loads != nullptr)
      hooks.page_load = [loads](const std::string& url) { loads->urls.push_back(url); };
    hooks.hand_over = [this](const std::string& url) { handed_over_.push_back(url); };
    WebKitWebView* view = sites_->add_view(*window_, site_.url(path), std::move(hooks));
    gtk_widget_show(GTK_WIDGET(view));
    const std::string want = site_.url(path);
    EXPECT_TRUE(wait_on_main_loop([&] {
      const char* uri = webkit_web_view_get_uri(view);
      // Both halves are needed: the address can already be the wanted one while the page is still
      // loading, and a view that hasn't started yet isn't loading either.
      return uri != nullptr && want == uri && !webkit_web_view_is_loading(view);
    }));
    return view;
  }

  // The order of these members matters, because they are destroyed from the bottom up: the site
  // context goes before the window manager, the manager before the assets and handler it was
  // given, and the data folder last.
  qm::test::TempDir data_{"sites"};
  LoopbackSite site_;
  BarPage assets_;
  CountingHandler handler_;
  std::unique_ptr<WindowManager> windows_;
  Window* window_ = nullptr;
  std::unique_ptr<SiteContext> sites_;
  std::vector<std::string> handed_over_;
};

TEST_F(SiteViewsTest, APageKeepsItsStateWhileAnotherSiteIsShown) {
  site_.add("/counter", {"<!doctype html><title>counter</title><p>0</p>", ""});
  site_.add("/other", {"<!doctype html><title>other</title>", ""});
  Loads loads;
  WebKitWebView* counter = open("/counter", &loads);
  // One navigation: one report when it started, one when it finished.
  EXPECT_EQ(loads.urls, std::vector<std::string>(2, site_.url("/counter")));
  for (int i = 0; i < 3; ++i)
    eval(counter, "window.count = (window.count || 0) + 1");

  // Hiding leaves the web view and its page alive. The counter lives only in the page's script
  // state, so a reload would lose it.
  gtk_widget_hide(GTK_WIDGET(counter));
  WebKitWebView* other = open("/other");
  gtk_widget_hide(GTK_WIDGET(other));
  gtk_widget_show(GTK_WIDGET(counter));
  EXPECT_EQ(eval(counter, "String(window.count)"), "3");
  EXPECT_EQ(loads.urls.size(), 2u) << "switching reloads nothing";
  // Pages are served with "no-store", so a hidden reload would have had to ask the server again
  // and would show up here.
  EXPECT_EQ(site_.requests_of("/counter"), 1);

  // Below the bar, the whole width.
  wait_on_main_loop([&] { return gtk_widget_get_allocated_width(GTK_WIDGET(counter)) > 1; });
  // Starts at -1 so that coordinates left unset can't pass for the expected x of 0.
  int x = -1, y = -1;
  ASSERT_TRUE(
      gtk_widget_translate_coordinates(GTK_WIDGET(counter), window_->child_layer(), 0, 0, &x, &y));
  EXPECT_EQ(x, 0);
  // The same 52 that site_bar_height() gives at scale 1.0.
  EXPECT_EQ(y, 52);
  EXPECT_EQ(gtk_widget_get_allocated_width(GTK_WIDGET(counter)),
            gtk_widget_get_allocated_width(window_->child_layer()));
  EXPECT_EQ(gtk_widget_get_allocated_height(GTK_WIDGET(counter)),
            gtk_widget_get_allocated_height(window_->child_layer()) - 52);
}

TEST_F(SiteViewsTest, ASiteGetsNoBridgeNoEventsAndNoProgramPage) {
  site_.add("/probe", {"<!doctype html><title>probe</title>", ""});
  site_.add("/after", {"<!doctype html><title>after</title>", ""});
  Loads loads;
  WebKitWebView* probe = open("/probe", &loads);
  // The `&&` covers both cases: it yields "undefined" when window.webkit is missing and when it
  // exists without message handlers.
  EXPECT_EQ(eval(probe, "typeof (window.webkit && window.webkit.messageHandlers)"), "undefined");
  EXPECT_EQ(eval(probe, "typeof window.__QM__"), "undefined");
  eval(probe,
       "fetch('qm://app/index.html').then(() => window.fetched = 'read', () => window.fetched = "
       "'refused')");
  // The fetch settles later. Until then the value reads "undefined", so the test polls, and a
  // successful read would leave "read" and time out.
  EXPECT_TRUE(eval_becomes(probe, "String(window.fetched)", "refused"));
  // An event sent to the windows reaches the program's page only.
  windows_->emit("vault-changed", "null");
  // Navigations to the program's pages and to local files are refused; the page stays put
  // until it goes somewhere allowed.
  eval(probe, "location.href = 'qm://app/index.html#/main'");
  eval(probe, "location.href = 'file:///etc/passwd'");
  // The allowed navigation comes last and marks the end: once it has loaded, the two refused ones
  // have been asked for, and the loop below checks that neither was reported as a load.
  eval(probe, "location.href = '" + site_.url("/after") + "'");
  ASSERT_TRUE(wait_on_main_loop([&] {
    const char* uri = webkit_web_view_get_uri(probe);
    return uri != nullptr && site_.url("/after") == uri && !webkit_web_view_is_loading(probe);
  }));
  // rfind() with position 0 matches only at the start, so this is a prefix test.
  for (const auto& url : loads.urls)
    EXPECT_EQ(url.rfind("http://127.0.0.1:", 0), 0u) << url;
  EXPECT_EQ(handler_.calls, 0) << "the dispatcher sees no call";
}

TEST_F(SiteViewsTest, NewWindowsFollowTheSchemeRules) {
  const std::string popup = site_.url("/popup");
  site_.add("/popup", {"<!doctype html><title>popup</title>", ""});
  site_.add("/links", {"<!doctype html><a id=file target=_blank href='file:///etc/passwd'>f</a>"
                       "<a id=data target=_blank href='data:text/html,<b>x</b>'>d</a>"
                       "<a id=custom target=_blank href='qm://app/index.html'>q</a>"
                       "<a id=mail target=_blank href='mailto:team@example.com'>m</a>"
                       "<a id=tel target=_blank href='tel:+10000000'>t</a>"
                       "<a id=web target=_blank href='" +
                           popup + "'>w</a>",
                       ""});
  WebKitWebView* links = open("/links");
  // A snapshot of the windows that exist before the clicks, compared by pointer later. popups()
  // reads this list, so it is freed only after the wait.
  GList* earlier = gtk_window_list_toplevels();
  // The order shows in the results: "mail" comes before "tel" in the list of addresses handed
  // over, and "web", the one link that may open a window, is clicked last.
  for (const char* id : {"file", "data", "custom", "mail", "tel", "web"})
    eval(links, std::string("document.getElementById('") + id + "').click()");
  // Every window of ours opened since the clicks, holding a web page.
  const auto popups = [earlier] {
    std::vector<std::string> uris;
    GList* all = gtk_window_list_toplevels();
    for (GList* l = all; l != nullptr; l = l->next) {
      // Toplevels that aren't single-child containers are skipped, since gtk_bin_get_child()
      // accepts nothing else.
      GtkWidget* child = GTK_IS_BIN(l->data) ? gtk_bin_get_child(GTK_BIN(l->data)) : nullptr;
      if (child != nullptr && WEBKIT_IS_WEB_VIEW(child) &&
          g_list_find(earlier, l->data) == nullptr) {
        const char* uri = webkit_web_view_get_uri(WEBKIT_WEB_VIEW(child));
        // A new web window without an address yet counts as an empty string, so the wait goes on
        // until its address is set.
        uris.emplace_back(uri != nullptr ? uri : "");
      }
    }
    g_list_free(all);
    return uris;
  };
  // Exact equality: a window opened by one of the other five links would make the list longer and
  // the wait fail.
  ASSERT_TRUE(wait_on_main_loop([&] { return popups() == std::vector<std::string>{popup}; }))
      << popups().size();
  g_list_free(earlier);
  EXPECT_EQ(handed_over_, (std::vector<std::string>{"mailto:team@example.com", "tel:+10000000"}));
}

// A loopback port with nothing listening: a connection to it is refused.
std::string closed_port() {
  // Binds to port 0 so that the system picks a free port, reads the number back and closes the
  // socket without ever listening on it.
  GSocket* socket =
      g_socket_new(G_SOCKET_FAMILY_IPV4, G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_TCP, nullptr);
  GInetAddress* loopback = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
  GSocketAddress* any_port = g_inet_socket_address_new(loopback, 0);
  g_socket_bind(socket, any_port, FALSE, nullptr);
  // The port asked for was 0; the real number is known only from the bound socket.
  GSocketAddress* bound = g_socket_get_local_address(socket, nullptr);
  const guint16 port = g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(bound));
  g_object_unref(bound);
  g_object_unref(any_port);
  g_object_unref(loopback);
  g_socket_close(socket, nullptr);
  g_object_unref(socket);
  return std::to_string(port);
}

TEST_F(SiteViewsTest, AnAddressThatDoesNotLoadShowsOurPageWithoutABridge) {
  // The query carries an ampersand, quotes and a tag on purpose. If the error page inserted the
  // address as markup, "<b>" would become an element, and the count of b elements below would not
  // be 0.
  const std::string url = "http://127.0.0.1:" + closed_port() + "/app?a=<b>&c='d'";
  Loads loads;
  SiteViewHooks hooks;
  hooks.page_load = [&loads](const std::string& loaded) { loads.urls.push_back(loaded); };
  hooks.hand_over = [this](const std::string& link) { handed_over_.push_back(link); };
  WebKitWebView* view = sites_->add_view(*window_, url, std::move(hooks));
  gtk_widget_show(GTK_WIDGET(view));
  // The title tells our error page apart from a page of the site, so the checks that follow run
  // only once it is in place.
  ASSERT_TRUE(eval_becomes(view, "document.title", "无法打开网页"));
  const std::string text = eval(view, "document.body.innerText").value_or("");
  EXPECT_NE(text.find("无法打开这个网页"), std::string::npos) << text;
  EXPECT_NE(text.find("连接被拒绝"), std::string::npos) << text;
  EXPECT_NE(text.find("127.0.0.1"), std::string::npos) << "the address is shown: " << text;
  EXPECT_EQ(eval(view, "document.querySelectorAll('b, script').length"), "0")
      << "the address is text, not markup";
  EXPECT_EQ(eval(view, "typeof (window.webkit && window.webkit.messageHandlers)"), "undefined");
  EXPECT_EQ(eval(view, "typeof window.__QM__"), "undefined");
  // The body takes --ink and the retry button --on-fill from `kTokens`. The two colours differ, so
  // mixing up the tokens would fail as well.
  EXPECT_EQ(eval(view, "getComputedStyle(document.body).color"), "rgb(1, 2, 3)")
      << "the page is drawn with the tokens its context was given";
  EXPECT_EQ(eval(view, "getComputedStyle(document.getElementById('retry')).color"), "rgb(4, 5, 6)");

  // "用浏览器打开" hands the address to the system's browser; no window of ours opens.
  const char* shown = webkit_web_view_get_uri(view);
  ASSERT_NE(shown, nullptr);
  // Copied because the string belongs to the view and may change with its next navigation. The
  // checks below compare with the address as the view reports it, which can be escaped differently
  // from `url`.
  const std::string address = shown;
  eval(view, "document.getElementById('browser').click()");
  ASSERT_TRUE(wait_on_main_loop([&] { return !handed_over_.empty(); }));
  // One click gives exactly one entry, with the address of the failed page.
  EXPECT_EQ(handed_over_, std::vector<std::string>{address});

  // "重试" loads the address again, which fails again into the same page.
  ASSERT_TRUE(wait_on_main_loop([&] { return !webkit_web_view_is_loading(view); }));
  const auto tries = [&] { return std::count(loads.urls.begin(), loads.urls.end(), address); };
  // Counted just before the click and compared with "greater than", so the test doesn't depend on
  // how many reports a failed load makes.
  const long before = tries();
  eval(view, "document.getElementById('retry').click()");
  ASSERT_TRUE(wait_on_main_loop([&] { return tries() > before; }));
  EXPECT_TRUE(eval_becomes(view, "document.title", "无法打开网页"));
  EXPECT_EQ(handler_.calls, 0) << "the dispatcher sees no call";
}

TEST_F(SiteViewsTest, CookiesOutliveTheContextUntilCleared) {
  // Max-Age makes the cookie persistent, here for a day. Without it, it would be a session cookie,
  // which isn't meant to survive its context.
  site_.add("/login", {"<!doctype html><title>in</title>",
                       "Set-Cookie: session=s3cr3t; Max-Age=86400; Path=/\n"});
  site_.add("/home", {"<!doctype html><title>home</title>", ""});
  WebKitWebView* login = open("/login");
  EXPECT_TRUE(eval_becomes(login, "document.cookie", "session=s3cr3t"));
  gtk_widget_destroy(GTK_WIDGET(login));

  // A new context over the same folders, as after a restart of the program.
  sites_.reset();
  // The old context is reset first because a plain assignment would build the new one while the
  // old one still had the same folders open.
  sites_ = std::make_unique<SiteContext>(folders(), kTokens);
  WebKitWebView* home = open("/home");
  // "/home" sets no cookie itself, so the value can only come from what the first context stored.
  EXPECT_TRUE(eval_becomes(home, "document.cookie", "session=s3cr3t"));

  bool cleared = false;
  sites_->clear_all([&cleared] { cleared = true; });
  ASSERT_TRUE(wait_on_main_loop([&] { return cleared; }));
  // Clearing finishes in the callback, so the reload waits for it. Nothing sets the cookie again,
  // and document.cookie must come back empty.
  webkit_web_view_reload(home);
  EXPECT_TRUE(eval_becomes(home, "document.cookie", ""));
}

TEST(SiteViewRules, BarAndBoundsInPhysicalPixels) {
  // The bar is 52 pixels at scale 1.0 and grows with the scale: 52 × 1.25 = 65, 52 × 1.75 = 91,
  // and 52 × 0.5 = 26 below 1.
  const struct {
    double scale;
    std::int32_t bar;
  } bars[] = {{1.0, 52}, {1.25, 65}, {1.5, 78}, {1.75, 91}, {2.0, 104}, {0.5, 26}};
  for (const auto& b : bars) {
    SCOPED_TRACE(b.scale);
    EXPECT_EQ(site_bar_height(b.scale), b.bar);
  }
  // Scales without a usable result still give a defined number: NaN gives 0, and a huge one stops
  // at the largest int32 instead of overflowing.
  EXPECT_EQ(site_bar_height(std::nan("")), 0);
  EXPECT_EQ(site_bar_height(1e300), std::numeric_limits<std::int32_t>::max());

  // The view takes the full width and the height left under the bar: 760 - 52 = 708, 1520 - 104 =
  // 1416 and 1000 - 78 = 922.
  EXPECT_EQ(site_view_bounds(1120, 760, 1.0), (ViewBounds{0, 52, 1120, 708}));
  EXPECT_EQ(site_view_bounds(2240, 1520, 2.0), (ViewBounds{0, 104, 2240, 1416}));
  EXPECT_EQ(site_view_bounds(1500, 1000, 1.5), (ViewBounds{0, 78, 1500, 922}));
  // A minimised window (0 × 0) or one lower than the bar still gets a 1 × 1 view.
  EXPECT_EQ(site_view_bounds(0, 0, 1.0), (ViewBounds{0, 52, 1, 1}));
  // 40 - 52 would be -12, so the height is raised to 1, while y stays at 52, below the window's
  // edge.
  EXPECT_EQ(site_view_bounds(800, 40, 1.0), (ViewBounds{0, 52, 800, 1}));
}

// The two rules are separate: a data: address may not open a new window, yet a page may navigate
// to it. Upper-case rows show that the scheme is compared without regard to case. The scheme alone
// doesn't decide either: about:blank opens, about:srcdoc doesn't. An empty address opens nothing
// but is allowed as a navigation.
TEST(SiteViewRules, NewWindowAndNavigationByScheme) {
  const struct {
    const char* url;
    NewWindowAnswer answer;
    bool navigable;
  } cases[] = {
      {"https://example.com/x", NewWindowAnswer::kOpen, true},
      {"HTTP://example.com/", NewWindowAnswer::kOpen, true},
      {"blob:https://example.com/1", NewWindowAnswer::kOpen, true},
      {"about:blank", NewWindowAnswer::kOpen, true},
      {"about:srcdoc", NewWindowAnswer::kDeny, true},
      {"data:text/html,x", NewWindowAnswer::kDeny, true},
      {"mailto:a@example.com", NewWindowAnswer::kHandOver, true},
      {"TEL:+1", NewWindowAnswer::kHandOver, true},
      {"file:///etc/passwd", NewWindowAnswer::kDeny, false},
      {"qm://app/index.html", NewWindowAnswer::kDeny, false},
      {"QM://app/index.html", NewWindowAnswer::kDeny, false},
      {"javascript:alert(1)", NewWindowAnswer::kDeny, true},
      {"", NewWindowAnswer::kDeny, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(new_window_answer(c.url), c.answer);
    EXPECT_EQ(site_navigation_allowed(c.url), c.navigable);
  }
}

}  // namespace
}  // namespace qm::framework
