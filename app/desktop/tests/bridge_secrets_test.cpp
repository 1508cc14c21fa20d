// Secrets typed into a page pass through the real bridge (the web engine's script messages, the
// window manager, the bridge adapter, the program's dispatcher) and leave no plain copy in the
// buffers that carried them in: every buffer is seen by the wiping hook holding the secret before
// it is zeroed, and none holds it after.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "../bridge_adapter.h"
#include "host_backend.h"
#include "qm/framework/incoming_wipe.h"
#include "qm/framework/main_thread.h"
#include "qm/framework/testing/main_loop_wait.h"
#include "qm/framework/window_manager.h"
#include "qm/testing/temp_dir.h"
#include "qm/testing/wipe_record.h"

namespace qm::app::desktop {
namespace {

using framework::IncomingBuffer;

constexpr std::string_view kPage = "<!doctype html><html><body>bridge</body></html>";
const std::string kPassword = "canary-master-password-Zt93Qe";
const std::string kMarker = "sk-marker-api-key-Pw40Jc7Ud2Ls";

class OnePageAssets final : public framework::AssetSource {
 public:
  std::optional<framework::Asset> find(std::string_view path) const override {
    if (path != "index.html")
      return std::nullopt;
    return framework::Asset{{reinterpret_cast<const std::uint8_t*>(kPage.data()), kPage.size()},
                            framework::mime_type_for(path)};
  }
};

// The page tells the test what its calls answered through a "report" call, which this handler
// keeps; every other call goes to the program's bridge.
class ReportingBridge final : public framework::CommandHandler {
 public:
  explicit ReportingBridge(BridgeAdapter& program) : program_(program) {}
  void call(framework::BridgeCall call, framework::Reply reply) override {
    if (call.command != "report") {
      program_.call(std::move(call), std::move(reply));
      return;
    }
    reports.push_back(std::get<std::string>(call.payload));
    reply.answer(framework::JsonAnswer{"null"});
  }
  std::vector<std::string> reports;

 private:
  BridgeAdapter& program_;
};

using framework::testing::wait_on_main_loop;
// The page loads and answers through the main loop; this only stops a hung test.
constexpr std::chrono::minutes kPageLimit{2};

// Runs the calls in order in the page and reports each answer (or error) as one JSON text.
std::string call_script(const std::string& calls) {
  return "(async () => { for (const [cmd, args] of " + calls +
         ") { let r; try { r = {cmd, ok: await window.__QM__.invoke(cmd, args)}; }"
         " catch (e) { r = {cmd, err: e}; } await window.__QM__.invoke('report', r); } })()";
}

TEST(BridgeSecretsTest, TypedSecretsLeaveNoCopyInTheBuffersThatCarriedThem) {
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display";
  framework::mark_main_thread();
  qm::test::WipeRecord wipes;
  test::TempDir data("bridge-secrets");
  test::TempDir home("bridge-secrets-home");
  auto backend = ui_host::HostBackend::open(data.path(), home.path());
  ASSERT_TRUE(backend.ok()) << backend.error();
  BridgeAdapter program((*backend)->dispatcher());
  ReportingBridge bridge(program);
  OnePageAssets assets;
  framework::WindowManager windows(assets, bridge);
  framework::WindowSpec spec;
  spec.label = "main";
  spec.url = "index.html";
  spec.title = "Quivermarsh";
  ASSERT_EQ(windows.create(spec), std::nullopt);
  framework::Window* window = windows.find("main");
  ASSERT_NE(window, nullptr);

  // The bridge exists once the page has loaded; until then the probe finds nothing to call.
  auto next_probe = std::chrono::steady_clock::now();
  ASSERT_TRUE(wait_on_main_loop(
      [&] {
        if (std::chrono::steady_clock::now() >= next_probe) {
          window->run_script("window.__QM__ && window.__QM__.invoke('report', 'ready')");
          next_probe = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
        }
        return !bridge.reports.empty();
      },
      kPageLimit));
  // Probes still on their way report "ready" too; the calls' reports are told apart by their
  // command.

  using nlohmann::json;
  const json calls = json::array({
      json::array({"create_vault", {{"password", kPassword}, {"withRecoveryCode", false}}}),
      json::array({"lock", json::object()}),
      json::array({"unlock_with_password", {{"password", kPassword}}}),
      json::array({"create_item",
                   {{"itemType", "api_key"}, {"data", {{"name", "marked"}, {"key", kMarker}}}}}),
  });
  window->run_script(call_script(calls.dump()));
  const auto answered = [&] {
    std::vector<nlohmann::json> out;
    for (const std::string& r : bridge.reports)
      if (auto v = nlohmann::json::parse(r); v.is_object() && v.contains("cmd"))
        out.push_back(std::move(v));
    return out;
  };
  ASSERT_TRUE(wait_on_main_loop([&] { return answered().size() == calls.size(); }, kPageLimit));
  for (const nlohmann::json& report : answered())
    EXPECT_TRUE(report.contains("ok")) << report.dump();

  for (const std::string& secret : {kPassword, kMarker}) {
    SCOPED_TRACE(secret);
    // The hook saw the buffers the secret came in by...
    EXPECT_GT(wipes.held_before(IncomingBuffer::kEngineText, secret), 0);
    EXPECT_GT(wipes.held_before(IncomingBuffer::kCallText, secret), 0);
    // ... and none of them kept it.
    for (IncomingBuffer kind :
         {IncomingBuffer::kEngineText, IncomingBuffer::kCallText, IncomingBuffer::kPayload})
      EXPECT_EQ(wipes.held_after(kind, secret), 0) << static_cast<int>(kind);
  }
  // The password reader took it out of the parsed call and zeroed the call's copy.
  EXPECT_GT(wipes.held_before(IncomingBuffer::kPayload, kPassword), 0);
}

}  // namespace
}  // namespace qm::app::desktop
