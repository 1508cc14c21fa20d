// framework/application.h — the desktop application: one instance per user session, the GTK
// main loop, and quitting.
#pragma once

#include <functional>
#include <string>

namespace qm::framework {

inline constexpr const char* kApplicationId = "dev.quivermarsh.Quivermarsh";

class Application {
 public:
  struct Callbacks {
    // Runs once, on the main thread, in the first instance. Returning false ends the program
    // with status 1.
    std::function<bool()> startup;
    // Runs in the first instance whenever the program is started again.
    std::function<void()> launched_again;
  };

  explicit Application(Callbacks callbacks);
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;
  ~Application();

  // Runs the main loop until quit(); a later start of the program hands over to the running
  // instance and returns 0 at once. Returns the process exit status.
  int run(int argc, char** argv);

  // Ends the main loop. Safe from any thread.
  void quit();

 private:
  struct Impl;
  Impl* impl_;
};

}  // namespace qm::framework
