#include "qm/app/shell/thread_spawn.h"

#include <pthread.h>

#include <cstring>
#include <memory>

namespace qm::app::shell {
namespace {

struct Start {
  std::string name;
  std::function<void()> body;
};

void* thread_main(void* arg) {
  std::unique_ptr<Start> start(static_cast<Start*>(arg));
  if (!start->name.empty())
    pthread_setname_np(pthread_self(), start->name.c_str());
  try {
    start->body();
  } catch (...) {
    // A background body reports its own failures; one that escapes must not end the program.
  }
  return nullptr;
}

std::string system_error_text(int code) {
  char buffer[256] = {};
  // The GNU variant returns the text, which may or may not live in the buffer.
  return strerror_r(code, buffer, sizeof buffer);
}

Result<pthread_t, std::string> create(const pthread_attr_t* attr, std::unique_ptr<Start> start) {
  pthread_t thread{};
  const int rc = pthread_create(&thread, attr, &thread_main, start.get());
  if (rc != 0)
    return fail(system_error_text(rc));
  start.release();  // owned by the thread now
  return thread;
}

}  // namespace

Result<void, std::string> spawn_detached(std::string_view name, std::function<void()> body) {
  // Linux keeps 15 bytes of a thread name and refuses longer ones.
  auto start = std::make_unique<Start>(Start{std::string(name.substr(0, 15)), std::move(body)});
  QM_TRY_ASSIGN(const pthread_t thread, create(nullptr, std::move(start)));
  pthread_detach(thread);
  return {};
}

Result<void, std::string> run_on_own_stack(std::size_t stack_bytes, std::function<void()> body) {
  pthread_attr_t attr;
  if (const int rc = pthread_attr_init(&attr); rc != 0)
    return fail(system_error_text(rc));
  if (const int rc = pthread_attr_setstacksize(&attr, stack_bytes); rc != 0) {
    pthread_attr_destroy(&attr);
    return fail(system_error_text(rc));
  }
  auto created = create(&attr, std::make_unique<Start>(Start{{}, std::move(body)}));
  pthread_attr_destroy(&attr);
  QM_TRY_ASSIGN(const pthread_t thread, std::move(created));
  pthread_join(thread, nullptr);
  return {};
}

std::string spawn_failure_text(std::string_view lead, std::string_view system_error) {
  std::string text(lead);
  text += "：";
  text += system_error;
  return text;
}

}  // namespace qm::app::shell
