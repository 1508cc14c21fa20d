#include "qm/framework/main_thread.h"

#include <glib.h>

#include <atomic>
#include <thread>
#include <utility>

namespace qm::framework {
namespace {

std::atomic<std::thread::id> main_thread_id{};

gboolean run_posted(gpointer data) {
  auto* work = static_cast<std::function<void()>*>(data);
  try {
    (*work)();
  } catch (...) {
    // A closure that throws must not unwind through GLib's C frames.
  }
  return G_SOURCE_REMOVE;
}

void free_posted(gpointer data) {
  delete static_cast<std::function<void()>*>(data);
}

}  // namespace

// Always queued as a source of the main context: g_main_context_invoke would run the closure
// on the calling thread whenever that thread can acquire the context, which is the case while
// the loop's thread sits between iterations. Sources of one priority run in the order attached.
void post_to_main(std::function<void()> work) {
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(source, run_posted, new std::function<void()>(std::move(work)),
                        free_posted);
  g_source_attach(source, nullptr);
  g_source_unref(source);
}

void run_on_main(std::function<void()> work) {
  if (on_main_thread())
    work();
  else
    post_to_main(std::move(work));
}

bool on_main_thread() {
  return std::this_thread::get_id() == main_thread_id.load();
}

void mark_main_thread() {
  main_thread_id.store(std::this_thread::get_id());
}

}  // namespace qm::framework
