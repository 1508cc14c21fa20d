// app/shell/shortcut_hub.h — the shared state of the two global shortcuts: the recording pause in
// force and the last registration failure of each action.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "qm/app/shell/shortcut_vocabulary.h"

namespace qm::app::shell {

// The user-facing failure text of each action, indexed by Which.
using ShortcutErrors = std::array<std::optional<std::string>, 2>;

// One mutex over the pause, the errors and the pause counter; every member takes it only to
// copy or store and never calls out while holding it.
class ShortcutHub {
 public:
  // Starts a recording pause: raises the counter by one and returns it as the pause's
  // generation.
  std::uint64_t begin_pause();
  // True while any recording pause is in force.
  bool paused() const;
  // True while the pause in force is the one of this generation.
  bool paused_by(std::uint64_t generation) const;
  // After a registration: the errors replace the old ones and the pause ends.
  void registered(ShortcutErrors errors);
  // The action's last registration failure, if any.
  std::optional<std::string> error(Which which) const;
  ShortcutErrors errors() const;

 private:
  mutable std::mutex mutex_;
  std::optional<std::uint64_t> paused_;
  ShortcutErrors errors_;
  std::uint64_t generation_ = 0;
};

}  // namespace qm::app::shell
