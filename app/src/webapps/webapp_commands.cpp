/*
 * Answers the Web App commands from two places of state: the settings hold the ordered list of
 * apps, while WebAppHub holds the window, the loaded views and the active app. Saving and moving
 * edit a copy of the list, store it, and only then send kWebAppsChanged. Deletion is left to the
 * hub, because a view may have to close with its app. Addresses are stored as the parsed href,
 * which is also the form that duplicates are compared in.
 */
#include "qm/app/webapps/webapp_commands.h"

#include <algorithm>

#include "qm/app/events/events.h"
#include "qm/app/settings/settings_commands.h"
#include "qm/app/webapps/webapp_address.h"
#include "qm/core/util/text.h"
#include "qm/core/util/uuid.h"
#include "qm/platform/openers.h"

namespace qm::app {
namespace {

CmdError gone() {
  return CmdError{ErrorCode::kNotFound, std::string(kWebAppGoneText)};
}

// Returns a copy, so a command can edit the list and still fail without touching the settings.
std::vector<WebAppConfig> saved_apps(AppState& state) {
  return state.read_settings([](const Settings& s) { return s.web_apps; });
}

// Replaces the stored list as a whole, order included, so callers pass the complete list.
Result<void, CmdError> save_apps(AppState& state, const std::vector<WebAppConfig>& apps) {
  QM_TRY(settings_edit_web_apps(state, [&apps](std::vector<WebAppConfig>& list) { list = apps; }));
  return {};
}

// Whether another saved app (not `editing`) already has this address.
bool address_taken(const std::vector<WebAppConfig>& apps, const std::optional<std::string>& editing,
                   const std::string& href) {
  return std::any_of(apps.begin(), apps.end(), [&](const WebAppConfig& app) {
    // An edited app may keep its own address, for instance when only its name changes.
    if (editing && app.id == *editing)
      return false;
    // Parsed again so that two spellings with the same href count as one; a stored address that
    // does not parse matches nothing.
    const auto saved = core::net::parse_web_url(app.url);
    return saved && saved->href() == href;
  });
}

}  // namespace

std::vector<WebAppConfig> webapp_list(AppState& state) {
  return saved_apps(state);
}

// Adds an app when the id is absent or blank, otherwise edits the app with that id. Answers the
// full list as it was stored.
Result<std::vector<WebAppConfig>, CmdError> webapp_save(AppHandle& app, AppState& state,
                                                        WebAppHub& hub,
                                                        std::optional<std::string> id,
                                                        std::string name, std::string url) {
  QM_TRY_ASSIGN(const core::net::WebUrl parsed, check_webapp_address(url));
  const std::string href = parsed.href();
  const std::string kept_name = webapp_name(name, parsed);
  if (id && trim_white_space(*id).empty())
    id.reset();

  std::vector<WebAppConfig> apps = saved_apps(state);
  if (address_taken(apps, id, href))
    return fail(CmdError{ErrorCode::kWebAppInvalid, "这个网址已经添加过了"});
  std::optional<WebAppConfig> edited;
  bool address_changed = false;
  if (!id) {
    // Only adding is limited: an app in a full list can still be edited.
    if (apps.size() >= kWebAppLimit)
      return fail(CmdError{ErrorCode::kWebAppLimit, "最多添加 12 个 Web App"});
    auto new_id = uuid_v7(state.now_ms());
    if (!new_id.ok())
      return fail(CmdError{ErrorCode::kInternal, new_id.error().message()});
    apps.push_back({std::move(new_id).value(), kept_name, href});
  } else {
    const auto at =
        std::find_if(apps.begin(), apps.end(), [&id](const auto& a) { return a.id == *id; });
    if (at == apps.end())
      return fail(gone());
    // Must be compared before the address is overwritten below; the hub reloads an open view only
    // when this is true.
    address_changed = at->url != href;
    at->name = kept_name;
    at->url = href;
    // Stays empty for a new app, whose fresh id cannot have a view in the hub yet.
    edited = *at;
  }
  // Stored first: when this fails, the hub and the listeners hear nothing of the edit.
  QM_TRY(save_apps(state, apps));
  if (edited)
    hub.saved(*edited, address_changed);
  emit_change(app.events(), ChangeEvent::kWebAppsChanged);
  return apps;
}

// Swaps the app with the one `delta` places away, clamped to the ends of the list. With three
// apps, index 2 and delta 5 give 7, clamped to 2: nothing moves and nothing is saved.
Result<std::vector<WebAppConfig>, CmdError> webapp_move(AppHandle& app, AppState& state,
                                                        std::string id, std::int32_t delta) {
  std::vector<WebAppConfig> apps = saved_apps(state);
  const auto at =
      std::find_if(apps.begin(), apps.end(), [&id](const auto& a) { return a.id == id; });
  if (at == apps.end())
    return fail(gone());
  // In 64 bits, so that no delta overflows before the clamp.
  const auto from = static_cast<std::int64_t>(at - apps.begin());
  // The app was found, so the list is not empty and the upper bound is at least 0.
  const auto to =
      std::clamp<std::int64_t>(from + delta, 0, static_cast<std::int64_t>(apps.size()) - 1);
  if (to == from)
    return apps;
  // A swap, not a shift: moving A by 2 in A, B, C gives C, B, A.
  std::swap(apps[static_cast<std::size_t>(from)], apps[static_cast<std::size_t>(to)]);
  QM_TRY(save_apps(state, apps));
  emit_change(app.events(), ChangeEvent::kWebAppsChanged);
  return apps;
}

Result<std::vector<WebAppConfig>, CmdError> webapp_delete(WebAppHub& hub, std::string id) {
  return hub.delete_app(id);
}

Result<Nothing, CmdError> webapp_open(AppState& state, WebAppHub& hub, std::string id) {
  // An empty slot, with no vault at all, counts as locked too.
  const bool unlocked = state.with_vault_slot(
      [](std::optional<core::Vault>& slot) { return slot && slot->is_unlocked(); });
  if (!unlocked)
    return fail(CmdError{ErrorCode::kLocked, "保险库已锁定，先解锁再打开 Web App"});
  if (auto opened = hub.window_open(id); !opened.ok())
    return fail(CmdError{ErrorCode::kWebApp, opened.error().text()});
  return Nothing{};
}

Nothing webapp_back(WebAppHub& hub) {
  hub.back();
  return {};
}

Nothing webapp_reload(WebAppHub& hub) {
  hub.reload();
  return {};
}

Nothing webapp_hide(WebAppHub& hub) {
  hub.hide();
  return {};
}

std::optional<std::string> webapp_active(WebAppHub& hub) {
  return hub.active();
}

std::optional<std::string> webapp_url(WebAppHub& hub) {
  if (auto view = hub.active_view())
    return view->current_url();
  return std::nullopt;
}

// Prefers the page now shown in the active view and falls back to the saved address of the active
// app.
Result<Nothing, CmdError> webapp_external(AppState& state, WebAppHub& hub,
                                          platform::Spawner& spawner) {
  // A page may have navigated anywhere; only its web addresses reach the system's opener.
  std::optional<std::string> address;
  if (auto view = hub.active_view()) {
    address = view->current_url();
    // A missing address or scheme differs from both names, so it also leads to the fallback.
    const auto scheme = address ? core::net::url_scheme(*address) : std::nullopt;
    if (scheme != "http" && scheme != "https")
      address.reset();
  }
  if (!address) {
    if (const auto id = hub.active())
      if (const auto app = webapp_find(state, *id))
        address = app->url;
  }
  if (!address)
    return fail(CmdError{ErrorCode::kNotFound, "还没有打开 Web App"});
  if (auto opened = platform::open_link(spawner, *address); !opened.ok())
    return fail(CmdError{ErrorCode::kInternal, opened.error().message()});
  return Nothing{};
}

// Brings up the main window before asking it to go to the Web Apps page.
Nothing webapp_manager(AppHandle& app) {
  app.shell().show_main_window();
  emit_navigate(app.events(), NavigatePage::kWebApps);
  return {};
}

}  // namespace qm::app
