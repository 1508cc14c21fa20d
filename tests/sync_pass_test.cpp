// The sync pass's traffic with the test server: batches and phases, paging, conflicts, rollback
// on pull and push, and answers that must stop the pass.
#include <gtest/gtest.h>

#include "account_server.h"
#include "memory_bookkeeping.h"
#include "qm/core/json/json_fields.h"
#include "qm/core/sync/api.h"
#include "qm/core/sync/sync_pass.h"
#include "qm/testing/cheap_kdf.h"

namespace qm::core::sync {
namespace {

using test::MemoryBookkeeping;

// Gives each n its own recognisable 48 bytes, so a test can tell which edit a row or the server
// holds. The low byte fills the array, byte 0 is then set to 1 whatever n is, and byte 1 takes the
// next eight bits. For n = 300 that is 1, 1, then 44 to the end. Without byte 1, contents 44 and
// 300 would look the same in the tests with thousands of items.
Bytes envelope_of(int n) {
  Bytes bytes(48, static_cast<std::uint8_t>(n));
  bytes[0] = 1;
  bytes[1] = static_cast<std::uint8_t>(n >> 8);
  return bytes;
}

// The item starts at revision 0, meaning no server revision yet, and is not deleted. Only the id,
// the content number and the time differ between edits.
SyncItem edit(const std::string& id, int content, std::int64_t at) {
  return SyncItem{id, "AAAAAAAAAAAAAAAAAAAAAA==", envelope_of(content), 0, at, false};
}

// Each test gets a fresh server with one registered account. The devices are MemoryBookkeeping
// objects made in the tests, and they meet in that account because client() gives them all the
// same token.
class SyncPass : public ::testing::Test {
 protected:
  // Registers over plain HTTP without any vault, since the pass only needs a token. The envelopes
  // are filler bytes, so no test here can decrypt anything.
  void SetUp() override {
    RegisterRequest request;
    request.account_id = "0193a1b2-c3d4-7e5f-8a9b-0c1d2e3f4a5b";
    request.email = "a@b.c";
    request.auth_key = Key32(std::array<std::uint8_t, 32>{});
    request.kdf_params = qm::test::kCheapKdf;
    request.salt = Bytes(16, 7);
    request.wrapped_vault_key = envelope_of(1);
    request.key_check = envelope_of(2);
    request.device = {"pc", "linux"};
    const SyncClient anonymous = SyncClient::make(server_.base_url()).value();
    auto session = anonymous.request(HttpMethod::kPost, "/v1/auth/register")
                       .json_body(to_json_secret_text(request).value())
                       .send_json(&read_session_response);
    ASSERT_TRUE(session.ok()) << session.error().message();
    token_ = std::string(session->token.view());
    account_id_ = request.account_id;
  }
  // Violations the server noted during the test fail it here, even when its own expectations held.
  void TearDown() override {
    for (const auto& v : server_.violations())
      ADD_FAILURE() << v;
  }

  SyncClient client() const {
    return SyncClient::make(server_.base_url()).value().with_token(token_);
  }

  // The requests of the last pass: pushes before the first pull, pulls, pushes after.
  struct Traffic {
    int pushes_before = 0;
    int pulls = 0;
    int pushes_after = 0;
    std::vector<std::string> pull_targets;
  };
  // Counts only requests logged from index `from` on, so take the log size just before the pass.
  // Registration and earlier passes are then left out.
  Traffic traffic_since(std::size_t from) const {
    Traffic t;
    const auto log = server_.requests();
    for (std::size_t i = from; i < log.size(); ++i) {
      // The pull has a query and the push does not, so a prefix is matched here and the whole
      // target below.
      if (log[i].method == "GET" && log[i].target.starts_with("/v1/sync?")) {
        ++t.pulls;
        t.pull_targets.push_back(log[i].target);
      } else if (log[i].method == "POST" && log[i].target == "/v1/sync") {
        // Pulls are counted in log order, so a zero count means this push came before the first
        // pull. In a pass that never pulls, all pushes count as before.
        ++(t.pulls == 0 ? t.pushes_before : t.pushes_after);
      }
    }
    return t;
  }

  test::AccountServer server_;
  std::string token_;
  std::string account_id_;
};

TEST_F(SyncPass, QuietServerAndNothingToPush) {
  MemoryBookkeeping device;
  const std::size_t from = server_.requests().size();
  auto report = run_sync(client(), device);
  ASSERT_TRUE(report.ok()) << report.error().message();
  EXPECT_EQ(report->pulled, 0u);
  EXPECT_EQ(report->conflicts, 0u);
  const Traffic t = traffic_since(from);
  EXPECT_EQ(t.pushes_before, 0);
  EXPECT_EQ(t.pull_targets, std::vector<std::string>{"/v1/sync?since=0&limit=500"});
  EXPECT_EQ(device.sync_times, 2);
}

TEST_F(SyncPass, BatchesBeforeAndAfterThePull) {
  struct Case {
    int dirty;
    int before;
    int after;
    std::size_t left;
    bool more_to_push;  // the next pass must follow at once
  };
  // The figures follow from 500 items a batch, three batches before the pull and one after. 1700
  // goes as 1500 and 200, 2000 just fits, and 2100 leaves 100 for another pass.
  for (const Case c :
       {Case{1700, 3, 1, 0, false}, Case{2000, 3, 1, 0, false}, Case{2100, 3, 1, 100, true}}) {
    SCOPED_TRACE(c.dirty);
    MemoryBookkeeping device;
    // The cases share one account, so the case's size is part of each id. Otherwise the second
    // case would push ids the first had already stored and run into conflicts.
    for (int i = 0; i < c.dirty; ++i)
      device.edit(edit(std::to_string(c.dirty) + "-" + std::to_string(i), i, i));
    const std::size_t from = server_.requests().size();
    auto report = run_sync(client(), device);
    ASSERT_TRUE(report.ok()) << report.error().message();
    const Traffic t = traffic_since(from);
    EXPECT_EQ(t.pushes_before, c.before);
    EXPECT_EQ(t.pushes_after, c.after);
    EXPECT_EQ(device.dirty_count(), c.left);
    EXPECT_EQ(report->more_to_push, c.more_to_push);
  }
}

TEST_F(SyncPass, BatchesTheServerTookNothingOfAskForNoFurtherPass) {
  MemoryBookkeeping device;
  for (int i = 0; i < 2100; ++i)
    device.edit(edit("n-" + std::to_string(i), i, i));
  test::ScriptedAnswer nothing_taken;
  nothing_taken.method = "POST";
  nothing_taken.path = "/v1/sync";
  nothing_taken.body = R"({"results":[],"current_revision":0})";
  // Four copies cover the three pushes before the pull and the one after it. The pull itself still
  // reaches the real handler.
  server_.script(nothing_taken, 4);
  auto report = run_sync(client(), device);
  ASSERT_TRUE(report.ok()) << report.error().message();
  EXPECT_EQ(device.dirty_count(), 2100u);
  EXPECT_FALSE(report->more_to_push) << "sending the same batches again at once gains nothing";
}

TEST_F(SyncPass, PagesContinueAfterTheLastItemOfEachPage) {
  MemoryBookkeeping writer;
  for (int i = 0; i < 8; ++i)
    writer.edit(edit("i" + std::to_string(i), i, i));
  ASSERT_TRUE(run_sync(client(), writer).ok());
  // Set only after the writer's pass. The eight items hold revisions 1 to 8, so pages of three end
  // at 3, 6 and 8, and each next request starts from the last revision received, although the
  // client still asks for 500.
  server_.set_page_size(3);
  MemoryBookkeeping reader;
  const std::size_t from = server_.requests().size();
  auto report = run_sync(client(), reader);
  ASSERT_TRUE(report.ok()) << report.error().message();
  EXPECT_EQ(report->pulled, 8u);
  EXPECT_EQ(traffic_since(from).pull_targets,
            (std::vector<std::string>{"/v1/sync?since=0&limit=500", "/v1/sync?since=3&limit=500",
                                      "/v1/sync?since=6&limit=500"}));
  EXPECT_EQ(reader.last_seen, 8);
  EXPECT_EQ(reader.rows.at("i7").item.ciphertext, envelope_of(7));
}

TEST_F(SyncPass, ConflictingPushIsCountedAndPushedAgainOnTheServersRevision) {
  MemoryBookkeeping a;
  MemoryBookkeeping b;
  a.edit(edit("shared", 1, 1));
  ASSERT_TRUE(run_sync(client(), a).ok());
  // b has to pull the item first, so that both devices edit from revision 1. a's push then moves
  // the server to revision 2 and b's push, still based on 1, is refused.
  ASSERT_TRUE(run_sync(client(), b).ok());
  a.edit(edit("shared", 2, 2));
  b.edit(edit("shared", 3, 3));
  ASSERT_TRUE(run_sync(client(), a).ok());
  auto report = run_sync(client(), b);
  ASSERT_TRUE(report.ok()) << report.error().message();
  EXPECT_EQ(report->conflicts, 1u);
  // The final push of the same pass sent b's version on the server's revision.
  EXPECT_EQ(b.dirty_count(), 0u);
  EXPECT_EQ(server_.items(account_id_).at(0).ciphertext, envelope_of(3));
}

TEST_F(SyncPass, RollbackIsFoundOnPullAndOnPush) {
  MemoryBookkeeping device;
  device.edit(edit("x", 1, 1));
  ASSERT_TRUE(run_sync(client(), device).ok());
  // The snapshot holds x alone, at revision 1. The two later items bring the device to 3, so the
  // restored server is behind what the device has seen.
  server_.snapshot("old");
  device.edit(edit("y", 2, 2));
  device.edit(edit("z", 3, 3));
  ASSERT_TRUE(run_sync(client(), device).ok());
  ASSERT_EQ(device.last_seen, 3);
  server_.restore("old");

  // Nothing is dirty, so no push is sent and the pull's answer has to reveal the older revision.
  auto pulled = run_sync(client(), device);
  ASSERT_FALSE(pulled.ok());
  EXPECT_EQ(pulled.error(), SyncError::rollback());
  EXPECT_EQ(device.last_seen, 3);

  // With a dirty item the push goes first, so its answer is the one checked. One more item takes
  // the restored server only to revision 2, still below the 3 seen.
  device.edit(edit("w", 4, 4));
  auto pushed = run_sync(client(), device);
  ASSERT_FALSE(pushed.ok());
  EXPECT_EQ(pushed.error().message(), "服务器上的数据比本机记录的旧，可能被回滚或篡改，已停止同步");
  // The answer of the rolled-back server was not recorded: the item still waits.
  EXPECT_TRUE(device.rows.at("w").dirty);
  EXPECT_EQ(device.rows.at("w").item.revision, 0);
}

TEST_F(SyncPass, AnswersThatStopThePass) {
  struct Case {
    const char* name;
    std::string method;
    std::string body;
    SyncError want;
  };
  // Shared by the two push cases: an unknown status or a missing results field fails the decoding
  // and is not read as an empty answer.
  const SyncError malformed = SyncError::network("响应格式不正确：error decoding response body");
  const Case cases[] = {
      {"page promising more without progress", "GET",
       R"({"items":[],"current_revision":5,"has_more":true})",
       SyncError::server(0, "sync", "服务器返回的同步分页没有进展，已停止同步")},
      {"push answer with a capitalised status", "POST",
       R"({"results":[{"status":"OK","id":"k","revision":9}],"current_revision":9})", malformed},
      {"push answer without results", "POST", R"({"current_revision":9})", malformed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryBookkeeping device;
    // A dirty item makes the pass push, without which the scripted POST answers would never be
    // used.
    device.edit(edit("k", 1, 1));
    test::ScriptedAnswer a;
    a.method = c.method;
    a.path = "/v1/sync";
    a.body = c.body;
    server_.script(a);
    auto r = run_sync(client(), device);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), c.want);
    // In the GET case the push has already been answered by the real handler before the pull
    // fails, so the row's state is checked only where the push answer itself was bad.
    if (c.method == "POST") {
      EXPECT_TRUE(device.rows.at("k").dirty);
    }
  }
}

TEST_F(SyncPass, AnOkForAnItemNotPushedChangesNothing) {
  MemoryBookkeeping device;
  device.edit(edit("k", 1, 1));
  test::ScriptedAnswer a;
  a.method = "POST";
  a.path = "/v1/sync";
  a.body = R"({"results":[{"status":"ok","id":"other","revision":1}],"current_revision":1})";
  // An unconfirmed item is sent again in each batch, so the answer is needed four times: three
  // before the pull and one after.
  server_.script(a, 4);
  ASSERT_TRUE(run_sync(client(), device).ok());
  EXPECT_TRUE(device.rows.at("k").dirty);
  EXPECT_EQ(device.rows.count("other"), 0u);
}

TEST_F(SyncPass, ConflictsOfTheFinalPushAreAppliedButNotCounted) {
  MemoryBookkeeping device;
  device.edit(edit("k", 1, 1));
  test::ScriptedAnswer unanswered;
  unanswered.method = "POST";
  unanswered.path = "/v1/sync";
  unanswered.body = R"({"results":[],"current_revision":0})";
  // These use up the three early pushes and leave k dirty, so the conflict scripted next meets the
  // final push. With fewer copies it would arrive before the pull and be counted.
  server_.script(unanswered, 3);
  test::ScriptedAnswer conflict = unanswered;
  conflict.body =
      R"({"results":[{"status":"conflict","id":"k","server":{"id":"k","type_enc":"t",)"
      R"("ciphertext":"AQID","revision":7,"updated_at":9,"deleted":false}}],"current_revision":7})";
  server_.script(conflict);
  auto report = run_sync(client(), device);
  ASSERT_TRUE(report.ok()) << report.error().message();
  EXPECT_EQ(report->conflicts, 0u);
  // The conflict count stays 0, so this flag is what tells the caller that the last push still
  // altered local items.
  EXPECT_TRUE(report->final_push_changed_items);
  EXPECT_EQ(device.rows.at("k").item.revision, 7);
}

}  // namespace
}  // namespace qm::core::sync
