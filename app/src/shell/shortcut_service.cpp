/*
 * Registers the two global shortcuts, changes them and pauses them while a new one is recorded.
 * The settings hold the accelerators, the grabber the live registrations, and the hub the last
 * errors and the pause. register_all brings these into line and ends a pause, so set and pause go
 * through it to bring the shortcuts back.
 */
#include "qm/app/shell/shortcut_service.h"

#include <utility>
#include <variant>

#include "qm/app/events/events.h"
#include "qm/app/shell/shortcut_rules.h"
#include "qm/core/json/json_fields.h"
#include "qm/framework/logging.h"

namespace qm::app::shell {
namespace {

constexpr std::array<Which, 2> kBoth = {Which::kPanel, Which::kLock};

Which other_of(Which which) {
  return which == Which::kPanel ? Which::kLock : Which::kPanel;
}

const std::string& accel_of(const ShortcutAccels& accels, Which which) {
  return which == Which::kPanel ? accels.panel : accels.lock;
}

// The value of Which indexes errors, as it does in register_all and ShortcutHub::error.
ShortcutBinding binding(const ShortcutAccels& accels, const ShortcutErrors& errors, Which which) {
  return {accel_of(accels, which), std::string(shortcut_default(which)),
          errors[static_cast<std::size_t>(which)]};
}

CmdError invalid(std::string message) {
  return {ErrorCode::kShortcutInvalid, std::move(message)};
}

}  // namespace

void write_json(core::JsonWriter& w, const ShortcutBinding& b) {
  w.begin_object();
  core::json_field_string(w, "accel", b.accel);
  core::json_field_string(w, "default", b.default_accel);
  core::json_field_opt_string(w, "error", b.error);
  w.end_object();
}

void write_json(core::JsonWriter& w, const ShortcutInfo& info) {
  w.begin_object();
  core::json_field_record(w, "panel", info.panel);
  core::json_field_record(w, "lock", info.lock);
  w.end_object();
}

ShortcutService::ShortcutService(ShortcutHub& hub, ShortcutSettings& settings,
                                 ShortcutGrabber& grabber, RecordingTimer& timer)
    : hub_(hub), settings_(settings), grabber_(grabber), timer_(timer) {}

void ShortcutService::register_all() {
  const ShortcutAccels accels = settings_.accelerators();
  // Everything is released first, so an accelerator that was replaced or given to the other action
  // does not stay taken.
  grabber_.unregister_all();
  ShortcutErrors errors;
  for (Which which : kBoth) {
    const std::string& accel = accel_of(accels, which);
    if (accel.empty())
      continue;
    const auto failure = grabber_.register_shortcut(accel);
    if (!failure)
      continue;
    framework::log_warn(kShortcutLogTarget, "全局快捷键 " + std::string(shortcut_label(which)) +
                                                "（" + accel + "）注册失败：" + *failure);
    errors[static_cast<std::size_t>(which)] = registration_failure_text(*failure);
  }
  // This also ends a recording pause, even when a registration failed.
  hub_.registered(std::move(errors));
}

ShortcutInfo ShortcutService::info() const {
  const ShortcutAccels accels = settings_.accelerators();
  const ShortcutErrors errors = hub_.errors();
  return {binding(accels, errors, Which::kPanel), binding(accels, errors, Which::kLock)};
}

Result<ShortcutInfo, CmdError> ShortcutService::set(EventSink& events, Which which,
                                                    std::string_view accel) {
  // Runs the steps up to the answer; the pause and the event below follow every outcome.
  auto change = [&]() -> Result<void, CmdError> {
    auto checked = check_shortcut(accel);
    if (auto* refusal = std::get_if<ShortcutRefusal>(&checked))
      return invalid(refusal->message);
    std::string next = std::get<std::string>(std::move(checked));
    const ShortcutAccels before = settings_.accelerators();
    if (!next.empty() && same_combination(next, accel_of(before, other_of(which))))
      return invalid("和“" + std::string(shortcut_label(other_of(which))) + "”用了同一个组合");
    const std::string previous = accel_of(before, which);
    QM_TRY(settings_.store(which, std::move(next)));
    register_all();
    // Just the changed shortcut decides the outcome; a failure of the other one shows up in info.
    const auto failure = hub_.error(which);
    if (!failure)
      return {};
    // The old accelerator goes back into the settings and is registered again. failure is a copy,
    // so the errors stored by this second register_all do not change the message.
    QM_TRY(settings_.store(which, previous));
    register_all();
    return CmdError{ErrorCode::kShortcutUnavailable, *failure};
  };
  auto outcome = change();
  // A refusal or a failed first store returns before register_all, which would leave a recording
  // pause in force. A change that got as far as registering has already ended it.
  if (hub_.paused())
    register_all();
  emit_change(events, ChangeEvent::kShortcutsChanged);
  if (!outcome.ok())
    return fail(std::move(outcome).error());
  return info();
}

void ShortcutService::pause(bool paused) {
  if (!paused) {
    if (hub_.paused())
      register_all();
    return;
  }
  grabber_.unregister_all();
  const std::uint64_t generation = hub_.begin_pause();
  // The callback keeps this, so the service must outlive a pending timeout. The generation ties
  // the timeout to the pause that set it.
  timer_.after_timeout([this, generation] { recording_timed_out(generation); });
}

void ShortcutService::recording_timed_out(std::uint64_t generation) {
  // A timeout from pause 1 does nothing when pause 2 is running or a registration has already
  // ended the pause.
  if (!hub_.paused_by(generation))
    return;
  framework::log_info(kShortcutLogTarget, "录制快捷键超时，恢复全局快捷键");
  register_all();
}

std::optional<Which> ShortcutService::action_for(const framework::Accelerator& pressed) const {
  const ShortcutAccels accels = settings_.accelerators();
  // The panel comes first in kBoth, so it wins if both accelerators are equal. Texts that do not
  // parse are passed over.
  for (Which which : kBoth) {
    const auto parsed = framework::parse_accelerator(accel_of(accels, which));
    if (parsed && *parsed == pressed)
      return which;
  }
  return std::nullopt;
}

}  // namespace qm::app::shell
