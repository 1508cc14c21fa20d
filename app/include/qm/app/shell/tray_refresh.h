// app/shell/tray_refresh.h — rebuilding the tray from the current state: the facts are read from
// the feeds one at a time on the calling thread, the model is handed to the tray surface. Each
// feed is declared beside its area's signals (hubs/<area>_signals.h) and registered with the
// state registry by the area's subsystem at start-up.
#pragma once

#include <atomic>
#include <functional>

#include "qm/app/command/state_registry.h"
#include "qm/app/hubs/tray_signals.h"
#include "qm/app/shell/tray_model.h"

namespace qm::app::shell {

// Reads what the tray shows. Each feed takes its own lock inside its call, and no two are
// held together; a feed that is not registered counts as zero or absent. The counts of
// secret files and quota, the sync session and the key groups are read only while unlocked.
TrayFacts read_tray_facts(const StateRegistry& states, bool unlocked);

// Where a model is shown: the desktop's tray icon. Callable from any thread; the surface
// carries the change to the thread that owns the icon.
class TraySurface {
 public:
  virtual ~TraySurface() = default;
  // Sets the icon, menu and tooltip of the model; failures of the notification area are the
  // surface's to ignore.
  virtual void show(const TrayModel& model) = 0;
};

// The program's one tray: nothing happens until a surface is attached, so a refresh before the
// icon exists does nothing and does not fail. Registered as the change notifier's TraySignals.
class TrayRefresher final : public TraySignals {
 public:
  // `vault_unlocked` reads the lock state under the vault mutex and releases it.
  TrayRefresher(const StateRegistry& states, std::function<bool()> vault_unlocked);

  // The model for the present state.
  TrayModel current_model() const;
  // Attaches the icon; it must outlive the refresher or be detached first.
  void attach(TraySurface* surface);
  // Reads the lock state once, then the feeds, and shows the new model. Callers hold none of
  // the locks the feeds or the lock state take.
  void refresh() override;

 private:
  const StateRegistry& states_;
  std::function<bool()> vault_unlocked_;
  std::atomic<TraySurface*> surface_ = nullptr;
};

}  // namespace qm::app::shell
