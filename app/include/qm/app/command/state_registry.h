// app/command/state_registry.h — the shared states that command parameters draw on, registered
// once at start-up and looked up by type.
#pragma once

#include <map>
#include <typeindex>

namespace qm::app {

class StateRegistry {
 public:
  // Registers the state; the registry does not own it and it must outlive every call.
  template <class T>
  void manage(T& state) {
    states_[std::type_index(typeid(T))] = &state;
  }

  // The registered state of type T, or nullptr when none was registered.
  template <class T>
  T* find() const {
    const auto it = states_.find(std::type_index(typeid(T)));
    return it == states_.end() ? nullptr : static_cast<T*>(it->second);
  }

 private:
  std::map<std::type_index, void*> states_;
};

}  // namespace qm::app
