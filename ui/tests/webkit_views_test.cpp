// The embedded interface in the program's own web engine: the main window shows the first-run
// view while no vault exists, and turns to the unlock view when the vault-changed event says a
// locked vault appeared. The page tells its visible text through a "report" call.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <functional>
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "qm/framework/main_thread.h"
#include "qm/framework/testing/main_loop_wait.h"
#include "qm/framework/window_manager.h"
#include "qm/ui/embedded_assets.h"

namespace qm::ui {
namespace {

using framework::BridgeCall;
using framework::BytesAnswer;
using framework::ErrorAnswer;
using framework::JsonAnswer;
using framework::Reply;
using framework::testing::wait_on_main_loop;

// Runs the main loop until `done` holds, running `probe` at once and then twice a second (a
// page tells what it shows only when asked); false when `done` still does not hold after the
// limit, a bound that only stops a hung test.
bool wait_probing(const std::function<bool()>& done, const std::function<void()>& probe,
                  std::chrono::seconds limit = std::chrono::seconds(90)) {
  auto next_probe = std::chrono::steady_clock::now();
  return wait_on_main_loop(
      [&] {
        if (done())
          return true;
        if (std::chrono::steady_clock::now() >= next_probe) {
          probe();
          next_probe = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
        }
        return false;
      },
      limit);
}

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
  const auto has_all = [&] {
    for (const auto& w : words)
      if (handler.page_text.find(w) == std::string::npos)
        return false;
    return true;
  };
  return wait_probing(has_all, [&] {
    window.run_script(
        "window.__QM__ && window.__QM__.invoke('report', {text: document.body.innerText})");
  });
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
  wait_on_main_loop([&] {
    return handler.page_text.find("loaded") != std::string::npos ||
           handler.page_text.find("failed") != std::string::npos;
  });
  EXPECT_EQ(handler.page_text, R"({"loaded":true,"mode":"preview"})");
}

// Answers an unlocked vault holding one PDF for the preview window.
class PdfPreviewHandler : public framework::CommandHandler {
 public:
  explicit PdfPreviewHandler(std::string pdf) : pdf_(std::move(pdf)) {}

  void call(BridgeCall call, Reply reply) override {
    if (call.command == "report") {
      page_text = std::get<std::string>(call.payload);
      reply.answer(JsonAnswer{"null"});
    } else if (call.command == "status") {
      reply.answer(JsonAnswer{
          R"({"initialized":true,"unlocked":true,"secret_key_on_device":true,)"
          R"("biometric_supported":false,"biometric_available":false,"biometric_issue":null,)"
          R"("biometric_enabled":false,"biometric_pending":false,"password_required":false})"});
    } else if (call.command == "file_get") {
      reply.answer(JsonAnswer{
          R"({"id":"f1","filename":"notice.pdf","mime":"application/pdf","kind":"pdf","size":)" +
          std::to_string(pdf_.size()) +
          R"(,"category":"document","sensitive":false,"width":null,"height":null,"tags":[],)"
          R"("notes":"","imported_at":0,"updated_at":0,"taken_at":null,"metadata_removed":false,)"
          R"("has_thumb":false,"has_preview":false,"local":true,"offline":false,)"
          R"("uploading":false,"deleted":false})"});
    } else if (call.command == "file_content") {
      reply.answer(BytesAnswer{{pdf_.begin(), pdf_.end()}});
    } else {
      reply.answer(ErrorAnswer{"\"Command " + call.command + " not found\""});
    }
  }

  std::string page_text;

 private:
  std::string pdf_;
};

// The embedded assets, recording every path the engine asks for.
class RecordingAssets : public framework::AssetSource {
 public:
  std::optional<framework::Asset> find(std::string_view path) const override {
    asked_.emplace_back(path);
    return embedded_assets().find(path);
  }
  bool asked_for(const std::string& pattern) const {
    const std::regex re(pattern);
    for (const auto& path : asked_)
      if (std::regex_search(path, re))
        return true;
    return false;
  }

 private:
  mutable std::vector<std::string> asked_;
};

// A one-page PDF whose Chinese text uses a font the file does not embed through one of the
// predefined character maps, and a line in the Symbol font, which no system font stands in for.
std::string pdf_needing_support_files() {
  const std::string content =
      "BT /F1 24 Tf 20 120 Td <4F60597D> Tj ET BT /F2 24 Tf 20 60 Td (abc) Tj ET";
  return "%PDF-1.4\n"
         "1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n"
         "2 0 obj<</Type/Pages/Kids[3 0 R]/Count 1>>endobj\n"
         "3 0 obj<</Type/Page/Parent 2 0 R/MediaBox[0 0 300 200]"
         "/Resources<</Font<</F1 5 0 R/F2 8 0 R>>>>/Contents 4 0 R>>endobj\n"
         "4 0 obj<</Length " +
         std::to_string(content.size()) + ">>stream\n" + content +
         "\nendstream endobj\n"
         "5 0 obj<</Type/Font/Subtype/Type0/BaseFont/STSong-Light/Encoding/UniGB-UCS2-H"
         "/DescendantFonts[6 0 R]>>endobj\n"
         "6 0 obj<</Type/Font/Subtype/CIDFontType0/BaseFont/STSong-Light"
         "/CIDSystemInfo<</Registry(Adobe)/Ordering(GB1)/Supplement 4>>/FontDescriptor 7 0 R>>"
         "endobj\n"
         "7 0 obj<</Type/FontDescriptor/FontName/STSong-Light/Flags 6/FontBBox[0 -120 1000 880]"
         "/ItalicAngle 0/Ascent 880/Descent -120/CapHeight 880/StemV 80>>endobj\n"
         "8 0 obj<</Type/Font/Subtype/Type1/BaseFont/Symbol>>endobj\n"
         "trailer<</Root 1 0 R>>\n%%EOF\n";
}

// The PDF view is a module of its own, and the rendering library's worker, character maps and
// fonts are among the program's assets: in the program's engine the worker must start from the
// asset scheme, the support files must come from the assets, and the page must be drawn.
TEST(WebKitViewsTest, PdfViewDrawsWithItsBuiltInSupportFiles) {
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display";
  framework::mark_main_thread();
  PdfPreviewHandler handler(pdf_needing_support_files());
  RecordingAssets assets;
  framework::WindowManager windows(assets, handler);
  framework::WindowSpec spec;
  spec.label = "preview";
  spec.url = "index.html#/preview?id=f1";
  spec.title = "Quivermarsh";
  ASSERT_EQ(windows.create(spec), std::nullopt);
  framework::Window* window = windows.find("preview");
  ASSERT_NE(window, nullptr);

  const std::string drawn = R"("drawn":true)";
  const std::string page_count = "第 1 / 1 页";
  // The canvas is marked drawn a moment before the page's bar replaces the loading line: wait
  // for both.
  const auto shown = [&] {
    return handler.page_text.find(drawn) != std::string::npos &&
           handler.page_text.find(page_count) != std::string::npos;
  };
  wait_probing(shown, [&] {
    window->run_script(
        "window.__QM__ && window.__QM__.invoke('report', {text: document.body.innerText,"
        " drawn: !!document.querySelector('.pdf-page canvas[data-drawn]')})");
  });
  EXPECT_NE(handler.page_text.find(drawn), std::string::npos) << handler.page_text;
  EXPECT_NE(handler.page_text.find(page_count), std::string::npos) << handler.page_text;
  EXPECT_TRUE(assets.asked_for(R"(^assets/pdf-view-[\w-]+\.js$)"));
  EXPECT_TRUE(assets.asked_for(R"(^assets/pdf\.worker\.min-[\w-]+\.mjs$)"));
  EXPECT_TRUE(assets.asked_for(R"(^assets/UniGB-UCS2-H-[\w-]+\.bcmap$)"));
  EXPECT_TRUE(assets.asked_for(R"(^assets/FoxitSymbol-[\w-]+\.pfb$)"));
}

// The embedded assets with a frame sampler at the top of index.html: before every frame the
// page draws, it names what the window shows — "busy" for a spinner or a shimmering outline on
// screen (a blank white sheet is not one), "drawn" for a drawn PDF page, else "bare:" and the
// visible text — and keeps each change in `window.__shown`.
class SampledAssets : public framework::AssetSource {
 public:
  SampledAssets() : index_(asset_text("index.html")) {
    const std::string sampler = R"js(<script>
window.__shown = [];
(function sample() {
  requestAnimationFrame(function () {
    var onScreen = function (el) {
      var r = el.getBoundingClientRect();
      return r.width > 0 && r.height > 0;
    };
    // A shimmer whose gradient another rule covered is a blank box.
    var shimmers = function (el) {
      return getComputedStyle(el).backgroundImage.indexOf("gradient") >= 0;
    };
    var busy = [].some.call(document.querySelectorAll(".spin"), onScreen) ||
      [].some.call(document.querySelectorAll(".shimmer"), function (el) {
        return onScreen(el) && shimmers(el);
      });
    var state = document.querySelector(".pdf-page canvas[data-drawn]")
      ? "drawn"
      : busy
        ? "busy"
        : "bare:" + (document.body ? document.body.innerText.trim() : "");
    if (window.__shown[window.__shown.length - 1] !== state) window.__shown.push(state);
    sample();
  });
})();
</script>)js";
    const auto head = index_.find("<head>");
    if (head != std::string::npos)
      index_.insert(head + 6, sampler);
  }

  std::optional<framework::Asset> find(std::string_view path) const override {
    if (path != "index.html")
      return embedded_assets().find(path);
    return framework::Asset{{reinterpret_cast<const std::uint8_t*>(index_.data()), index_.size()},
                            "text/html"};
  }

 private:
  std::string index_;
};

// Iterates the main loop until the page's report holds the text, asking twice a second with
// the script, which calls `report` with what it found.
bool wait_for_report(framework::Window& window, const std::string& report,
                     const std::string& script, const std::string& text) {
  return wait_probing([&] { return report.find(text) != std::string::npos; },
                      [&] { window.run_script(script); });
}

const std::string kReportShown =
    "window.__QM__ && window.__QM__.invoke('report', {shown: window.__shown,"
    " visibility: document.visibilityState})";

// The states the sampler saw, in order, from its JSON report.
std::vector<std::string> shown_states(const std::string& report) {
  std::vector<std::string> states;
  const std::regex state(R"re("((?:busy|drawn|bare:)[^"]*)")re");
  for (auto it = std::sregex_iterator(report.begin(), report.end(), state);
       it != std::sregex_iterator(); ++it)
    states.push_back((*it)[1].str());
  return states;
}

// From its first frame until page 1 is drawn, the preview window shows that it is loading:
// never an empty window or a blank sheet on the way.
TEST(WebKitViewsTest, PreviewShowsItIsLoadingFromTheFirstFrameUntilThePageIsDrawn) {
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display";
  framework::mark_main_thread();
  PdfPreviewHandler handler(pdf_needing_support_files());
  SampledAssets assets;
  framework::WindowManager windows(assets, handler);
  framework::WindowSpec spec;
  spec.label = "preview";
  spec.url = "index.html#/preview?id=f1";
  spec.title = "Quivermarsh";
  ASSERT_EQ(windows.create(spec), std::nullopt);
  framework::Window* window = windows.find("preview");
  ASSERT_NE(window, nullptr);

  ASSERT_TRUE(wait_for_report(*window, handler.page_text, kReportShown, "\"drawn\""))
      << handler.page_text;
  const std::vector<std::string> states = shown_states(handler.page_text);
  ASSERT_FALSE(states.empty());
  EXPECT_EQ(states.front(), "busy") << handler.page_text;
  for (const std::string& state : states) {
    if (state == "drawn")
      break;
    EXPECT_EQ(state, "busy") << handler.page_text;
  }
}

// Answers the confirmation window's reads of the pending request, holding each answer until the
// test lets it go, as a back end busy elsewhere would.
class ConfirmHandler : public framework::CommandHandler {
 public:
  void call(BridgeCall call, Reply reply) override {
    if (call.command == "report") {
      page_text = std::get<std::string>(call.payload);
      reply.answer(JsonAnswer{"null"});
    } else if (call.command == "ssh_confirm_pending") {
      held_.push_back(std::move(reply));
    } else {
      reply.answer(ErrorAnswer{"\"Command " + call.command + " not found\""});
    }
  }

  bool holds_a_read() const { return !held_.empty(); }

  // Answers every held read with the pending request: its program's name, or none.
  void release(const std::optional<std::string>& app) {
    const std::string answer =
        app ? R"({"request":{"id":)" + std::to_string(++id_) +
                  R"(,"key_id":"k1","key_name":"work",)"
                  R"("fingerprint":"SHA256:abc","app":")" +
                  *app + R"(","commands":[],"origin":")" + *app +
                  R"(","host":null,"forwarded":false,"locked":false,"deadline":4102444800000},)"
                  R"("queued":1})"
            : "null";
    for (Reply& reply : held_)
      reply.answer(JsonAnswer{answer});
    held_.clear();
  }

  std::string page_text;

 private:
  std::vector<Reply> held_;
  int id_ = 0;
};

bool says_no_request(const std::vector<std::string>& states) {
  for (const std::string& state : states)
    if (state.find("没有待确认的请求") != std::string::npos)
      return true;
  return false;
}

// The confirmation window opens for a request on its way: it waits with the neutral view, not
// with "no request", until the request arrives, the first time and when it is shown again for
// the next one.
TEST(WebKitViewsTest, ConfirmWindowWaitsForItsRequestWithoutSayingThereIsNone) {
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display";
  framework::mark_main_thread();
  ConfirmHandler handler;
  SampledAssets assets;
  framework::WindowManager windows(assets, handler);
  framework::WindowSpec spec;
  spec.label = "confirm";
  spec.url = "index.html#/confirm";
  spec.title = "Quivermarsh";
  ASSERT_EQ(windows.create(spec), std::nullopt);
  framework::Window* window = windows.find("confirm");
  ASSERT_NE(window, nullptr);

  ASSERT_TRUE(wait_on_main_loop([&] { return handler.holds_a_read(); }, std::chrono::seconds(90)));
  handler.release("git");
  ASSERT_TRUE(wait_for_report(*window, handler.page_text, kReportShown, "git 请求使用私钥"))
      << handler.page_text;
  std::vector<std::string> states = shown_states(handler.page_text);
  ASSERT_FALSE(states.empty());
  EXPECT_EQ(states.front(), "busy") << handler.page_text;
  EXPECT_FALSE(says_no_request(states)) << handler.page_text;

  // Answered, the queue is empty: the window says so while it is still up, and is hidden.
  windows.emit("agent-confirm", "null", "confirm");
  ASSERT_TRUE(wait_on_main_loop([&] { return handler.holds_a_read(); }, std::chrono::seconds(90)));
  handler.release(std::nullopt);
  ASSERT_TRUE(wait_for_report(*window, handler.page_text, kReportShown, "没有待确认的请求"))
      << handler.page_text;
  window->hide();
  ASSERT_TRUE(
      wait_for_report(*window, handler.page_text, kReportShown, "\"visibility\":\"hidden\""))
      << handler.page_text;

  // The next request: shown again, the window does not repeat what it said last.
  window->run_script("window.__shown = []");
  window->show();
  windows.emit("agent-confirm", "null", "confirm");
  ASSERT_TRUE(wait_on_main_loop([&] { return handler.holds_a_read(); }, std::chrono::seconds(90)));
  ASSERT_TRUE(
      wait_for_report(*window, handler.page_text, kReportShown, "\"visibility\":\"visible\""))
      << handler.page_text;
  handler.release("ssh");
  ASSERT_TRUE(wait_for_report(*window, handler.page_text, kReportShown, "ssh 请求使用私钥"))
      << handler.page_text;
  states = shown_states(handler.page_text);
  EXPECT_FALSE(says_no_request(states)) << handler.page_text;
}

}  // namespace
}  // namespace qm::ui
