#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "qm/platform/gtk_clipboard.h"
#include "qm/platform/manual_timers.h"
#include "qm/platform/secret_clipboard.h"
#include "qm/testing/program_run.h"

namespace qm::platform {
namespace {

// Spins the main loop until the condition holds; X selection requests are answered meanwhile.
template <class Pred>
void loop_until(Pred done) {
  while (!done())
    g_main_context_iteration(nullptr, TRUE);
}

// Asks again, serving the main loop in between, until the condition holds; false if it never
// does within a bound far beyond any machine's delay.
template <class Pred>
bool eventually(Pred done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline)
      return false;
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    g_usleep(10000);
  }
  return true;
}

struct XclipRun {
  int exit_status = -1;
  std::string output;
};

// Runs xclip while our main loop serves its selection request; a blocking wait would deadlock.
XclipRun xclip(std::vector<std::string> args) {
  args.insert(args.begin(), {"xclip", "-selection", "clipboard"});
  std::vector<gchar*> argv;
  for (auto& a : args)
    argv.push_back(a.data());
  argv.push_back(nullptr);
  GPid pid = 0;
  gint out_fd = -1;
  GError* error = nullptr;
  XclipRun run;
  if (!g_spawn_async_with_pipes(
          nullptr, argv.data(), nullptr,
          static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD |
                                   G_SPAWN_STDERR_TO_DEV_NULL),
          nullptr, nullptr, &pid, nullptr, &out_fd, nullptr, &error)) {
    g_clear_error(&error);
    return run;
  }
  struct Exit {
    bool done = false;
    int status = 0;
  } exit_info;
  g_child_watch_add(
      pid,
      [](GPid, gint status, gpointer data) {
        auto* e = static_cast<Exit*>(data);
        e->status = status;
        e->done = true;
      },
      &exit_info);
  loop_until([&] { return exit_info.done; });
  g_spawn_close_pid(pid);
  char buf[4096];
  for (ssize_t n; (n = ::read(out_fd, buf, sizeof buf)) > 0;)
    run.output.append(buf, static_cast<std::size_t>(n));
  ::close(out_fd);
  run.exit_status = WIFEXITED(exit_info.status) ? WEXITSTATUS(exit_info.status) : -1;
  return run;
}

class XClipboardSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QM_REQUIRE_PROGRAM("Xvfb");
    QM_REQUIRE_PROGRAM("xclip");
    int display_pipe[2];
    ASSERT_EQ(::pipe(display_pipe), 0);
    xvfb_ = ::fork();
    ASSERT_GE(xvfb_, 0);
    if (xvfb_ == 0) {
      ::close(display_pipe[0]);
      const std::string fd = std::to_string(display_pipe[1]);
      ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0",
               "320x240x24", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(display_pipe[1]);
    std::string number;
    char c;
    while (::read(display_pipe[0], &c, 1) == 1 && c != '\n')
      number.push_back(c);
    ::close(display_pipe[0]);
    ASSERT_FALSE(number.empty()) << "Xvfb reported no display";
    ::setenv("DISPLAY", (":" + number).c_str(), 1);
    ::unsetenv("WAYLAND_DISPLAY");
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
  }

  void TearDown() override {
    if (xvfb_ > 0) {
      ::kill(xvfb_, SIGTERM);
      ::waitpid(xvfb_, nullptr, 0);
    }
  }

  pid_t xvfb_ = -1;
};

TEST_F(XClipboardSessionTest, SecretReachesTheXClipboardMarkedAndIsClearedAfterTheDelay) {
  GtkClipboard clipboard;
  // The clearing delay runs on a clock the test moves, so a slow machine cannot clear the
  // clipboard before it has been read back.
  ManualTimers timers;
  SecretClipboard secrets(clipboard, timers);

  // Commands copy from worker threads; the GTK work is carried to the main loop.
  std::atomic<bool> copied{false};
  bool copy_ok = false;
  std::thread worker([&] {
    copy_ok = secrets.copy_secret(SecretString("s3cret pass"), std::chrono::seconds{1}).ok();
    copied = true;
  });
  loop_until([&] { return copied.load(); });
  worker.join();
  ASSERT_TRUE(copy_ok);

  const XclipRun text = xclip({"-o"});
  EXPECT_EQ(text.exit_status, 0);
  EXPECT_EQ(text.output, "s3cret pass");
  EXPECT_NE(xclip({"-o", "-t", "TARGETS"}).output.find("x-kde-passwordManagerHint"),
            std::string::npos);
  EXPECT_EQ(xclip({"-o", "-t", "x-kde-passwordManagerHint"}).output, "secret");

  timers.advance(std::chrono::milliseconds{999});
  EXPECT_EQ(xclip({"-o"}).output, "s3cret pass") << "cleared before its delay";
  timers.advance(std::chrono::milliseconds{1});
  const XclipRun after = xclip({"-o"});
  EXPECT_NE(after.exit_status, 0) << "still on the clipboard: " << after.output;
  EXPECT_EQ(after.output, "");
}

TEST_F(XClipboardSessionTest, TextCopiedElsewhereIsNotCleared) {
  GtkClipboard clipboard;
  ManualTimers timers;
  SecretClipboard secrets(clipboard, timers);
  ASSERT_TRUE(secrets.copy_secret(SecretString("mine"), std::chrono::seconds{0}).ok());

  // Another program takes the clipboard before the clearing runs.
  const std::string other = "from xclip";
  gchar* argv[] = {const_cast<gchar*>("sh"), const_cast<gchar*>("-c"),
                   const_cast<gchar*>("printf 'from xclip' | xclip -selection clipboard -i"),
                   nullptr};
  ASSERT_TRUE(g_spawn_sync(nullptr, argv, nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr,
                           nullptr, nullptr, nullptr));
  // The shell returns as soon as xclip has forked its server, which may take the selection only
  // later: the clearing is due once the other program owns the clipboard.
  ASSERT_TRUE(eventually([&] { return xclip({"-o"}).output == other; }));
  timers.advance(std::chrono::milliseconds{0});
  EXPECT_EQ(xclip({"-o"}).output, other);
}

}  // namespace
}  // namespace qm::platform
