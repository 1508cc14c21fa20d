// The agent hub's decisions with an injected clock and key supply: which requests are asked,
// the queue and its answers, approvals, time-outs, locks, the key cache while locked, the wait
// for the unlock with its 30-second rule, the recent-use list and the host names of known_hosts.
// Requests block, so each runs on a thread of its own; the tests wait for conditions (a window
// asked for, a request blocked), never for time.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <future>
#include <map>
#include <mutex>

#include "manual_agent_clock.h"
#include "qm/app/hubs/command_log.h"
#include "qm/app/ssh_agent/agent_hub.h"
#include "qm/ssh/private_key.h"
#include "qm/testing/files.h"
#include "qm/testing/temp_dir.h"

namespace qm::app {
namespace {

using std::chrono::seconds;
using testing::ManualAgentClock;

struct TestKey {
  std::string id;
  std::string name;
  SecretString text;
  ssh::PublicKey key;
  bool confirm = true;
};

TestKey make_key(std::string id, std::string name, bool confirm = true) {
  auto k = ssh::generate_ed25519(name);
  auto text = ssh::private_key_to_openssh(*k);
  return {std::move(id), std::move(name), std::move(text).value(), k->public_key(), confirm};
}

class FakeSupply final : public AgentKeySupply {
 public:
  std::optional<AgentVaultState> vault_state() override {
    std::lock_guard l(m);
    return vault;
  }
  Result<OfferedSnapshot, CmdError> offered() override {
    std::lock_guard l(m);
    if (!vault)
      return CmdError{ErrorCode::kNotInitialized, "本地保险库尚未创建"};
    if (!vault->unlocked)
      return CmdError{ErrorCode::kLocked, "保险库已锁定"};
    std::vector<ssh::OfferedKey> out;
    for (const auto* k : keys) {
      ssh::OfferedKey o;
      o.id = k->id;
      o.name = k->name;
      o.fingerprint = ssh::public_key_fingerprint(k->key);
      o.key = k->key;
      o.confirm = k->confirm;
      out.push_back(std::move(o));
    }
    return std::make_shared<const std::vector<ssh::OfferedKey>>(std::move(out));
  }
  Result<std::shared_ptr<const ssh::PrivateKey>, ssh::SignError> signing_key(
      const std::string& id) override {
    std::lock_guard l(m);
    for (const auto* k : keys) {
      if (k->id != id)
        continue;
      auto parsed = ssh::parse_stored_key(k->text.view());
      if (!parsed.ok())
        return ssh::SignError::key(parsed.error());
      return std::make_shared<const ssh::PrivateKey>(std::move(parsed).value());
    }
    return ssh::SignError::unavailable("条目不存在");
  }
  void forget_stale_keys() override {}
  std::shared_ptr<const LoadedCache> cache_load() override {
    std::lock_guard l(m);
    return cache;
  }
  void cache_schedule_save() override {}
  void cache_delete() override {
    std::lock_guard l(m);
    cache.reset();
    ++deletes;
  }

  std::mutex m;
  std::optional<AgentVaultState> vault = AgentVaultState{"acct", true};
  std::vector<const TestKey*> keys;
  std::shared_ptr<const LoadedCache> cache;
  int deletes = 0;
};

// Counts the windows asked for and lets a test wait for the n-th request.
class FakeWindows final : public AgentWindows {
 public:
  void confirm_window_open() override { bump(opened); }
  void confirm_window_hide() override { bump(hidden); }
  void show_main_window() override { bump(main_shown); }
  void await(const int& counter, int n) {
    std::unique_lock l(m);
    cv.wait(l, [&] { return counter >= n; });
  }
  int get(const int& counter) {
    std::lock_guard l(m);
    return counter;
  }
  int opened = 0, hidden = 0, main_shown = 0;

 private:
  void bump(int& c) {
    std::lock_guard l(m);
    ++c;
    cv.notify_all();
  }
  std::mutex m;
  std::condition_variable cv;
};

std::vector<ssh::PeerProcess> terminal_chain(const std::string& client = "ssh",
                                             std::uint32_t pid = 500) {
  return {{client, "/usr/bin/" + client, pid},
          {"bash", "/usr/bin/bash", 400},
          {"gnome-terminal-server", "/usr/libexec/gnome-terminal-server", 300},
          {"systemd", "/usr/lib/systemd/systemd", 200}};
}

ssh::AgentRequestContext ctx_of(std::vector<ssh::PeerProcess> chain) {
  ssh::AgentRequestContext ctx;
  ctx.chain = std::move(chain);
  ctx.client_pid = ctx.chain.empty() ? std::nullopt : std::optional(ctx.chain.front().pid);
  return ctx;
}

constexpr std::uint32_t kOwnPid = 300;

class AgentHubTest : public ::testing::Test {
 public:
  AgentHubTest() { supply_.keys = {&confirmed_, &plain_}; }

  // Built on first use, so a test can set the fixture's fields first. Signing threads call it
  // too, so the first use is serialised: two threads must not each build a hub.
  AgentHub& hub() {
    std::lock_guard lock(hub_mutex_);
    if (!hub_)
      hub_ = std::make_unique<AgentHub>(
          AgentHubDeps{supply_, windows_, events_, clock_, log_, [this] { return ssh_dir_; },
                       own_pid_, [this](std::uint32_t pid) { return tracked_.contains(pid); }});
    return *hub_;
  }

  // Starts a signing request on its own thread.
  std::future<Result<ssh::SshSignature, ssh::SignError>> sign_async(
      const TestKey& key, std::vector<ssh::PeerProcess> chain = terminal_chain()) {
    return std::async(std::launch::async, [this, &key, chain = std::move(chain)] {
      const std::uint8_t data[] = {1, 2, 3};
      return hub().handle_request(ctx_of(chain), key.key, data, 0);
    });
  }
  Result<ssh::SshSignature, ssh::SignError> sign_now(
      const TestKey& key, std::vector<ssh::PeerProcess> chain = terminal_chain()) {
    return sign_async(key, std::move(chain)).get();
  }
  // Waits until n confirmations were queued in total, then answers the newest head.
  PendingConfirm await_pending(int n) {
    windows_.await(windows_.opened, n);
    return *hub().confirm_pending();
  }

  std::vector<std::string> event_names() {
    std::vector<std::string> names;
    for (auto& e : events_.take())
      names.push_back(e.name + (e.label ? "@" + *e.label : ""));
    return names;
  }

  TestKey confirmed_ = make_key("k-confirm", "confirmed key");
  TestKey plain_ = make_key("k-plain", "plain key", /*confirm=*/false);
  TestKey stranger_ = make_key("k-none", "not offered");
  FakeSupply supply_;
  FakeWindows windows_;
  RecordingEventSink events_;
  ManualAgentClock clock_;
  RecordingCommandLog log_;
  std::optional<std::filesystem::path> ssh_dir_;
  std::uint32_t own_pid_ = kOwnPid;
  std::set<std::uint32_t> tracked_;
  std::mutex hub_mutex_;
  std::unique_ptr<AgentHub> hub_;
};

TEST_F(AgentHubTest, WhoIsAskedBeforeASignature) {
  struct Case {
    const char* name;
    const TestKey* key;
    std::vector<ssh::PeerProcess> chain;
    std::set<std::uint32_t> tracked;
    bool asked;
  };
  const Case kCases[] = {
      {"key_without_confirmation", &plain_, terminal_chain(), {}, false},
      {"a_terminal_client", &confirmed_, terminal_chain(), {}, true},
      // The program's own process, and a child its own runner tracks, sign without a window.
      {"the_program_itself",
       &confirmed_,
       {{"quivermarsh", "/usr/bin/quivermarsh", kOwnPid}},
       {},
       false},
      {"git_started_by_the_program",
       &confirmed_,
       {{"ssh", "/usr/bin/ssh", 510},
        {"git", "/usr/bin/git", 505},
        {"quivermarsh", "/usr/bin/quivermarsh", kOwnPid}},
       {505},
       false},
      // Anything else below the program (an editor it opened, and all that one starts) is asked.
      {"untracked_descendant",
       &confirmed_,
       {{"ssh", "/usr/bin/ssh", 510},
        {"code", "/usr/bin/code", 505},
        {"quivermarsh", "/usr/bin/quivermarsh", kOwnPid}},
       {},
       true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    tracked_ = c.tracked;
    const int before = windows_.get(windows_.opened);
    auto pending = sign_async(*c.key, c.chain);
    if (c.asked) {
      const PendingConfirm shown = await_pending(before + 1);
      EXPECT_EQ(shown.request.key_id, c.key->id);
      hub().confirm_answer(shown.request.id, ConfirmAnswer::kOnce);
    }
    auto sig = pending.get();
    ASSERT_TRUE(sig.ok()) << sig.error().message();
    EXPECT_TRUE(ssh::verify_signature(c.key->key, std::vector<std::uint8_t>{1, 2, 3}, sig->blob()));
    EXPECT_EQ(windows_.get(windows_.opened), before + (c.asked ? 1 : 0));
    EXPECT_TRUE(hub().recent().front().allowed);
  }
}

TEST_F(AgentHubTest, TheRequestAsShownAndItsEvents) {
  ssh_dir_ = std::filesystem::path("/nonexistent-for-test");
  auto pending = sign_async(confirmed_);
  const PendingConfirm shown = await_pending(1);
  EXPECT_EQ(shown.queued, 1u);
  EXPECT_EQ(shown.request.id, 1u);
  EXPECT_EQ(shown.request.key_name, "confirmed key");
  EXPECT_EQ(shown.request.fingerprint, ssh::public_key_fingerprint(confirmed_.key));
  EXPECT_EQ(shown.request.app, std::optional<std::string>("gnome-terminal-server"));
  EXPECT_EQ(shown.request.commands, std::vector<std::string>{"ssh"});
  EXPECT_EQ(shown.request.origin, "gnome-terminal-server · ssh");
  EXPECT_EQ(shown.request.host, std::nullopt);
  EXPECT_FALSE(shown.request.locked);
  EXPECT_EQ(shown.request.deadline, clock_.wall_ms() + 60000);
  hub().confirm_answer(shown.request.id, ConfirmAnswer::kDeny);
  auto sig = pending.get();
  ASSERT_FALSE(sig.ok());
  EXPECT_EQ(sig.error(), ssh::SignError::refused());
  EXPECT_EQ(hub().confirm_pending(), std::nullopt);
  EXPECT_EQ(windows_.get(windows_.hidden), 1);
  // Queued and finished: "agent-confirm" to every window each time; the recorded use after.
  EXPECT_EQ(event_names(),
            (std::vector<std::string>{"agent-confirm", "agent-confirm", "agent-changed"}));
  const auto recent = hub().recent();
  ASSERT_EQ(recent.size(), 1u);
  EXPECT_FALSE(recent[0].allowed);
  EXPECT_EQ(recent[0].key_name, "confirmed key");
  EXPECT_EQ(recent[0].client, "gnome-terminal-server · ssh");
}

TEST_F(AgentHubTest, RememberReleasesTheSamePairOnceAnswersOneRequest) {
  const TestKey other = make_key("k-other", "other key");
  supply_.keys.push_back(&other);
  auto a = sign_async(confirmed_);
  await_pending(1);
  auto b = sign_async(confirmed_);
  await_pending(2);
  auto c = sign_async(confirmed_);
  await_pending(3);
  auto d = sign_async(other);
  await_pending(4);
  const PendingConfirm first = *hub().confirm_pending();
  EXPECT_EQ(first.queued, 4u);

  // "once" on the head answers the head alone.
  hub().confirm_answer(first.request.id, ConfirmAnswer::kOnce);
  ASSERT_TRUE(a.get().ok());
  clock_.await_waiting(3);
  PendingConfirm next = *hub().confirm_pending();
  EXPECT_EQ(next.queued, 3u);
  // An unknown id and an answered id change nothing.
  hub().confirm_answer(first.request.id, ConfirmAnswer::kDeny);
  hub().confirm_answer(999, ConfirmAnswer::kDeny);
  EXPECT_EQ(hub().confirm_pending()->queued, 3u);

  // "remember" answers the other request of the same key and client and leaves the other key.
  hub().confirm_answer(next.request.id, ConfirmAnswer::kRemember);
  ASSERT_TRUE(b.get().ok());
  ASSERT_TRUE(c.get().ok());
  clock_.await_waiting(1);
  next = *hub().confirm_pending();
  EXPECT_EQ(next.queued, 1u);
  EXPECT_EQ(next.request.key_id, "k-other");

  // The approved pair signs without a window; the same key from another client asks.
  const int opened = windows_.get(windows_.opened);
  ASSERT_TRUE(sign_now(confirmed_).ok());
  EXPECT_EQ(windows_.get(windows_.opened), opened);
  auto from_elsewhere = sign_async(confirmed_, terminal_chain("git"));
  EXPECT_EQ(await_pending(opened + 1).queued, 2u);
  hub().refuse_pending();
  EXPECT_FALSE(from_elsewhere.get().ok());
  EXPECT_FALSE(d.get().ok());

  // A change of the lock state forgets the approval.
  hub().set_unlocked(false);
  hub().set_unlocked(true);
  auto again = sign_async(confirmed_);
  await_pending(opened + 2);
  hub().refuse_pending();
  EXPECT_EQ(again.get().error(), ssh::SignError::refused());
}

TEST_F(AgentHubTest, ApprovalsFollowTheProgramsPathNotItsName) {
  auto first = sign_async(confirmed_);
  hub().confirm_answer(await_pending(1).request.id, ConfirmAnswer::kRemember);
  ASSERT_TRUE(first.get().ok());
  // Same names throughout, but the client binary lives elsewhere: asked again.
  auto chain = terminal_chain();
  chain[0].path = "/tmp/ssh";
  auto spoof = sign_async(confirmed_, chain);
  const PendingConfirm shown = await_pending(2);
  EXPECT_EQ(shown.request.origin, "gnome-terminal-server · ssh");
  hub().confirm_answer(shown.request.id, ConfirmAnswer::kDeny);
  EXPECT_FALSE(spoof.get().ok());
}

TEST_F(AgentHubTest, TimeOutAndLockEndAWaitingRequest) {
  struct Case {
    const char* name;
    std::function<void(AgentHubTest&)> end;
  };
  const Case kCases[] = {
      {"sixty_seconds_pass", [](AgentHubTest& t) { t.clock_.advance(seconds(60)); }},
      {"the_vault_locks", [](AgentHubTest& t) { t.hub().set_unlocked(false); }},
      {"the_window_is_closed", [](AgentHubTest& t) { t.hub().refuse_pending(); }},
      {"the_agent_is_reset", [](AgentHubTest& t) { t.hub().reset(); }},
  };
  int round = 0;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    hub().set_unlocked(true);
    auto pending = sign_async(confirmed_);
    await_pending(++round);
    clock_.await_waiting(1);
    // Just short of the minute nothing happens.
    clock_.advance(seconds(59));
    clock_.await_waiting(1);
    c.end(*this);
    auto sig = pending.get();
    ASSERT_FALSE(sig.ok());
    EXPECT_EQ(sig.error(), ssh::SignError::refused());
    EXPECT_EQ(hub().confirm_pending(), std::nullopt);
  }
  EXPECT_GE(windows_.get(windows_.hidden), 4);
  EXPECT_EQ(supply_.deletes, 1);
  // The reset emptied the recent list; nothing was recorded after it.
  EXPECT_EQ(hub().recent().size(), 1u);
}

TEST_F(AgentHubTest, TheWindowHidesOnlyWhenTheQueueIsEmpty) {
  auto a = sign_async(confirmed_);
  const auto first = await_pending(1);
  auto b = sign_async(confirmed_, terminal_chain("git"));
  await_pending(2);
  hub().confirm_answer(first.request.id, ConfirmAnswer::kOnce);
  ASSERT_TRUE(a.get().ok());
  EXPECT_EQ(windows_.get(windows_.hidden), 0);
  hub().confirm_answer(hub().confirm_pending()->request.id, ConfirmAnswer::kOnce);
  ASSERT_TRUE(b.get().ok());
  EXPECT_EQ(windows_.get(windows_.hidden), 1);
}

TEST_F(AgentHubTest, KeysTheVaultDoesNotOffer) {
  EXPECT_EQ(sign_now(stranger_).error(), ssh::SignError::not_offered());
  EXPECT_TRUE(hub().recent().empty());
  EXPECT_TRUE(events_.take().empty());
  // Locked without a cache: the vault's own text at once, nothing queued.
  supply_.vault->unlocked = false;
  EXPECT_EQ(sign_now(confirmed_).error(), ssh::SignError::unavailable("保险库已锁定"));
  EXPECT_EQ(windows_.get(windows_.opened), 0);
  supply_.vault.reset();
  EXPECT_EQ(sign_now(confirmed_).error(), ssh::SignError::unavailable("本地保险库尚未创建"));
}

TEST_F(AgentHubTest, TheKeyCacheServesWhileLocked) {
  CachePayload payload;
  payload.saved_at = 5;
  payload.keys.push_back({confirmed_.id, "cached name", "SHA256:stored", confirmed_.key.to_line(),
                          confirmed_.text.clone(), true, false});
  supply_.cache = loaded_cache_of(std::move(payload));
  supply_.vault->unlocked = false;

  const auto listed = hub().list_identities(ctx_of(terminal_chain()));
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].comment, "cached name");
  EXPECT_TRUE(listed[0].key.same_key(confirmed_.key));

  auto pending = sign_async(confirmed_);
  const PendingConfirm shown = await_pending(1);
  EXPECT_TRUE(shown.request.locked);
  EXPECT_EQ(shown.request.fingerprint, "SHA256:stored");
  hub().confirm_answer(shown.request.id, ConfirmAnswer::kOnce);
  ASSERT_TRUE(pending.get().ok());
  // A key not in the cache is not offered, whatever the vault holds.
  EXPECT_EQ(sign_now(plain_).error(), ssh::SignError::not_offered());
  // An empty cache answers an empty list without a prompt.
  supply_.cache = loaded_cache_of(CachePayload{});
  EXPECT_TRUE(hub().list_identities(ctx_of(terminal_chain())).empty());
  EXPECT_EQ(windows_.get(windows_.main_shown), 0);
}

TEST_F(AgentHubTest, ListingWhileLockedWaitsForTheUnlock) {
  supply_.vault->unlocked = false;
  hub().set_unlocked(false);
  auto listing = std::async(std::launch::async,
                            [this] { return hub().list_identities(ctx_of(terminal_chain())); });
  windows_.await(windows_.main_shown, 1);
  clock_.await_waiting(1);
  {
    std::lock_guard l(supply_.m);
    supply_.vault->unlocked = true;
  }
  hub().set_unlocked(true);
  const auto listed = listing.get();
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0].comment, "confirmed key");
  const auto events = event_names();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.front(), "agent-unlock@main");
}

TEST_F(AgentHubTest, TheUnlockPromptAndItsThirtySecondRule) {
  supply_.vault->unlocked = false;
  hub().set_unlocked(false);
  auto list_from = [this](const char* client) {
    return std::async(std::launch::async, [this, client] {
      return hub().list_identities(ctx_of(terminal_chain(client, 600)));
    });
  };
  // Dismissing with nobody waiting does nothing at all.
  hub().unlock_dismissed();
  EXPECT_TRUE(events_.take().empty());

  // Two clients within 30 s raise one prompt.
  auto a = list_from("ssh");
  clock_.await_waiting(1);
  clock_.advance(seconds(10));
  auto b = list_from("git");
  clock_.await_waiting(2);
  EXPECT_EQ(windows_.get(windows_.main_shown), 1);
  hub().unlock_dismissed();
  EXPECT_TRUE(a.get().empty());
  EXPECT_TRUE(b.get().empty());
  EXPECT_EQ(event_names(), (std::vector<std::string>{"agent-unlock@main", "agent-unlock@main"}));
  EXPECT_EQ(log_.take(),
            std::vector<std::string>{"info [quivermarsh_lib::ssh_agent] "
                                     "SSH Agent：用户关掉了解锁界面，拒绝等待解锁的请求"});

  // Refused at once: both dismissed clients, and a new one within 30 s of the dismissal.
  EXPECT_TRUE(list_from("ssh").get().empty());
  EXPECT_TRUE(list_from("scp").get().empty());
  clock_.advance(seconds(29));
  EXPECT_TRUE(list_from("scp").get().empty());
  EXPECT_EQ(windows_.get(windows_.main_shown), 1);
  // 30 s after the dismissal a new client prompts again; the dismissed ones stay refused.
  clock_.advance(seconds(1));
  auto c = list_from("scp");
  windows_.await(windows_.main_shown, 2);
  EXPECT_TRUE(list_from("ssh").get().empty());
  // The prompt is shown before its client waits: a wait that began after the advance would
  // count its minute from then.
  clock_.await_waiting(1);
  clock_.advance(seconds(60));
  EXPECT_TRUE(c.get().empty());

  // After an unlock nobody is refused.
  {
    std::lock_guard l(supply_.m);
    supply_.vault->unlocked = true;
  }
  hub().set_unlocked(true);
  EXPECT_EQ(list_from("ssh").get().size(), 2u);
}

TEST_F(AgentHubTest, TheRecentListKeepsTheNewestTwenty) {
  for (int i = 0; i < 25; ++i)
    ASSERT_TRUE(sign_now(plain_, terminal_chain("c" + std::to_string(i))).ok());
  const auto recent = hub().recent();
  ASSERT_EQ(recent.size(), kRecentUses);
  EXPECT_EQ(recent.front().client, "gnome-terminal-server · c24");
  EXPECT_EQ(recent.back().client, "gnome-terminal-server · c5");
}

TEST_F(AgentHubTest, KnownHostNames) {
  test::TempDir home{"known-hosts"};
  ssh_dir_ = home.path();
  const TestKey host = make_key("h", "host");
  const TestKey other = make_key("o", "other");
  const std::string host_line = host.key.to_line().substr(0, host.key.to_line().rfind(' '));
  const std::string other_line = other.key.to_line().substr(0, other.key.to_line().rfind(' '));
  struct Case {
    const char* name;
    std::optional<std::string> file;
    std::string expected;
  };
  const std::string fp = ssh::public_key_fingerprint(host.key);
  const Case kCases[] = {
      {"no_file", std::nullopt, fp},
      {"first_pattern_of_first_match",
       "# comment\n\nother.example " + other_line + "\nweb,10.0.0.1 " + host_line + "\nsecond " +
           host_line + "\n",
       "web"},
      {"hashed_and_marked_lines_skipped",
       "|1|abc=|def= " + host_line + "\n@cert-authority * " + host_line + "\n@revoked x " +
           host_line + "\r\n[127.0.0.1]:2222 " + host_line + "\r\n",
       "[127.0.0.1]:2222"},
      {"no_matching_line", "other.example " + other_line + "\nbroken ssh-ed25519 !!!\n", fp},
      {"host_field_begins_with_a_comma", ",web " + host_line + "\nlater " + host_line + "\n", fp},
      {"host_field_is_a_comma", ", " + host_line + "\n", fp},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(home / "known_hosts");
    if (c.file)
      test::write_file(home / "known_hosts", *c.file);
    EXPECT_EQ(hub().known_host_name(host.key), c.expected);
  }
  // A FIFO in its place is no file: the fingerprint at once, without waiting for a writer.
  std::filesystem::remove(home / "known_hosts");
  ASSERT_EQ(::mkfifo((home / "known_hosts").c_str(), 0600), 0);
  EXPECT_EQ(hub().known_host_name(host.key), fp);
  // A link to the file is followed, as ssh follows it.
  std::filesystem::remove(home / "known_hosts");
  test::write_file(home / "hosts.real", "web " + host_line + "\n");
  std::filesystem::create_symlink(home / "hosts.real", home / "known_hosts");
  EXPECT_EQ(hub().known_host_name(host.key), "web");
}

}  // namespace
}  // namespace qm::app
