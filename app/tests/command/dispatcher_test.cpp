/*
 * Runs calls through the dispatcher with a small command table and checks what is answered, in
 * which order and on which threads. The fixture gives each test a backend with that table, and its
 * call() waits for one answer. The bodies share global counters, promises and a latch, which a
 * test must set up before it dispatches. Tests of order and threads dispatch with a callback
 * instead and drain the runtime before they look at the results. The last test uses the backend's
 * own table.
 */
#include "qm/app/command/dispatcher.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <latch>
#include <mutex>
#include <stdexcept>

#include "qm/app/command/invoke.h"
#include "qm/app/program/headless_adapters.h"

namespace qm::framework {

// Failures show the answer as the scripted front end writes it.
void PrintTo(const BridgeAnswer& a, std::ostream* os) {
  *os << app::answer_line(a);
}

}  // namespace qm::framework

namespace qm::app {
namespace {

// Both helpers take finished JSON text, so a text answer has to be passed with its own quotes.
BridgeAnswer ok(std::string json) {
  return JsonAnswer{std::move(json)};
}
BridgeAnswer err(std::string json) {
  return ErrorAnswer{std::move(json)};
}

// Bodies of a small table that shows each mode and each kind of answer.
std::atomic<int> g_body_runs = 0;

// The id selects the kind of answer. The run counter goes up first, so a test can tell an error
// made by the body from a call that never got that far.
Result<std::string, CmdError> test_get_item(std::string id) {
  ++g_body_runs;
  if (id == "locked")
    return CmdError{ErrorCode::kLocked, "保险库已锁定"};
  if (id == "quote")
    return CmdError{ErrorCode::kBadRequest, "a \"b\"\nc"};
  if (id == "path")  // a file name that is not UTF-8, as an error text can echo it
    return CmdError{ErrorCode::kIo, "读写文件失败：/tmp/\xff\xfe.db"};
  return "item " + id;
}

Nothing test_lock(AppHandle&) {
  ++g_body_runs;
  return {};
}

// Its only use is to show that three arguments are read, in order, before the body runs.
Nothing test_move(std::string, std::string, std::uint64_t) {
  ++g_body_runs;
  return {};
}

Nothing test_throws() {
  throw std::runtime_error("body failed");
}

// A result whose writing can fail, since a path may hold bytes that are not UTF-8.
struct PathRecord {
  std::filesystem::path dir;
};
// QM_TRY leaves the function as soon as the path cannot be written, and that failure becomes the
// answer in place of the half-written object.
core::JsonWriteResult write_json(core::JsonWriter& w, const PathRecord& r) {
  w.begin_object();
  QM_TRY(core::json_field_path(w, "data_dir", r.dir));
  w.end_object();
  return {};
}
PathRecord test_path(std::string dir) {
  return {dir};
}

// The first gate call waits until the second one has been answered.
std::promise<void> g_second_answered;
std::shared_future<void> g_second_answered_future;

// Only the call named first waits, any other returns at once, so the two calls end in the opposite
// order to the one in which they were made.
std::string test_gate(std::string which) {
  if (which == "first")
    g_second_answered_future.wait();
  return which;
}

// Task calls that hold their thread until a pool call has run.
std::latch* g_holders_started = nullptr;
// Points to a local of the test that uses it, as does the latch pointer, so that test must drain
// the runtime before it ends.
std::promise<void>* g_pool_ran = nullptr;
// Every holder waits on the one promise, and a promise hands out its future only once.
std::shared_future<void> g_pool_ran_future;

std::string test_hold() {
  // Counts down before it waits. The other way round the latch would never reach zero, because the
  // release is sent only after every holder has reported.
  g_holders_started->count_down();
  g_pool_ran_future.wait();
  return "held";
}
std::string test_release() {
  // A promise can be fulfilled only once, so a test may make this call once for each promise it
  // sets.
  g_pool_ran->set_value();
  return "released";
}

// Has no content because its type alone is what the lookup of the state goes by.
struct VaultState {};
bool test_needs_state(VaultState&) {
  return true;
}

// Each row binds a name to its mode, its body and the readers for the body's parameters, in
// parameter order. Several rows reuse test_lock, as their purpose is only to give the lookup more
// names of various lengths.
constexpr std::array kTestCommands = {
    command<"get_item", Mode::kTask, &test_get_item, ArgParam<"id", arg_string>>(),
    command<"lock", Mode::kDirect, &test_lock, AppParam>(),
    command<"note_entry_move", Mode::kTask, &test_move, ArgParam<"id", arg_string>,
            ArgParam<"entryId", arg_string>, ArgParam<"to", arg_usize>>(),
    command<"task_throws", Mode::kTask, &test_throws>(),
    command<"pool_throws", Mode::kPool, &test_throws>(),
    command<"app_info", Mode::kPool, &test_path, ArgParam<"dir", arg_string>>(),
    command<"gate", Mode::kTask, &test_gate, ArgParam<"which", arg_string>>(),
    command<"status", Mode::kPool, &test_needs_state, StateParam<VaultState, "state">>(),
    command<"sync_now", Mode::kDirect, &test_lock, AppParam>(),
    command<"hold", Mode::kTask, &test_hold>(),
    command<"release", Mode::kPool, &test_release>(),
    command<"open_main_window", Mode::kDirect, &test_lock, AppParam>(),
};

// The backend is a member, and the test framework creates the fixture anew for each test, so
// registered state and running threads do not pass from one test to the next.
class DispatcherTest : public ::testing::Test {
 protected:
  HeadlessBackend backend{make_command_table<kTestCommands>()};
  BridgeAnswer call(std::string_view name, std::string_view payload) {
    return invoke(backend.dispatcher(), name, payload);
  }
};

// A name is matched byte for byte, without trimming or folding of case, and the failure repeats it
// exactly as it was sent.
TEST_F(DispatcherTest, NamesMatchExactlyOrAreNotFound) {
  struct Case {
    const char* name;
    std::string command;
    BridgeAnswer answer;
  };
  // The lengths are chosen against the table: no command has five, nine, 22 or 24 bytes, while
  // LOCK is as long as lock, gate and hold, so length alone must not decide. The name sync_now
  // shares its eight bytes with get_item and app_info.
  const Case kCases[] = {
      {"exact", "lock", ok("null")},
      {"capitalised", "Lock", err(R"("Command Lock not found")")},
      {"upper_case", "LOCK", err(R"("Command LOCK not found")")},
      {"leading_blank", " lock", err(R"("Command  lock not found")")},
      {"five_bytes", "locks", err(R"("Command locks not found")")},
      {"twenty_two_bytes", std::string(22, 'a'),
       err("\"Command " + std::string(22, 'a') + " not found\"")},
      {"twenty_four_bytes", std::string(24, 'a'),
       err("\"Command " + std::string(24, 'a') + " not found\"")},
      {"nine_bytes_no_command", "sync_nowx", err(R"("Command sync_nowx not found")")},
      {"prefix_of_a_command", "sync_no", err(R"("Command sync_no not found")")},
      {"very_long", std::string(100, 'x'),
       err("\"Command " + std::string(100, 'x') + " not found\"")},
      {"empty", "", err(R"("Command  not found")")},
      {"same_length_other_name", "sync_now", ok("null")},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(call(c.command, "{}"), c.answer);
  }
}

TEST_F(DispatcherTest, CallsAnswerResultsErrorsAndReaderFailures) {
  struct Case {
    const char* name;
    const char* command;
    const char* payload;
    BridgeAnswer answer;
    // One when the body was reached, even if it returned an error; zero when the payload, an
    // argument or the state failed before that.
    int body_runs;
  };
  // The call with only {"id":5} also lacks entryId and to, yet just the first failure is reported.
  // In the case that is not UTF-8, each of the two bad bytes turns into one U+FFFD, so the answer
  // stays valid text.
  const Case kCases[] = {
      {"text_result", "get_item", R"({"id":"a"})", ok(R"("item a")"), 1},
      {"extra_members_ignored", "lock", R"({"x":1,"y":[2]})", ok("null"), 1},
      {"non_object_payload", "lock", "null", ok("null"), 1},
      {"cmd_error_object", "get_item", R"({"id":"locked"})",
       err(R"({"code":"locked","message":"保险库已锁定"})"), 1},
      {"cmd_error_not_utf8", "get_item", R"({"id":"path"})",
       err("{\"code\":\"io\",\"message\":\"读写文件失败：/tmp/\uFFFD\uFFFD.db\"}"), 1},
      {"cmd_error_escaped", "get_item", R"({"id":"quote"})",
       err(R"({"code":"bad_request","message":"a \"b\"\nc"})"), 1},
      {"missing_key_body_not_run", "get_item", "{}",
       err(R"("invalid args `id` for command `get_item`: command get_item missing required key id")"),
       0},
      {"first_failing_argument_only", "note_entry_move", R"({"id":5})",
       err(R"("invalid args `id` for command `note_entry_move`: invalid type: integer `5`, expected a string")"),
       0},
      {"later_argument_fails", "note_entry_move", R"({"id":"n","entryId":"e","to":-1})",
       err(R"("invalid args `to` for command `note_entry_move`: invalid value: integer `-1`, expected usize")"),
       0},
      {"all_arguments_read", "note_entry_move", R"({"id":"n","entryId":"e","to":3})", ok("null"),
       1},
      {"payload_not_json", "lock", "{", err(R"("invalid JSON payload for command `lock`")"), 0},
      // Neither copy of a repeated member is taken.
      {"repeated_member", "get_item", R"({"id":"a","id":"b"})",
       err(R"("invalid JSON payload for command `get_item`: duplicate field `id`")"), 0},
      {"state_not_managed", "status", "{}",
       err(R"("state not managed for field `state` on command `status`. You must call `.manage()` before using this command")"),
       0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The counter is shared by all cases, so it starts from zero for each of them.
    g_body_runs = 0;
    EXPECT_EQ(call(c.command, c.payload), c.answer);
    EXPECT_EQ(g_body_runs, c.body_runs);
  }
}

TEST_F(DispatcherTest, ResultThatCannotBeWrittenAnswersJsonError) {
  // JSON text cannot carry the byte 0xFF, so the call is made with a parsed payload.
  std::promise<BridgeAnswer> answer;
  auto future = answer.get_future();
  Call c{"app_info", nlohmann::json{{"dir", std::string("/tmp/\xff")}}, {}, "main"};
  backend.dispatcher().dispatch(std::move(c),
                                reply_to([&](BridgeAnswer a) { answer.set_value(std::move(a)); }));
  // Waiting on the future also keeps the promise alive until the callback has used it.
  EXPECT_EQ(future.get(), err(R"("JSON error: path contains invalid UTF-8 characters")"));
  // Letters outside ASCII are fine as long as they are valid UTF-8.
  EXPECT_EQ(call("app_info", R"({"dir":"/tmp/é"})"), ok(R"({"data_dir":"/tmp/é"})"));
}

// The same command answers with a failure in the case state_not_managed above; once a VaultState
// is registered, the body gets its reference and runs.
TEST_F(DispatcherTest, RegisteredStateIsHandedToTheBody) {
  VaultState state;
  backend.states().manage(state);
  EXPECT_EQ(call("status", "{}"), ok("true"));
}

// An exception from a body must still lead to exactly one answer, in the task mode as in the pool
// mode, and its own text, body failed, does not appear there.
TEST_F(DispatcherTest, AbnormalEndsAnswerOnce) {
  for (const char* name : {"task_throws", "pool_throws"}) {
    SCOPED_TRACE(name);
    std::atomic<int> answers = 0;
    std::promise<BridgeAnswer> first;
    auto future = first.get_future();
    backend.dispatcher().dispatch_text(name, "{}", {}, "main", reply_to([&](BridgeAnswer a) {
                                         // Only the first answer fulfils the promise, since a
                                         // second set_value would throw; later ones are merely
                                         // counted.
                                         if (answers++ == 0)
                                           first.set_value(std::move(a));
                                       }));
    EXPECT_EQ(future.get(), err(R"("blocking task panicked")"));
    // The count is read only after all work has ended, so that a late second answer would be seen.
    backend.runtime().drain();
    EXPECT_EQ(answers, 1);
  }
}

TEST_F(DispatcherTest, TaskCommandsAnswerInTheOrderTheyEnd) {
  // A promise hands out its future once, so a new one is needed for each run. The shared future
  // must be in place before the first call is dispatched, as its body waits on it.
  g_second_answered = {};
  g_second_answered_future = g_second_answered.get_future().share();
  std::mutex mutex;
  std::vector<std::string> order;
  // Answers can arrive on different threads, hence the lock around the list.
  auto record = [&](BridgeAnswer a) {
    std::lock_guard lock(mutex);
    order.push_back(std::get<JsonAnswer>(a).json);
    // The first call is released only after the second answer has been recorded, so the order is
    // certain and does not depend on timing.
    if (order.back() == R"("second")")
      g_second_answered.set_value();
  };
  // The first call waits for the second's answer, so it is answered last although it was made
  // first: dispatch returned before it was answered.
  backend.dispatcher().dispatch_text("gate", R"({"which":"first"})", {}, "main", reply_to(record));
  backend.dispatcher().dispatch_text("gate", R"({"which":"second"})", {}, "main", reply_to(record));
  // Waits for both answers, so that the list is complete and no callback still uses these locals
  // when the test ends.
  backend.runtime().drain();
  EXPECT_EQ(order, (std::vector<std::string>{R"("second")", R"("first")"}));
}

TEST_F(DispatcherTest, PoolCommandsDoNotWaitForATaskThread) {
  // Every task thread of the backend holds until the pool call has run: it gets there only if
  // it goes straight to the blocking pool.
  std::latch started(kHeadlessTaskThreads);
  std::promise<void> pool_ran;
  // The globals must be set before the first hold call is dispatched, because its body uses them
  // at once.
  g_holders_started = &started;
  g_pool_ran = &pool_ran;
  g_pool_ran_future = pool_ran.get_future().share();
  // Atomic because the holders answer from several threads.
  std::atomic<int> held = 0;
  for (std::size_t i = 0; i < kHeadlessTaskThreads; ++i)
    backend.dispatcher().dispatch_text(
        "hold", "{}", {}, "main", reply_to([&](BridgeAnswer a) { held += a == ok(R"("held")"); }));
  // Returns once every holder has reported, which proves that no task thread is free.
  started.wait();
  // If this call needed a task thread it would never return, since the holders wait for the very
  // promise that it fulfils.
  EXPECT_EQ(call("release", "{}"), ok(R"("released")"));
  backend.runtime().drain();
  EXPECT_EQ(held, static_cast<int>(kHeadlessTaskThreads));
}

// Here the backend is built without a test table, so open_main_window runs the program's own body,
// and the counters of the headless shell show that each call got through once.
TEST(ProgramCommandsTest, BuiltInsAnswerNullAndReachTheShell) {
  HeadlessBackend backend;
  EXPECT_EQ(invoke(backend.dispatcher(), "open_main_window", "{}"), ok("null"));
  EXPECT_EQ(invoke(backend.dispatcher(), "webapp_forward", "{}"), ok("null"));
  EXPECT_EQ(backend.shell().main_window_shown(), 1);
  EXPECT_EQ(backend.shell().webapp_forwards(), 1);
  // A name the table does not hold is no command.
  EXPECT_EQ(invoke(backend.dispatcher(), "no_such_command", "{}"),
            err(R"("Command no_such_command not found")"));
}

}  // namespace
}  // namespace qm::app
