#include "app_run.h"

#include <csignal>
#include <cstdlib>
#include <exception>
#include <iostream>

#include "after_update.h"
#include "app_setup.h"
#include "qm/app/shell/thread_spawn.h"
#include "qm/framework/application.h"
#include "qm/ui/embedded_assets.h"

namespace qm::app::desktop {
namespace {

constexpr std::size_t kContextStack = 8u << 20;

// The embedded interface and everything else the application is built from.
AppContext build_context() {
  AppContext context;
  std::optional<std::string> failure;
  auto ran = shell::run_on_own_stack(kContextStack, [&] {
    try {
      context.assets = &ui::embedded_assets();
    } catch (const std::exception& e) {
      failure = e.what();
    }
  });
  if (!ran.ok()) {
    std::cerr << shell::spawn_failure_text("unable to create thread with 8MiB stack", ran.error())
              << std::endl;
    std::exit(1);
  }
  if (failure || context.assets == nullptr) {
    std::cerr << "failed to create the generated context" << std::endl;
    std::exit(101);
  }
  return context;
}

}  // namespace

int app_run(int argc, char** argv) {
  // A peer that hangs up must fail the write with EPIPE, not end the program.
  std::signal(SIGPIPE, SIG_IGN);
  // A program an update started waits for the one it replaces before it claims the instance.
  std::vector<char*> args(argv, argv + argc);
  wait_for_replaced_program(args);
  // The program lives as long as the process; nothing owned here is torn down before exit.
  auto* program = new Program(build_context());
  program->arguments.assign(args.begin() + (args.empty() ? 0 : 1), args.end());
  framework::Application application({
      .startup =
          [program] {
            if (auto error = app_setup(*program)) {
              program->log.error(shell::kTargetMain, "Failed to setup app: " + *error);
              std::cerr << "Failed to setup app: " << *error << std::endl;
              return false;
            }
            return true;
          },
      // A later start of the program: the running one shows its main window.
      .launched_again =
          [program] {
            if (program->shell)
              program->shell->show_main_window();
          },
  });
  args.push_back(nullptr);
  const int status = application.run(static_cast<int>(args.size()) - 1, args.data());
  // The main loop has ended: the background threads are told to stop and joined here, so none
  // is left inside a pass when the process ends. Nothing they wait for needs the main loop.
  // The agent's socket file goes with the program; everything else lives until the process ends.
  if (program->program) {
    program->program->threads().stop_all();
    program->program->agent().stop();
  }
  return status;
}

}  // namespace qm::app::desktop
