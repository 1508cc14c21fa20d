// app/shell/shortcut_service.h — the two global shortcuts (panel and lock): registering them
// from the settings, recording a new combination with its pause and time-out, and changing
// one with a rollback when the system will not take it.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "qm/app/command/cmd_error.h"
#include "qm/app/events/event_sink.h"
#include "qm/app/shell/shortcut_hub.h"
#include "qm/app/shell/shortcut_vocabulary.h"
#include "qm/core/json/json_writer.h"
#include "qm/core/result.h"
#include "qm/framework/accelerator.h"
#include "qm/platform/timers.h"

namespace qm::app::shell {

inline constexpr std::string_view kShortcutLogTarget = "quivermarsh_lib::shortcuts";
// How long a recording pause lasts when the page never ends it.
inline constexpr std::chrono::seconds kRecordingTimeout{60};

// One action's shortcut as the settings page shows it.
struct ShortcutBinding {
  std::string accel;                 // the accelerator now in the settings; empty when off
  std::string default_accel;         // the action's default accelerator
  std::optional<std::string> error;  // the last registration failure, if any
  friend bool operator==(const ShortcutBinding&, const ShortcutBinding&) = default;
};

// {"panel": ShortcutBinding, "lock": ShortcutBinding}.
struct ShortcutInfo {
  ShortcutBinding panel;
  ShortcutBinding lock;
  friend bool operator==(const ShortcutInfo&, const ShortcutInfo&) = default;
};

// {"accel","default","error"} and {"panel","lock"}, in this order.
void write_json(core::JsonWriter& w, const ShortcutBinding& binding);
void write_json(core::JsonWriter& w, const ShortcutInfo& info);

// The two accelerators as the settings hold them.
struct ShortcutAccels {
  std::string panel;
  std::string lock;
};

// The settings the shortcuts live in.
class ShortcutSettings {
 public:
  virtual ~ShortcutSettings() = default;
  // Copies both accelerators under the settings mutex.
  virtual ShortcutAccels accelerators() = 0;
  // Stores the action's accelerator and saves settings.json. A save failure is answered with
  // code "internal" and the save error's text; the new value then stays in memory.
  virtual Result<void, CmdError> store(Which which, std::string accel) = 0;
};

// The system's global-shortcut service.
class ShortcutGrabber {
 public:
  virtual ~ShortcutGrabber() = default;
  // Grabs the combination; on failure a text containing "already registered" (another program
  // holds it), "Unable to register" (the system refused it) or neither (not understood).
  virtual std::optional<std::string> register_shortcut(std::string_view accelerator) = 0;
  // Releases every combination of the program.
  virtual void unregister_all() = 0;
};

// Runs a job once after the recording time-out, on the thread that owns the key grabs.
class RecordingTimer {
 public:
  virtual ~RecordingTimer() = default;
  // Schedules the job and returns at once.
  virtual void after_timeout(std::function<void()> job) = 0;
};

// The recording time-outs on the program's timer service, which runs them on the window event
// loop's thread, the thread that owns the key grabs.
class TimersRecordingTimer final : public RecordingTimer {
 public:
  explicit TimersRecordingTimer(platform::Timers& timers) : timers_(timers) {}
  void after_timeout(std::function<void()> job) override {
    timers_.run_after(kRecordingTimeout, std::move(job));
  }

 private:
  platform::Timers& timers_;
};

// Every member runs on the thread that owns the key grabs (the desktop's main thread); the
// timer hands its time-outs to that thread.
class ShortcutService {
 public:
  // All four must outlive the service.
  ShortcutService(ShortcutHub& hub, ShortcutSettings& settings, ShortcutGrabber& grabber,
                  RecordingTimer& timer);

  // Registers both accelerators from the settings anew: everything is unregistered first, each
  // failure is logged and kept as its action's error, and any recording pause ends.
  void register_all();

  // The accelerator, default and last error of each action.
  ShortcutInfo info() const;

  // Checks, normalises and stores the action's new accelerator, then registers again; when the
  // system will not take it, the previous accelerator is stored and registered again and the
  // answer is "shortcut_unavailable". Always ends a recording pause and emits
  // "shortcuts-changed".
  Result<ShortcutInfo, CmdError> set(EventSink& events, Which which, std::string_view accel);

  // true: unregisters everything and starts a recording pause that ends by itself after the
  // time-out unless a newer pause replaced it; false: ends the pause in force, if any.
  void pause(bool paused);

  // The action whose accelerator is the pressed combination (panel checked first); none when
  // neither is.
  std::optional<Which> action_for(const framework::Accelerator& pressed) const;

 private:
  void recording_timed_out(std::uint64_t generation);

  ShortcutHub& hub_;
  ShortcutSettings& settings_;
  ShortcutGrabber& grabber_;
  RecordingTimer& timer_;
};

}  // namespace qm::app::shell
