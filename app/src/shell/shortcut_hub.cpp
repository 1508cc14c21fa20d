/*
 * Holds the shortcut errors and the recording pause under one mutex. Each pause gets a new
 * generation, and a finished registration stores fresh errors and ends the pause.
 */
#include "qm/app/shell/shortcut_hub.h"

#include <utility>

namespace qm::app::shell {

std::uint64_t ShortcutHub::begin_pause() {
  std::lock_guard lock(mutex_);
  ++generation_;
  paused_ = generation_;
  return generation_;
}

bool ShortcutHub::paused() const {
  std::lock_guard lock(mutex_);
  return paused_.has_value();
}

bool ShortcutHub::paused_by(std::uint64_t generation) const {
  std::lock_guard lock(mutex_);
  // An empty paused_ equals no generation, so this is false once the pause has ended, and false
  // for pause 1 when pause 2 has begun.
  return paused_ == generation;
}

void ShortcutHub::registered(ShortcutErrors errors) {
  std::lock_guard lock(mutex_);
  errors_ = std::move(errors);
  paused_.reset();
}

std::optional<std::string> ShortcutHub::error(Which which) const {
  std::lock_guard lock(mutex_);
  return errors_[static_cast<std::size_t>(which)];
}

ShortcutErrors ShortcutHub::errors() const {
  std::lock_guard lock(mutex_);
  return errors_;
}

}  // namespace qm::app::shell
