/*
 * Shows the tray model as an icon, menu and tooltip, and passes clicks back to the shared tray
 * logic. create() builds the icon, applies the current model and only then attaches to the
 * refresher, which delivers later models through show(). show() makes sure that apply() runs on
 * the main thread. The destructor detaches, so the refresher keeps no pointer to a destroyed
 * controller.
 */
#include "tray_controller.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

#include "qm/app/shell/tray_icons.h"
#include "qm/framework/main_thread.h"

namespace qm::app::desktop {
namespace {

framework::MenuItem menu_item(const shell::TrayEntry& e) {
  using K = shell::TrayEntry::Kind;
  using FK = framework::MenuItem::Kind;
  // A kind other than check, separator or submenu becomes a plain action. Children are converted
  // by recursion, so submenus may nest.
  const FK kind = e.kind == K::kCheck       ? FK::kCheck
                  : e.kind == K::kSeparator ? FK::kSeparator
                  : e.kind == K::kSubmenu   ? FK::kSubmenu
                                            : FK::kAction;
  framework::MenuItem item{kind, e.id, e.text, e.enabled, e.checked, {}};
  for (const auto& child : e.children)
    item.children.push_back(menu_item(child));
  return item;
}

}  // namespace

std::vector<framework::MenuItem> tray_menu_items(const std::vector<shell::TrayEntry>& entries) {
  std::vector<framework::MenuItem> items;
  for (const auto& e : entries)
    items.push_back(menu_item(e));
  return items;
}

TrayController::TrayController(TrayHooks hooks, const StateRegistry& states, EventSink& events,
                               shell::TrayAnchor& anchor, shell::TrayRefresher& refresher)
    : hooks_(std::move(hooks)),
      states_(states),
      events_(events),
      anchor_(anchor),
      refresher_(refresher) {}

TrayController::~TrayController() {
  refresher_.attach(nullptr);
}

std::optional<std::string> TrayController::create(TrayHooks hooks, const StateRegistry& states,
                                                  EventSink& events, shell::TrayAnchor& anchor,
                                                  shell::TrayRefresher& refresher,
                                                  std::unique_ptr<TrayController>& out) {
  std::unique_ptr<TrayController> c(
      new TrayController(std::move(hooks), states, events, anchor, refresher));
  // The handlers keep this raw pointer. It stays valid when ownership moves to out, because the
  // controller itself stays in place on the heap.
  TrayController* self = c.get();
  framework::Tray::Handlers handlers{
      .menu_clicked =
          [self](const std::string& id) {
            shell::tray_menu_event(*self, self->states_, self->events_, id);
          },
      .activated =
          [self](framework::IconRect r) {
            shell::tray_icon_clicked(*self, self->anchor_, {r.x, r.y, r.width, r.height});
          },
  };
  if (auto error =
          framework::Tray::create("quivermarsh", "Quivermarsh", std::move(handlers), c->tray_))
    return error;
  c->tray_->set_tooltip(std::string(shell::kTrayInitialTooltip));
  // Passing false keeps the initial tooltip set above; the model's own text first appears with a
  // later show().
  c->apply(refresher.current_model(), false);
  refresher.attach(self);
  out = std::move(c);
  return std::nullopt;
}

void TrayController::show(const shell::TrayModel& model) {
  if (framework::on_main_thread()) {
    apply(model, true);
    return;
  }
  // The model is copied, as the caller's reference may be gone when the task runs. The controller
  // is not kept alive by the task and must still exist then.
  framework::post_to_main([this, model] { apply(model, true); });
}

void TrayController::apply(const shell::TrayModel& model, bool with_tooltip) {
  // The padlocks are compiled in; one that does not decode is a fault of the build.
  if (!tray_->set_icon_png(shell::tray_icon_png(model.unlocked))) {
    std::fputs("托盘图标是合法 PNG\n", stderr);
    std::abort();
  }
  tray_->set_menu(tray_menu_items(model.menu));
  if (with_tooltip)
    tray_->set_tooltip(model.tooltip);
}

}  // namespace qm::app::desktop
