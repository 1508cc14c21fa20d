#include "qm/app/shell/thread_spawn.h"

#include <pthread.h>

namespace qm::app::shell {
namespace {

void* own_stack_main(void* arg) {
  const auto* body = static_cast<const std::function<void()>*>(arg);
  try {
    (*body)();
  } catch (...) {
    // The body reports its own failures; one that escapes must not end the program.
  }
  return nullptr;
}

}  // namespace

Result<void, ThreadError> run_on_own_stack(std::size_t stack_bytes, std::function<void()> body) {
  pthread_attr_t attr;
  if (const int rc = pthread_attr_init(&attr); rc != 0)
    return thread_error_from_errno(rc);
  int rc = pthread_attr_setstacksize(&attr, stack_bytes);
  pthread_t thread{};
  if (rc == 0)
    rc = pthread_create(&thread, &attr, &own_stack_main, &body);
  pthread_attr_destroy(&attr);
  if (rc != 0)
    return thread_error_from_errno(rc);
  // The body lives in this frame until the thread has been joined.
  pthread_join(thread, nullptr);
  return {};
}

}  // namespace qm::app::shell
