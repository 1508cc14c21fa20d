#include "qm/framework/main_thread.h"

#include <glib.h>

#include <atomic>
#include <thread>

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

void post_to_main(std::function<void()> work) {
  g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, run_posted,
                             new std::function<void()>(std::move(work)), free_posted);
}

bool on_main_thread() {
  return std::this_thread::get_id() == main_thread_id.load();
}

void mark_main_thread() {
  main_thread_id.store(std::this_thread::get_id());
}

}  // namespace qm::framework
