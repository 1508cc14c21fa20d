// The command bridge and event delivery in the real web engine: a page of the program's origin
// calls commands and receives events; a call without the launch key is refused.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "qm/framework/main_thread.h"
#include "qm/framework/testing/main_loop_wait.h"
#include "qm/framework/testing/one_page.h"
#include "qm/framework/window_manager.h"

namespace qm::framework {
namespace {

constexpr std::string_view kBridgePage = R"HTML(<!doctype html><html><body><script>
(async () => {
  const report = (text) => window.__QM__.invoke("report", { text });
  try {
    const echoed = await window.__QM__.invoke("echo", { value: "值" }, { headers: { "X-QM-Name": "a%20b" } });
    await report("echo:" + JSON.stringify(echoed));
    const bytes = await window.__QM__.invoke("bytes", new Uint8Array([1, 2, 255]));
    await report("bytes:" + Array.from(bytes).join(","));
    try { await window.__QM__.invoke("fails", {}); } catch (e) { await report("error:" + JSON.stringify(e)); }
    try {
      await window.webkit.messageHandlers.qm.postMessage({ key: "guess", cmd: "echo", args: "{}" });
      await report("forged:answered");
    } catch (e) { await report("forged:refused"); }
    window.__QM__.listen("ping", (e) => report("event:" + JSON.stringify(e.payload)));
    await report("ready");
  } catch (e) { await report("failed:" + String(e)); }
})();
</script></body></html>)HTML";

class RecordingHandler : public CommandHandler {
 public:
  void call(BridgeCall call, Reply reply) override {
    if (call.command == "report") {
      reports.push_back(std::get<std::string>(call.payload));
      reply.answer(JsonAnswer{"null"});
    } else if (call.command == "echo") {
      const auto name = call.headers.count("x-qm-name") ? call.headers["x-qm-name"] : "";
      reply.answer(JsonAnswer{"{\"args\":" + std::get<std::string>(call.payload) + ",\"name\":\"" +
                              name + "\",\"window\":\"" + call.window_label + "\"}"});
    } else if (call.command == "bytes") {
      auto body = std::get<std::vector<std::uint8_t>>(call.payload);
      body.push_back(7);
      reply.answer(BytesAnswer{body});
    } else if (call.command == "fails") {
      reply.answer(ErrorAnswer{R"({"code":"bad_request","message":"参数错误"})"});
    }
    // Any other command drops its reply, which answers with the fallback.
  }
  std::vector<std::string> reports;
};

using qm::framework::testing::wait_on_main_loop;

bool contains(const std::vector<std::string>& v, const std::string& s) {
  return std::find(v.begin(), v.end(), s) != v.end();
}

WindowSpec main_window_spec() {
  WindowSpec spec;
  spec.label = "main";
  spec.url = "index.html#/main";
  spec.title = "Quivermarsh";
  return spec;
}

TEST(BridgeTest, PageCallsCommandsAndReceivesEvents) {
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display";
  mark_main_thread();
  testing::OnePageAssets assets(kBridgePage);
  RecordingHandler handler;
  WindowManager windows(assets, handler);
  const WindowSpec spec = main_window_spec();
  ASSERT_EQ(windows.create(spec), std::nullopt);
  EXPECT_NE(windows.create(spec), std::nullopt) << "labels are unique";

  ASSERT_TRUE(wait_on_main_loop(
      [&] {
        return contains(handler.reports, R"({"text":"ready"})") || handler.reports.size() > 6;
      },
      std::chrono::seconds(60)));
  const std::vector<std::string> expected = {
      R"({"text":"echo:{\"args\":{\"value\":\"值\"},\"name\":\"a%20b\",\"window\":\"main\"}"})",
      R"({"text":"bytes:1,2,255,7"})",
      R"({"text":"error:{\"code\":\"bad_request\",\"message\":\"参数错误\"}"})",
      R"({"text":"forged:refused"})",
      R"({"text":"ready"})",
  };
  EXPECT_EQ(handler.reports, expected);

  windows.emit("ping", R"({"n":1})", "other");  // to another label: not delivered
  windows.emit("ping", R"({"n":2})", "main");
  ASSERT_TRUE(wait_on_main_loop([&] { return handler.reports.size() > expected.size(); },
                                std::chrono::seconds(20)));
  EXPECT_EQ(handler.reports.back(), R"({"text":"event:{\"n\":2}"})");
}

// Listens for "unlock" only when told to by "go", each time with one more listener; every
// delivery is reported with the listener's number. "listening" follows the bridge's claim of a
// kept notice on the way in, so a claimed notice is reported before the next event's report.
constexpr std::string_view kLateListenerPage = R"HTML(<!doctype html><html><body><script>
const report = (text) => window.__QM__.invoke("report", { text });
let listeners = 0;
window.__QM__.listen("go", () => {
  const mine = ++listeners;
  window.__QM__.listen("unlock", (e) => report("unlock" + mine + ":" + e.payload));
  report("listening" + mine);
});
window.__QM__.listen("end", () => report("end"));
report("loaded");
</script></body></html>)HTML";

TEST(BridgeTest, NoticeThatNoListenerHeardReachesTheFirstListenerOnce) {
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display";
  mark_main_thread();
  testing::OnePageAssets assets(kLateListenerPage);
  RecordingHandler handler;
  WindowManager windows(assets, handler);
  const WindowSpec spec = main_window_spec();
  ASSERT_EQ(windows.create(spec), std::nullopt);
  const auto reported = [&](const std::string& text) {
    return wait_on_main_loop(
        [&] { return contains(handler.reports, R"({"text":")" + text + R"("})"); },
        std::chrono::seconds(60));
  };
  ASSERT_TRUE(reported("loaded"));

  // Nobody listens yet: the newer notice takes the older one's place.
  windows.emit("unlock", R"("first")", "main");
  windows.emit("unlock", R"("second")", "main");
  windows.emit("go", "null");
  ASSERT_TRUE(reported("unlock1:second"));
  // Heard as it came: a listener that comes later is not handed it again.
  windows.emit("unlock", R"("third")", "main");
  ASSERT_TRUE(reported("unlock1:third"));
  windows.emit("go", "null");
  windows.emit("unlock", R"("fourth")", "main");
  ASSERT_TRUE(reported("unlock2:fourth"));
  windows.emit("end", "null");
  ASSERT_TRUE(reported("end"));
  const std::vector<std::string> expected = {
      R"({"text":"loaded"})",         R"({"text":"listening1"})", R"({"text":"unlock1:second"})",
      R"({"text":"unlock1:third"})",  R"({"text":"listening2"})", R"({"text":"unlock1:fourth"})",
      R"({"text":"unlock2:fourth"})", R"({"text":"end"})",
  };
  EXPECT_EQ(handler.reports, expected);

  // A window that was hidden, and a new window of the label, start without the notices kept
  // before. The hide is posted, as the events are, so that it comes after the notice.
  const std::vector<std::string> nothing_claimed = {
      R"({"text":"loaded"})", R"({"text":"listening1"})", R"({"text":"end"})"};
  const auto nothing_reaches_a_new_listener = [&] {
    windows.emit("go", "null");
    ASSERT_TRUE(reported("listening1"));
    windows.emit("end", "null");
    ASSERT_TRUE(reported("end"));
    EXPECT_EQ(handler.reports, nothing_claimed);
  };
  const auto new_page = [&] {
    windows.destroy("main");
    handler.reports.clear();
    ASSERT_EQ(windows.create(spec), std::nullopt);
    ASSERT_TRUE(reported("loaded"));
  };
  new_page();
  windows.find("main")->show();
  windows.emit("unlock", R"("before the hide")", "main");
  post_to_main([&] { windows.find("main")->hide(); });
  nothing_reaches_a_new_listener();
  new_page();
  // Events reach the pages in the order sent: once "end" is reported, the old page has its notice.
  windows.emit("unlock", R"("for the old page")", "main");
  windows.emit("end", "null");
  ASSERT_TRUE(reported("end"));
  new_page();
  nothing_reaches_a_new_listener();
}

}  // namespace
}  // namespace qm::framework
