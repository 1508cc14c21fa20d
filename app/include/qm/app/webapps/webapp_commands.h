// app/webapps/webapp_commands.h — the web-app commands: the saved list (list, save, move,
// delete) and the web-app window (open, the history and reload of the shown view, hide, the
// browser, the shown app and address, the manager page).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "qm/app/command/app_handle.h"
#include "qm/app/command/cmd_error.h"
#include "qm/app/command/result_writer.h"
#include "qm/app/records/settings_record.h"
#include "qm/app/state/app_state.h"
#include "qm/app/webapps/webapp_hub.h"
#include "qm/core/result.h"
#include "qm/platform/spawner.h"

namespace qm::app {

// The most web apps kept.
inline constexpr std::size_t kWebAppLimit = 12;

// A copy of the saved list, in the user's order.
std::vector<WebAppConfig> webapp_list(AppState& state);

// Adds an app (no id, null, or one of white space only) or edits the one with the id, after the
// address checks (webapp_address.h), refusing an address already saved for another app
// ("这个网址已经添加过了"), a 13th app (webapp_limit "最多添加 12 个 Web App") and an id not
// saved (not_found). Saves, lets an open view follow an edited address and the window an
// edited name, emits "webapps-changed" and answers the whole list. Nothing changes on failure.
Result<std::vector<WebAppConfig>, CmdError> webapp_save(AppHandle& app, AppState& state,
                                                        WebAppHub& hub,
                                                        std::optional<std::string> id,
                                                        std::string name, std::string url);

// Swaps the app with the one `delta` places away (the target clamped into the list); an
// unchanged position saves nothing and sends no event. not_found for an id not saved.
Result<std::vector<WebAppConfig>, CmdError> webapp_move(AppHandle& app, AppState& state,
                                                        std::string id, std::int32_t delta);

// Removes the app (WebAppHub::delete_app); needs no unlocked vault.
Result<std::vector<WebAppConfig>, CmdError> webapp_delete(WebAppHub& hub, std::string id);

// Opens the app in the web-app window; "locked" while no vault is open and unlocked, "webapp"
// with the window's text when it cannot be shown. webapp_activate is the same command.
Result<Nothing, CmdError> webapp_open(AppState& state, WebAppHub& hub, std::string id);

Nothing webapp_back(WebAppHub& hub);
Nothing webapp_reload(WebAppHub& hub);
Nothing webapp_hide(WebAppHub& hub);
std::optional<std::string> webapp_active(WebAppHub& hub);
// The address the shown view has loaded, or null.
std::optional<std::string> webapp_url(WebAppHub& hub);

// Opens the page the user is on in the system's browser: the shown view's address when it is an
// http or https one, else the shown app's saved address; not_found "还没有打开 Web App" when no
// app is shown, internal "无法打开浏览器：…" when the opener fails.
Result<Nothing, CmdError> webapp_external(AppState& state, WebAppHub& hub,
                                          platform::Spawner& spawner);

// Shows the main window and asks it for the web-apps page.
Nothing webapp_manager(AppHandle& app);

}  // namespace qm::app
