// The embedded interface in the program's own web engine: the main window shows the first-run
// view while no vault exists, and turns to the unlock view when the vault-changed event says a
// locked vault appeared. The page tells its visible text through a "report" call.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "qm/framework/main_thread.h"
#include "qm/framework/window_manager.h"
#include "qm/ui/embedded_assets.h"

namespace qm::ui {
namespace {

using framework::BridgeCall;
using framework::ErrorAnswer;
using framework::JsonAnswer;
using framework::Reply;

// Answers the vault status from two flags; every other command as the dispatcher answers an
// unknown command, which the views must survive.
class StatusHandler : public framework::CommandHandler {
 public:
  void call(BridgeCall call, Reply reply) override {
    if (call.command == "report") {
      page_text = std::get<std::string>(call.payload);
      reply.answer(JsonAnswer{"null"});
    } else if (call.command == "status") {
      reply.answer(JsonAnswer{status_json()});
    } else {
      reply.answer(ErrorAnswer{"\"Command " + call.command + " not found\""});
    }
  }

  std::string status_json() const {
    const std::string init = initialized ? "true" : "false";
    return "{\"initialized\":" + init + ",\"unlocked\":false,\"secret_key_on_device\":" + init +
           ",\"biometric_supported\":false,\"biometric_available\":false,"
           "\"biometric_issue\":null,\"biometric_enabled\":false,\"biometric_pending\":false,"
           "\"password_required\":" +
           (initialized ? "false" : "true") + "}";
  }

  bool initialized = false;
  std::string page_text;  // the JSON arguments of the last report
};

// Iterates the main loop until the page's reported text holds the words, asking the page for
// its text twice a second.
bool wait_for_text(framework::Window& window, StatusHandler& handler,
                   const std::vector<std::string>& words) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
  auto next_probe = std::chrono::steady_clock::now();
  const auto has_all = [&] {
    for (const auto& w : words)
      if (handler.page_text.find(w) == std::string::npos)
        return false;
    return true;
  };
  while (!has_all() && std::chrono::steady_clock::now() < deadline) {
    if (std::chrono::steady_clock::now() >= next_probe) {
      window.run_script(
          "window.__QM__ && window.__QM__.invoke('report', {text: document.body.innerText})");
      next_probe = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    }
    if (!g_main_context_iteration(nullptr, FALSE))
      g_usleep(2000);
  }
  return has_all();
}

std::string asset_text(std::string_view path) {
  const auto asset = embedded_assets().find(path);
  if (!asset)
    return {};
  return std::string(asset->bytes.begin(), asset->bytes.end());
}

// The first match of the pattern in the text, or the empty text.
std::string first_match(const std::string& text, const std::string& pattern) {
  std::smatch m;
  return std::regex_search(text, m, std::regex(pattern)) ? m.str(1) : std::string();
}

std::unique_ptr<framework::WindowManager> open_main(StatusHandler& handler) {
  framework::mark_main_thread();
  auto windows = std::make_unique<framework::WindowManager>(embedded_assets(), handler);
  framework::WindowSpec spec;
  spec.label = "main";
  spec.url = "index.html#/main";
  spec.title = "Quivermarsh";
  EXPECT_EQ(windows->create(spec), std::nullopt);
  return windows;
}

TEST(WebKitViewsTest, FirstRunViewThenUnlockViewAfterVaultChanged) {
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display";
  framework::mark_main_thread();
  StatusHandler handler;
  framework::WindowManager windows(embedded_assets(), handler);
  framework::WindowSpec spec;
  spec.label = "main";
  spec.url = "index.html#/main";
  spec.title = "Quivermarsh";
  ASSERT_EQ(windows.create(spec), std::nullopt);
  framework::Window* window = windows.find("main");
  ASSERT_NE(window, nullptr);

  EXPECT_TRUE(wait_for_text(*window, handler, {"CREATE YOUR VAULT", "创建保险库", "登录已有账号"}))
      << handler.page_text;

  handler.initialized = true;
  windows.emit("vault-changed", "null", "main");
  EXPECT_TRUE(wait_for_text(*window, handler, {"解锁保险库", "输入主密码，接着上次的工作继续"}))
      << handler.page_text;
}

// The Markdown editor is a module of its own that the page loads on first use: it must load
// through the program's asset scheme (the bundler hands the editor's module over as one of the
// chunk's exports), and the page's local storage must keep the editor's mode.
TEST(WebKitViewsTest, MarkdownEditorModuleLoadsOnDemand) {
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display";
  const std::string entry =
      first_match(asset_text("index.html"), R"re(src="\./(assets/index-[\w-]+\.js)")re");
  ASSERT_FALSE(entry.empty());
  const std::string chunk = first_match(asset_text(entry), R"re((markdown-editor-[\w-]+\.js))re");
  ASSERT_FALSE(chunk.empty()) << "no editor module named in " << entry;
  ASSERT_TRUE(embedded_assets().find("assets/" + chunk).has_value());

  StatusHandler handler;
  auto windows = open_main(handler);
  framework::Window* window = windows->find("main");
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(wait_for_text(*window, handler, {"创建保险库"})) << handler.page_text;

  window->run_script(
      "localStorage.setItem('qm.note-editor-mode', 'preview');"
      "import('./assets/" +
      chunk +
      "').then("
      "m => window.__QM__.invoke('report', {loaded: Object.values(m).some(v => v &&"
      " v[Symbol.toStringTag] === 'Module' && typeof v.default === 'function'),"
      " mode: localStorage.getItem('qm.note-editor-mode')}),"
      "e => window.__QM__.invoke('report', {failed: String(e)}))");
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (handler.page_text.find("loaded") == std::string::npos &&
         handler.page_text.find("failed") == std::string::npos &&
         std::chrono::steady_clock::now() < deadline) {
    if (!g_main_context_iteration(nullptr, FALSE))
      g_usleep(2000);
  }
  EXPECT_EQ(handler.page_text, R"({"loaded":true,"mode":"preview"})");
}

}  // namespace
}  // namespace qm::ui
