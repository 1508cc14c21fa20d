/*
 * Wraps a GtkApplication whose first activation runs the startup callback and whose later ones
 * report a repeated launch. A failed startup ends the main loop, and run then returns its status.
 */
#include "qm/framework/application.h"

#include <gtk/gtk.h>

#include "qm/framework/main_thread.h"

namespace qm::framework {

struct Application::Impl {
  Callbacks callbacks;
  GtkApplication* app = nullptr;
  bool started = false;
  int status = 0;

  static void on_activate(GApplication* app, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    if (self->started) {
      if (self->callbacks.launched_again)
        self->callbacks.launched_again();
      return;
    }
    // Set before startup runs, so an activation arriving meanwhile counts as a repeated launch.
    self->started = true;
    mark_main_thread();
    // The program lives in the notification area; it must not end when no window is shown.
    g_application_hold(app);
    if (self->callbacks.startup && !self->callbacks.startup()) {
      self->status = 1;
      g_application_release(app);
      g_application_quit(app);
    }
  }
};

Application::Application(Callbacks callbacks) : impl_(new Impl{std::move(callbacks)}) {
  impl_->app = gtk_application_new(kApplicationId, G_APPLICATION_DEFAULT_FLAGS);
  g_signal_connect(impl_->app, "activate", G_CALLBACK(Impl::on_activate), impl_);
}

Application::~Application() {
  // The application goes first, because its activate handler holds impl_ as bare data.
  g_object_unref(impl_->app);
  delete impl_;
}

int Application::run(int argc, char** argv) {
  const int status = g_application_run(G_APPLICATION(impl_->app), argc, argv);
  return status != 0 ? status : impl_->status;
}

void Application::quit() {
  GApplication* app = G_APPLICATION(impl_->app);
  // The closure takes no reference: the Application must still exist when it runs.
  post_to_main([app] { g_application_quit(app); });
}

}  // namespace qm::framework
