/*
 * Calls the webapp_* commands with JSON arguments and checks the answers, the events sent, and the
 * requests that reached the window surface and the process spawner, which only record them here.
 * The tests share a fixture whose hub works over the fixture's state, events and shell. Reading
 * the events or the surface's requests also empties their record, so tests drop what the set-up
 * left behind and then compare exactly what the next step adds.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qm/app/webapps/recording_webapp_surface.h"
#include "qm/app/webapps/webapp_hub.h"
#include "qm/platform/recording_spawner.h"
#include "unlocked_vault_fixture.h"

namespace qm::app {
namespace {

using testbed::UnlockedVaultTest;

class WebAppCommandsTest : public UnlockedVaultTest {
 protected:
  WebAppCommandsTest()
      : hub_(bed_.state(), bed_.backend().events(), bed_.backend().shell(), surface_, log_) {
    // The one hub is registered under two types, so a lookup by either reaches the object that the
    // tests also call directly.
    bed_.backend().states().manage<WebAppHub>(hub_);
    bed_.backend().states().manage<WebAppWindowSignals>(hub_);
    bed_.backend().states().manage<platform::Spawner>(spawner_);
  }

  // Answers the raw result with its ok or err member, so a test can check refusals too. A null id
  // adds an app; the id of an existing app edits it.
  nlohmann::json save(const nlohmann::json& id, std::string_view name, std::string_view url) {
    return call("webapp_save", {{"id", id}, {"name", name}, {"url", url}});
  }
  // Adds an app and answers its id.
  std::string add(std::string_view name, std::string_view url) {
    const nlohmann::json list = ok("webapp_save", {{"id", nullptr}, {"name", name}, {"url", url}});
    // The save answers the whole list and a new app goes last, so back() is the one just added.
    return list.back()["id"].get<std::string>();
  }
  std::vector<std::string> saved_urls() {
    std::vector<std::string> urls;
    for (const auto& app : ok("webapp_list"))
      urls.push_back(app["url"].get<std::string>());
    return urls;
  }
  void unlock() {
    // Locking leaves the vault in its slot, so it is opened again there. The key is cloned, which
    // leaves prepared_vault() its own for the next unlock.
    bed_.state().with_vault_slot([](std::optional<core::Vault>& slot) {
      if (!core::vault_unlock_with_key(*slot, testbed::prepared_vault().vault_key.clone()).ok())
        std::abort();
    });
  }
  // Takes the pending events as text: the name, then @label if there is one, then the payload, as
  // in "webapps-changed null". Taking them empties the sink for the next check.
  std::vector<std::string> event_names() {
    std::vector<std::string> names;
    for (auto& e : bed_.backend().events().take())
      names.push_back(e.name + (e.label ? "@" + *e.label : "") + " " + e.payload_json);
    return names;
  }

  // Declared before hub_, which is built with the surface and the log: members are destroyed in
  // reverse order, so both outlive the hub.
  RecordingWebAppSurface surface_;
  RecordingCommandLog log_;
  platform::RecordingSpawner spawner_;
  WebAppHub hub_;
};

TEST_F(WebAppCommandsTest, SaveChecksTheAddressInOrder) {
  const std::string long_path(2000 - std::string("https://a.io/").size(), 'x');
  // The rows fix the order of the checks as well as the texts: 2001_bytes_with_space breaks two
  // rules and must report the space. White space at the ends is trimmed, the full-width U+3000
  // included, while a space inside is refused, the no-break U+00A0 included.
  const struct {
    const char* name;
    std::string url;
    const char* error;  // nullptr: saved
    const char* saved_url;
  } cases[] = {
      {"bare_host_gets_https", "GitHub.com", nullptr, "https://github.com/"},
      {"http_kept", "http://intranet.example:8080", nullptr, "http://intranet.example:8080/"},
      {"trimmed", "\u3000 https://trim.example/a \n", nullptr, "https://trim.example/a"},
      {"exactly_2000_bytes", "https://a.io/" + long_path, nullptr, nullptr},
      {"blank", "   ", "请填写网址", nullptr},
      {"space_inside", "exa mple.com", "网址里不能有空格", nullptr},
      {"no_break_space_inside", "exa\u00a0mple.com", "网址里不能有空格", nullptr},
      {"2001_bytes", "https://a.io/x" + long_path, "网址太长了", nullptr},
      {"2001_bytes_with_space", "https://a.io/ " + long_path, "网址里不能有空格", nullptr},
      {"scheme_alone", "https://", "网址格式不对，应该像 https://www.example.com", nullptr},
      {"no_scheme_name", "://example.com", "网址格式不对，应该像 https://www.example.com", nullptr},
      {"bad_port", "example.com:99999", "网址格式不对，应该像 https://www.example.com", nullptr},
      {"ftp", "ftp://files.example/", "只支持 http / https 网址", nullptr},
      {"javascript", "javascript://x/%0aalert(1)", "只支持 http / https 网址", nullptr},
      {"user_and_password", "https://me:pw@example.com/", "网址里不要带账号密码，打开后再登录",
       nullptr},
      {"user_only", "me@example.com", "网址里不要带账号密码，打开后再登录", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const nlohmann::json answer = save(nullptr, "", c.url);
    if (c.error != nullptr) {
      EXPECT_EQ(answer, err(ErrorCode::kWebAppInvalid, c.error));
      continue;
    }
    ASSERT_TRUE(answer.contains("ok")) << answer.dump();
    if (c.saved_url != nullptr) {
      EXPECT_EQ(answer["ok"].back()["url"], c.saved_url);
    }
  }
  // The four rows without an error were saved; the refused addresses left nothing in the list.
  EXPECT_EQ(saved_urls().size(), 4u);
}

TEST_F(WebAppCommandsTest, SaveNamesTheAppAndKeepsIdsAndOrder) {
  const struct {
    const char* typed;
    const char* url;
    std::string name;
  } cases[] = {
      {"", "https://www.notion.so/", "notion.so"},
      {"  ", "https://www.a/", "a"},
      {"  Team wiki ", "https://wiki.example/", "Team wiki"},
      {"", "https://WWW.Example.COM:8443/x", "example.com"},
      {"0123456789012345678901234567890123456789ABCDEFGHIJ", "https://long.example/",
       "0123456789012345678901234567890123456789"},
      {"管理后台管理后台管理后台管理后台管理后台管理后台管理后台管理后台管理后台管理后台多出的字",
       "https://admin.example/",
       "管理后台管理后台管理后台管理后台管理后台管理后台管理后台管理后台管理后台管理后台"},
  };
  std::vector<std::string> ids;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    const nlohmann::json list =
        ok("webapp_save", {{"id", nullptr}, {"name", c.typed}, {"url", c.url}});
    EXPECT_EQ(list.back()["name"], c.name);
    ids.push_back(list.back()["id"].get<std::string>());
    EXPECT_EQ(event_names(), std::vector<std::string>{"webapps-changed null"});
  }
  // Ids are distinct time-ordered UUIDs; the list keeps the order of adding.
  for (std::size_t i = 0; i < ids.size(); ++i) {
    EXPECT_EQ(ids[i].size(), 36u);
    // In the 36-character form of a UUID the version digit follows the second hyphen, at index 14.
    EXPECT_EQ(ids[i][14], '7');
    if (i > 0) {
      EXPECT_NE(ids[i], ids[i - 1]);
    }
  }
  const nlohmann::json list = ok("webapp_list");
  for (std::size_t i = 0; i < ids.size(); ++i)
    EXPECT_EQ(list[i]["id"], ids[i]);
  // The saved list survives in settings.json.
  EXPECT_EQ(bed_.state().read_settings([](const Settings& s) { return s.web_apps.size(); }),
            ids.size());
}

TEST_F(WebAppCommandsTest, SaveRefusesDuplicatesTheLimitAndVanishedIds) {
  const std::string github = add("", "GITHUB.com");
  EXPECT_EQ(save(nullptr, "again", "https://github.com/"),
            err(ErrorCode::kWebAppInvalid, "这个网址已经添加过了"));
  // Its own unchanged address passes, and an id of spaces adds a new app.
  EXPECT_TRUE(save(github, "GitHub", "github.com").contains("ok"));
  EXPECT_TRUE(save("   ", "", "gitlab.com").contains("ok"));
  // Two apps exist here, so the loop adds app2 to app11 and fills the list to its limit of 12.
  for (std::size_t i = saved_urls().size(); i < 12; ++i)
    add("", "https://app" + std::to_string(i) + ".example/");
  (void)event_names();
  EXPECT_EQ(save(nullptr, "", "https://thirteen.example/"),
            err(ErrorCode::kWebAppLimit, "最多添加 12 个 Web App"));
  EXPECT_EQ(saved_urls().size(), 12u);
  EXPECT_TRUE(save(github, "Renamed", "https://github.com/org").contains("ok"));
  ASSERT_TRUE(call("webapp_delete", {{"id", github}}).contains("ok"));
  // The app is gone, so its id is refused instead of being saved as a new app, although the list
  // has room again and the address is free.
  EXPECT_EQ(save(github, "x", "https://github.com/"),
            err(ErrorCode::kNotFound, "这个 Web App 已经不存在了"));
  // Failed saves send nothing.
  EXPECT_EQ(event_names(),
            (std::vector<std::string>{"webapps-changed null", "webapps-changed null"}));
}

TEST_F(WebAppCommandsTest, MoveSwapsWithinTheListAndIgnoresNoMove) {
  const std::string a = add("A", "a.example"), b = add("B", "b.example"), c = add("C", "c.example");
  (void)event_names();
  const auto names = [](const nlohmann::json& list) {
    std::string out;
    for (const auto& app : list)
      out += app["name"].get<std::string>();
    return out;
  };
  // Each row starts from the order the row before it left, so the rows cannot be rearranged. From
  // BCA, moving a by -2147483648 aims at the first place and swaps it with B, which gives ACB; a
  // shift would have given ABC.
  const struct {
    std::string id;
    std::int64_t delta;
    const char* order;
    bool changed;
  } cases[] = {
      {a, -1, "ABC", false},
      {c, 1, "ABC", false},
      {a, 1, "BAC", true},
      {a, 1, "BCA", true},
      {a, -2147483648LL, "ACB", true},  // clamped to the first place: a swap, not a shift
      {c, 2147483647LL, "ABC", true},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.order);
    EXPECT_EQ(names(ok("webapp_move", {{"id", row.id}, {"delta", row.delta}})), row.order);
    EXPECT_EQ(event_names().size(), row.changed ? 1u : 0u);
  }
  EXPECT_EQ(call("webapp_move", {{"id", "gone"}, {"delta", 1}}),
            err(ErrorCode::kNotFound, "这个 Web App 已经不存在了"));
  // The first is no integer and the second is one above the largest signed 32-bit value; the table
  // above showed that 2147483647 itself is accepted.
  for (const nlohmann::json& delta : {nlohmann::json(1.5), nlohmann::json(2147483648LL)})
    EXPECT_TRUE(call("webapp_move", {{"id", a}, {"delta", delta}}).contains("err"));
}

TEST_F(WebAppCommandsTest, OpeningSwitchesViewsWithoutRebuildingThem) {
  const std::string a = add("Alpha", "alpha.example"), b = add("Beta", "http://beta.example/b");
  (void)event_names();
  lock();
  EXPECT_EQ(call("webapp_open", {{"id", a}}),
            err(ErrorCode::kLocked, "保险库已锁定，先解锁再打开 Web App"));
  EXPECT_TRUE(surface_.take().empty());
  unlock();

  EXPECT_EQ(ok("webapp_open", {{"id", a}}), nullptr);
  // The first opening builds both the window and the view. The comparison is exact, so the order
  // counts: the view is created before it is shown, and the focus is asked for again after the
  // window appears.
  EXPECT_EQ(surface_.take(), (std::vector<std::string>{"build_window", "title Alpha · Quivermarsh",
                                                       "create " + a + " https://alpha.example/",
                                                       "show " + a, "title Alpha · Quivermarsh",
                                                       "focus " + a, "show_window", "focus " + a}));
  EXPECT_EQ(ok("webapp_activate", {{"id", b}}), nullptr);
  EXPECT_EQ(ok("webapp_activate", {{"id", a}}), nullptr);
  // The second showing of Alpha reuses its view: one creation per app.
  const auto requests = surface_.take();
  // The one creation counted is Beta's; Alpha's was taken with the requests above.
  EXPECT_EQ(std::count_if(requests.begin(), requests.end(),
                          [](const std::string& r) { return r.starts_with("create "); }),
            1);
  EXPECT_NE(std::find(requests.begin(), requests.end(), "hide " + b), requests.end());
  EXPECT_EQ(surface_.shown_views(), std::vector<std::string>{a});
  EXPECT_TRUE(surface_.window_visible());
  EXPECT_EQ(ok("webapp_active"), a);
  // The payload is a JSON string, hence the quotes. The opening refused while locked sent no
  // event.
  EXPECT_EQ(event_names(),
            (std::vector<std::string>{"webapp-active \"" + a + "\"", "webapp-active \"" + b + "\"",
                                      "webapp-active \"" + a + "\""}));

  EXPECT_EQ(call("webapp_open", {{"id", "no-such-app"}}),
            err(ErrorCode::kWebApp, "这个 Web App 已经不存在了"));
  surface_.fail_next_view("engine gone");
  // Beta is hidden, so its deletion builds no view, and the failure armed above is left for Gamma.
  ASSERT_TRUE(call("webapp_delete", {{"id", b}}).contains("ok"));
  (void)surface_.take();
  const std::string c = add("Gamma", "gamma.example");
  EXPECT_EQ(call("webapp_open", {{"id", c}}), err(ErrorCode::kWebApp, "无法载入网页：engine gone"));
  EXPECT_EQ(ok("webapp_active"), a);
}

TEST_F(WebAppCommandsTest, TheShownViewAnswersTheWindowsBar) {
  EXPECT_EQ(ok("webapp_back"), nullptr);
  EXPECT_EQ(ok("webapp_url"), nullptr);
  EXPECT_EQ(ok("webapp_active"), nullptr);
  EXPECT_EQ(call("webapp_external"), err(ErrorCode::kNotFound, "还没有打开 Web App"));
  const std::string a = add("Alpha", "alpha.example");
  ok("webapp_open", {{"id", a}});
  (void)surface_.take();
  (void)event_names();

  // One navigation sends the same event twice, so the expected list holds two equal entries, both
  // labelled webapp.
  surface_.navigate(a, "https://alpha.example/inbox?x=1");
  EXPECT_EQ(event_names(),
            std::vector<std::string>(2, "webapp-url@webapp {\"id\":\"" + a +
                                            "\",\"url\":\"https://alpha.example/inbox?x=1\"}"));
  EXPECT_EQ(ok("webapp_url"), "https://alpha.example/inbox?x=1");
  ok("webapp_back");
  ok("webapp_forward");
  ok("webapp_reload");
  EXPECT_EQ(surface_.take(), (std::vector<std::string>{"script " + a + " history.back()",
                                                       "focus " + a, "reload " + a, "focus " + a}));
  // The forward step goes through the shell in headless runs; reload reaches the view.
  EXPECT_EQ(bed_.backend().shell().webapp_forwards(), 1);

  // The browser gets the page the user is on, unless the page left the web.
  ok("webapp_external");
  // A file: address is not handed to the browser; the second request falls back to the app's saved
  // address.
  surface_.navigate(a, "file:///etc/passwd");
  ok("webapp_external");
  ASSERT_EQ(spawner_.requests().size(), 2u);
  EXPECT_EQ(spawner_.requests()[0].argv.back(), "https://alpha.example/inbox?x=1");
  EXPECT_EQ(spawner_.requests()[1].argv.back(), "https://alpha.example/");
  spawner_.refuse("gio");
  EXPECT_EQ(call("webapp_external")["err"]["code"], "internal");

  ok("webapp_hide");
  EXPECT_FALSE(surface_.window_visible());
  ok("webapp_manager");
  EXPECT_EQ(bed_.backend().shell().main_window_shown(), 1);
  (void)event_names();
}

TEST_F(WebAppCommandsTest, EditsReachTheOpenView) {
  const std::string a = add("Alpha", "alpha.example"), b = add("Beta", "beta.example");
  ok("webapp_open", {{"id", a}});
  ok("webapp_open", {{"id", b}});
  (void)surface_.take();
  // A new address for a hidden app's view; a new name for the shown one.
  ok("webapp_save", {{"id", a}, {"name", "Alpha"}, {"url", "alpha.example/v2"}});
  // The address is unchanged, so the page is not loaded again and only the title is set. Alpha,
  // hidden and not renamed, gets no title from its edit.
  ok("webapp_save", {{"id", b}, {"name", "Beta 2"}, {"url", "https://beta.example/"}});
  EXPECT_EQ(surface_.take(), (std::vector<std::string>{"load " + a + " https://alpha.example/v2",
                                                       "title Beta 2 · Quivermarsh"}));
}

TEST_F(WebAppCommandsTest, DeletingTheShownAppShowsTheNextOrHides) {
  const std::string a = add("A", "a.example"), b = add("B", "b.example"), c = add("C", "c.example");
  // A and C get a view while B stays unopened, which is why B must be created below.
  ok("webapp_open", {{"id", a}});
  ok("webapp_open", {{"id", c}});
  (void)surface_.take();
  (void)event_names();

  // Not the shown one: its view closes, nothing else moves.
  ok("webapp_delete", {{"id", a}});
  EXPECT_EQ(surface_.take(), std::vector<std::string>{"close " + a});
  EXPECT_EQ(event_names(), std::vector<std::string>{"webapps-changed null"});
  EXPECT_EQ(ok("webapp_active"), c);

  // The shown one, with B left: B is built and shown in its place.
  lock();  // deleting needs no unlocked vault
  ok("webapp_delete", {{"id", c}});
  EXPECT_EQ(surface_.take(),
            (std::vector<std::string>{"close " + c, "create " + b + " https://b.example/",
                                      "show " + b, "title B · Quivermarsh", "focus " + b}));
  EXPECT_EQ(event_names(),
            (std::vector<std::string>{"webapp-active \"" + b + "\"", "webapps-changed null"}));

  // The last one: the window hides and nothing is shown.
  EXPECT_EQ(ok("webapp_delete", {{"id", b}}), nlohmann::json::array());
  EXPECT_EQ(surface_.take(), (std::vector<std::string>{"close " + b, "hide_window"}));
  EXPECT_EQ(event_names(),
            (std::vector<std::string>{"webapp-active null", "webapps-changed null"}));
  EXPECT_EQ(call("webapp_delete", {{"id", b}}),
            err(ErrorCode::kNotFound, "这个 Web App 已经不存在了"));
}

TEST_F(WebAppCommandsTest, LockHidesAndTheWipeClearsWithOrWithoutAWindow) {
  // No window in this run: the sites' data from earlier runs is cleared all the same.
  hub_.clear_data();
  EXPECT_EQ(surface_.take(), std::vector<std::string>{"clear_browsing_data"});

  const std::string a = add("A", "a.example");
  ok("webapp_open", {{"id", a}});
  (void)surface_.take();
  // A lock asks only for the window to hide; the views are not closed.
  bed_.backend().states().find<ChangeNotifier>()->lock_vault_now();
  EXPECT_EQ(surface_.take(), std::vector<std::string>{"hide_window"});
  unlock();

  hub_.clear_data();
  // The window is asked to hide although the lock has hidden it already, and the data is cleared
  // before the window is destroyed.
  EXPECT_EQ(surface_.take(),
            (std::vector<std::string>{"hide_window", "clear_browsing_data", "destroy_window"}));
  EXPECT_EQ(ok("webapp_active"), nullptr);
  ok("webapp_open", {{"id", a}});
  const auto reopened = surface_.take();
  ASSERT_GE(reopened.size(), 3u);
  EXPECT_EQ(reopened[0], "build_window");
  EXPECT_EQ(reopened[2], "create " + a + " https://a.example/");
}

}  // namespace
}  // namespace qm::app
