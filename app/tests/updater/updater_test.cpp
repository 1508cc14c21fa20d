// The updater against a real HTTPS server serving a manifest and packages signed by the real
// minisign program: checks, notices, downloads, verification, the installation over a program
// file in a temporary folder, the restart, the tray's update and the thread's schedule.
#include "qm/app/updater/updater_pass.h"
#include "qm/app/updater/updater_subsystem.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <mutex>
#include <thread>

#include <nlohmann/json.hpp>

#include "qm/app/about/build_info.h"
#include "qm/app/updater/update_failure.h"
#include "qm/app/updater/update_run.h"
#include "qm/core/update/minisign.h"
#include "qm/core/util/clock.h"
#include "qm/platform/recording_spawner.h"
#include "qm/testing/https_server.h"
#include "qm/testing/minisign_signer.h"
#include "recording_log.h"
#include "vault_test_bed.h"

namespace qm::app {
namespace {

using nlohmann::json;
using test::HttpsTestServer;
using test::RecordedRequest;
using test::ServedResponse;
using testbed::VaultTestBed;

// The routes are looked up by exact request target, so the endpoint built in config() and the
// route set by serve() must use this same text.
constexpr const char* kManifestPath = "/downloads/update.json";
// Has to be above build_version(), or the checks find nothing to offer. Several tests spell out
// 99.0.0 in signatures, so changing it here means changing those too.
constexpr const char* kNewer = "99.0.0";
// The tests compare the program file with this text to tell whether an installation touched it.
// The packages begin with different bytes, so the two cannot be mistaken for each other.
const std::string kOldProgram = "old program";

std::string current() {
  return std::string(build_version());
}

// Runs one updater at a time against a local HTTPS server, with the notifier and the spawner
// replaced by recorders. Tests set routes, send commands through the test bed and then look at the
// answer, the events, the recorders and the program file. The server, the bed and the recorders
// last for the whole test, while make_updater() swaps the updater between them.
class UpdaterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QM_REQUIRE_PROGRAM("minisign");
    ASSERT_TRUE(signer_.ok());
    // The program file is in place before the updater is made, and its mode is 0755 because the
    // installation test expects the replacement to carry the same mode.
    test::write_file(target(), kOldProgram);
    ::chmod(target().c_str(), 0755);
    bed_.install_prepared(true);
    make_updater();
  }
  // Waits for background work before the members are destroyed, since a task still running could
  // use the updater or a recorder that is already gone.
  void TearDown() override { bed_.backend().runtime().drain(); }

  // The folder holds nothing but this file, so tests can count its entries: one entry after an
  // installation means no staged file remains.
  std::filesystem::path target() const { return install_ / "quivermarsh"; }

  // A working configuration. Tests that need another change a copy and hand it to make_updater().
  // The test CA lets the local server's certificate be accepted, and the target keeps
  // installations inside the temporary folder.
  UpdaterConfig config() {
    UpdaterConfig c;
    c.endpoint = server_.url(kManifestPath);
    c.public_key = signer_.public_key();
    c.site = "https://quivermarsh.example/";
    c.ca_file = test::test_cert_dir() + "/ca.pem";
    c.target = target();
    return c;
  }

  // Stands for a restart of the program: the updater's phase, last error and found release start
  // afresh, while the settings, routes, log and recorded notices and spawns carry on.
  void make_updater(std::optional<UpdaterConfig> c = std::nullopt) {
    // The old updater goes first, so that two of them never work on the same states and runtime at
    // once.
    updater_.reset();
    updater_ = std::make_unique<UpdaterSubsystem>(
        UpdaterSubsystemDeps{.state = bed_.state(),
                             .events = bed_.backend().events(),
                             .notifier = notices_,
                             .log = bed_.log(),
                             .worker_log = worker_log_,
                             .spawner = spawner_,
                             .states = bed_.backend().states(),
                             .runtime = bed_.backend().runtime(),
                             .config = c ? *c : config(),
                             .hooks = {.lock_vault_now = [this] { locks_++, lock_now(); },
                                       .before_exit_cleanup = [this] { before_exit(); },
                                       .quit = [this] { quits_++; },
                                       .arguments = {"--flag"},
                                       .pid = 4242}});
  }

  void lock_now() { bed_.backend().states().find<ChangeNotifier>()->lock_vault_now(); }
  // What the windows' clean-up sees: the vault already locked, the old program still in place.
  void before_exit() {
    cleanup_saw_locked_ = !bed_.unlocked();
    // The file check comes first because one test puts a folder at the target, which cannot be
    // read as a file.
    cleanup_saw_old_ =
        std::filesystem::is_regular_file(target()) && test::read_file(target()) == kOldProgram;
  }

  // Replaces the answer set before for the same path, so a test can publish a release and then
  // change only its package. The lock is needed because the server may be looking up a route from
  // another thread.
  void serve(std::string path, ServedResponse response) {
    std::lock_guard lock(mutex_);
    routes_.insert_or_assign(std::move(path), std::move(response));
  }
  // Returns a copy made under the lock, so a later serve() cannot alter an answer that is still
  // being sent. Unknown paths get a 404.
  ServedResponse route(const RecordedRequest& request) {
    std::lock_guard lock(mutex_);
    const auto it = routes_.find(request.target);
    return it == routes_.end() ? ServedResponse(404, "not here") : it->second;
  }
  std::vector<RecordedRequest> requests_of(std::string_view path) {
    std::vector<RecordedRequest> out;
    for (auto& r : server_.requests())
      if (r.target == path)
        out.push_back(r);
    return out;
  }

  // A manifest announcing the version with the package at /pkg.
  std::string manifest(const std::string& version, const std::string& signature,
                       const std::string& extra = "") {
    // The signature goes in as given, so a test can announce a broken one.
    json m = {{"version", version},
              {"notes", "fixes"},
              {"platforms",
               {{"linux-x86_64-bin", {{"url", server_.url("/pkg")}, {"signature", signature}}}}}};
    // The extra members are spliced in before the closing brace: {"a":1} with "b":2 becomes
    // {"a":1,"b":2}. They must be valid JSON members without a leading comma, as nothing here
    // checks them.
    std::string text = m.dump();
    if (!extra.empty())
      text.insert(text.size() - 1, "," + extra);
    return text;
  }
  // Serves a package signed for the version and its manifest.
  void publish(const std::string& package, const std::string& version = kNewer) {
    // The signature's trusted comment, such as version:99.0.0, ties the package to the announced
    // version. An installation is refused when the two differ, so both are built from the same
    // argument.
    serve(kManifestPath, {200, manifest(version, signer_.sign(package, "version:" + version))});
    serve("/pkg", {200, package});
  }

  // Whether a log record so far holds the text (the records are used up).
  bool logged(std::string_view text) {
    for (const std::string& record : bed_.log().take())
      if (record.find(text) != std::string::npos)
        return true;
    return false;
  }

  // Reads only the success part; if the command answered an error, the result is a null value.
  json info() { return json::parse(bed_.call("update_info"))["ok"]; }
  // Taking the events empties the recorder. Tests call this once and drop the result to leave out
  // the events of their preparation.
  std::vector<json> update_events() {
    std::vector<json> out;
    for (auto& e : bed_.backend().events().take())
      if (e.name == "update-changed")
        out.push_back(json::parse(e.payload_json));
    return out;
  }

  test::MinisignSigner signer_;
  // The server's handler uses the lock and the routes, so both are declared before the server and
  // outlive it.
  std::mutex mutex_;
  std::map<std::string, ServedResponse> routes_;
  HttpsTestServer server_{[this](const RecordedRequest& r) { return route(r); }};
  test::TempDir install_{"install"};
  VaultTestBed bed_;
  platform::RecordingNotifier notices_;
  platform::RecordingSpawner spawner_;
  qm::test::RecordingLog worker_log_;
  // Declared after the bed and the recorders it holds on to, so it is destroyed before them.
  std::unique_ptr<UpdaterSubsystem> updater_;
  int locks_ = 0;
  int quits_ = 0;
  // Both flags start false, so an installation that skips the clean-up hook fails the expectations
  // on them.
  bool cleanup_saw_locked_ = false;
  bool cleanup_saw_old_ = false;
};

// Joins the code and the message: {"err":{"code":"busy","message":"x"}} gives "busy: x". A success
// gives an empty string, so one comparison covers both outcomes.
std::string error_of(const std::string& answer) {
  const json a = json::parse(answer);
  return a.contains("err")
             ? a["err"]["code"].get<std::string>() + ": " + a["err"]["message"].get<std::string>()
             : std::string();
}

TEST_F(UpdaterTest, ChecksTheManifest) {
  struct Case {
    const char* name;
    ServedResponse answer;
    std::string error;       // empty: the check succeeds
    std::string available;   // the version found, empty for none
    bool next_in_six_hours;  // else one hour
  };
  // A check does not fetch the package, so no package is served here and the signed text does not
  // matter.
  const std::string sig = signer_.sign("p", "version:99.0.0");
  const Case cases[] = {
      {"a newer version", {200, manifest(kNewer, sig)}, "", kNewer, true},
      {"a newer version with a v", {200, manifest("v99.0.0", sig)}, "", kNewer, true},
      {"the running version", {200, manifest(current(), sig)}, "", "", true},
      {"no content", {204, ""}, "", "", true},
      {"not found", {404, "missing"}, "update: 下载站上还没有更新信息", "", false},
      {"a server error", {500, "{}"}, "update: 下载站上还没有更新信息", "", false},
      // A manifest that does not read as a release is no release; why goes to the log only.
      {"an array", {200, "[]"}, "update: 下载站上还没有更新信息", "", false},
      {"a bad date",
       {200, manifest(kNewer, sig, R"("pub_date":"soon")")},
       "update: 下载站上还没有更新信息",
       "",
       false},
      {"no package for Linux",
       {200, R"({"version":"99.0.0","platforms":{"windows-x86_64":{"url":"u","signature":"s"}}})"},
       "update: 新版本暂时没有适用于这台电脑的安装包",
       "",
       false},
  };
  for (const Case& c : cases) {
    // A failed check keeps the release found earlier, so without a new updater the first case's
    // version would show up in the failing cases.
    make_updater();
    serve(kManifestPath, c.answer);
    // The check notes its time somewhere between these two readings. If they are 1000 and 1040 and
    // the wait is W, the next check cannot be due at 999 + W and must be due at 1040 + W, wherever
    // the noted time falls.
    const std::int64_t before = bed_.state().now_ms();
    EXPECT_EQ(error_of(bed_.call("update_check")), c.error) << c.name;
    const std::int64_t after = bed_.state().now_ms();
    const json status = info();
    EXPECT_EQ(status["phase"], "idle") << c.name;
    if (c.available.empty())
      EXPECT_TRUE(status["available"].is_null()) << c.name;
    else
      EXPECT_EQ(status["available"]["version"], c.available) << c.name;
    // Only a successful check leaves a time, and finding nothing newer or getting no content
    // counts as success.
    EXPECT_EQ(status["checked_at"].is_null(), !c.error.empty()) << c.name;
    const std::int64_t wait =
        c.next_in_six_hours ? kUpdateRecheckAfterSuccessMs : kUpdateRecheckAfterFailureMs;
    EXPECT_FALSE(updater_->hub().automatic_check_due(true, ManualClock(before + wait - 1)))
        << c.name;
    EXPECT_TRUE(updater_->hub().automatic_check_due(true, ManualClock(after + wait))) << c.name;
  }
  // Asked once after the loop, because looking through the log uses up its records.
  EXPECT_TRUE(logged("检查更新失败：invalid update manifest: `pub_date` is not an RFC 3339"));
  const auto sent = requests_of(kManifestPath);
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent.back().header("Accept"), "application/json");
  EXPECT_EQ(sent.back().header("User-Agent"), "Quivermarsh/" + current());
}

TEST_F(UpdaterTest, AFailedCheckKeepsTheReleaseFoundBefore) {
  publish(
      "\x7f"
      "ELF new");
  ASSERT_EQ(error_of(bed_.call("update_check")), "");
  serve(kManifestPath, {500, "down"});
  (void)update_events();
  EXPECT_EQ(error_of(bed_.call("update_check")), "update: 下载站上还没有更新信息");
  const json status = info();
  EXPECT_EQ(status["available"]["version"], kNewer);
  EXPECT_EQ(status["error"], "下载站上还没有更新信息");
  const auto events = update_events();
  // Exactly two, as the events of the first check were dropped above.
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0]["phase"], "checking");
  EXPECT_TRUE(events[0]["error"].is_null()) << "the admission clears the last error";
  EXPECT_EQ(events[1]["phase"], "idle");
  EXPECT_TRUE(logged("检查更新失败：" + std::string(kNoValidReleaseText)));
}

TEST_F(UpdaterTest, AnUnreachableServerIsANetworkFailure) {
  UpdaterConfig c = config();
  c.endpoint = "https://127.0.0.1:1/downloads/update.json";
  make_updater(c);
  // The expected text ends at the opening bracket, which leaves the network library's own wording
  // after it open.
  EXPECT_NE(error_of(bed_.call("update_check")).find("update: 连不上下载站，请检查网络（"),
            std::string::npos);
  // Same closed port, only the scheme differs, so the other message shows that plain http is
  // refused for itself and not for a failed connection.
  c.endpoint = "http://127.0.0.1:1/downloads/update.json";
  make_updater(c);
  EXPECT_EQ(error_of(bed_.call("update_check")),
            "update: 检查更新失败：The configured updater endpoint must use a secure protocol like "
            "`https`.");
}

TEST_F(UpdaterTest, TellsAboutEachVersionOnce) {
  UpdaterWorkerPass pass(updater_->services());
  publish(
      "\x7f"
      "ELF a");
  EXPECT_EQ(pass.run(), std::optional(std::chrono::milliseconds(600'000)))
      << "600 s after the due check";
  ASSERT_EQ(notices_.shown().size(), 1u);
  EXPECT_EQ(notices_.shown()[0].title, "Quivermarsh v99.0.0 可以更新了");
  EXPECT_EQ(notices_.shown()[0].body,
            "点托盘菜单里的“更新到 v99.0.0 并重启”即可安装，更新内容见“设置 → 关于”");
  // Read from the file, which shows that the version was saved and not just held in memory.
  const json saved = json::parse(test::read_file(bed_.data_dir() / "settings.json"));
  EXPECT_EQ(saved["update_notified"], kNewer);

  pass.run_auto_task();
  make_updater();  // a restart keeps the told version
  // The first pass was built from the services of the updater just replaced, so the new updater
  // gets a pass of its own.
  UpdaterWorkerPass(updater_->services()).run_auto_task();
  EXPECT_EQ(notices_.shown().size(), 1u);

  // A version the user found by hand is recorded without a notification.
  publish(
      "\x7f"
      "ELF b",
      "99.0.1");
  // The user's own check has to record 99.0.1 as told, or the next automatic check would announce
  // a version already seen.
  ASSERT_EQ(error_of(bed_.call("update_check")), "");
  EXPECT_EQ(notices_.shown().size(), 1u);
  EXPECT_EQ(bed_.state().read_settings([](const Settings& s) { return s.update_notified; }),
            "99.0.1");

  // A notification that cannot be shown is logged; the version still counts as told.
  notices_.fail_with(platform::NotifyError{platform::NotifyErrorCode::kNoService, {}});
  publish(
      "\x7f"
      "ELF c",
      "99.0.2");
  UpdaterWorkerPass(updater_->services()).run_auto_task();
  EXPECT_TRUE(logged("发送系统通知失败：无法连接系统通知服务"));
  EXPECT_EQ(bed_.state().read_settings([](const Settings& s) { return s.update_notified; }),
            "99.0.2");
}

// No check comes before the command, so this also covers the one that update_install makes by
// itself when no release is known.
TEST_F(UpdaterTest, InstallsAVerifiedPackageAndRestarts) {
  const std::string package =
      "\x7f"
      "ELF the new program";
  publish(package);
  struct stat before {};
  ASSERT_EQ(::stat(target().c_str(), &before), 0);
  EXPECT_EQ(bed_.call("update_install"), R"({"ok":null})");

  EXPECT_EQ(test::read_file(target()), package);
  struct stat after {};
  ASSERT_EQ(::stat(target().c_str(), &after), 0);
  // Until the rename both files exist side by side, so their inode numbers cannot be the same;
  // writing into the old file would have kept its number.
  EXPECT_NE(after.st_ino, before.st_ino) << "renamed into place, not written over";
  // The mask drops the file type bits and keeps the permissions with the setuid, setgid and sticky
  // bits.
  EXPECT_EQ(after.st_mode & 07777, 0755u);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(install_.path()),
                          std::filesystem::directory_iterator()),
            1)
      << "nothing staged is left behind";
  EXPECT_TRUE(cleanup_saw_locked_) << "the vault is locked before the program is replaced";
  EXPECT_TRUE(cleanup_saw_old_);
  EXPECT_FALSE(bed_.unlocked());
  ASSERT_EQ(spawner_.requests().size(), 1u);
  EXPECT_EQ(spawner_.requests()[0].argv,
            (std::vector<std::string>{target().string(), "--flag", "--after-update=4242"}));
  EXPECT_EQ(quits_, 1);

  const auto events = update_events();
  // The number of progress events depends on timing, so only the four certain ones are required.
  ASSERT_GE(events.size(), 4u) << "checking, idle, downloading, progress…, installing";
  EXPECT_EQ(events.back()["phase"], "installing");
  EXPECT_EQ(events.back()["downloaded"], package.size());
  const auto pkg = requests_of("/pkg");
  ASSERT_EQ(pkg.size(), 1u);
  EXPECT_EQ(pkg[0].header("Accept"), "application/octet-stream");
}

TEST_F(UpdaterTest, AKnownReleaseIsInstalledWithoutASecondCheck) {
  publish(
      "\x7f"
      "ELF known");
  ASSERT_EQ(error_of(bed_.call("update_check")), "");
  (void)update_events();
  EXPECT_EQ(bed_.call("update_install"), R"({"ok":null})");
  // The single request is the one from update_check; a second would mean the installation checked
  // again.
  EXPECT_EQ(requests_of(kManifestPath).size(), 1u);
  EXPECT_EQ(update_events().front()["phase"], "downloading");
}

TEST_F(UpdaterTest, NothingNewerIsUpToDate) {
  serve(kManifestPath, {200, manifest(current(), "s")});
  // Finding nothing newer has its own code, apart from the update failures, and the check still
  // counts as made. The signature "s" is not valid, but no package is fetched for it to matter.
  EXPECT_EQ(error_of(bed_.call("update_install")), "up_to_date: 已经是最新版本");
  EXPECT_FALSE(info()["checked_at"].is_null());
  EXPECT_EQ(test::read_file(target()), kOldProgram);
}

TEST_F(UpdaterTest, RefusesBadPackagesBeforeWritingAnything) {
  const std::string package =
      "\x7f"
      "ELF genuine";
  test::MinisignSigner other;
  ASSERT_TRUE(other.ok());
  std::string tampered = signer_.signature_text(package, "version:99.0.0");
  // The text replaced is 14 characters long and so is its replacement. Only the trusted comment
  // changes while the package's signature stays genuine, so the refusal shows that the comment is
  // verified too.
  tampered.replace(tampered.find("version:99.0.0"), 14, "version:99.0.9");
  struct Case {
    const char* name;
    std::string signature;
    ServedResponse answer;
    std::string error;
  };
  const Case cases[] = {
      {"another key",
       other.sign(package, "version:99.0.0"),
       {200, package},
       "update: 安装包签名校验失败，已放弃安装（The signature was created with a different key "
       "than the one provided）"},
      {"a flipped byte",
       signer_.sign(package, "version:99.0.0"),
       {200,
        "\x7f"
        "ELF genuinf"},
       "update: 安装包签名校验失败，已放弃安装（The signature verification failed）"},
      {"an edited trusted comment",
       test::base64_of_text(tampered),
       {200, package},
       "update: 安装包签名校验失败，已放弃安装（The signature verification failed）"},
      {"signed for another version",
       signer_.sign(package, "version:98.0.0"),
       {200, package},
       "update: 安装包签名校验失败，已放弃安装（The update was signed for version 98.0.0 but the "
       "update endpoint announced version 99.0.0. The endpoint response may have been tampered "
       "with to force installing a different release.）"},
      {"no signature file",
       "not base64!",
       {200, package},
       "update: 安装包签名校验失败，已放弃安装（" + std::string(core::kMinisignNotBase64) + "）"},
      {"a missing package",
       signer_.sign(package, "version:99.0.0"),
       {404, "gone"},
       "update: 连不上下载站，请检查网络（`Download request failed with status: 404 Not "
       "Found`）"},
      {"not a Linux program",
       signer_.sign("MZ windows", "version:99.0.0"),
       {200, "MZ windows"},
       "update: 更新包不是可执行程序"},
  };
  // One recorder serves all cases, so its emptiness after each one shows that no case so far has
  // asked for a restart.
  for (const Case& c : cases) {
    make_updater();
    serve(kManifestPath, {200, manifest(kNewer, c.signature)});
    serve("/pkg", c.answer);
    EXPECT_EQ(error_of(bed_.call("update_install")), c.error) << c.name;
    EXPECT_EQ(test::read_file(target()), kOldProgram) << c.name;
    const json status = info();
    EXPECT_EQ(status["phase"], "idle") << c.name;
    // The status holds the bare message; the "update: " in front is the code that error_of() adds.
    EXPECT_EQ("update: " + status["error"].get<std::string>(), c.error) << c.name;
    EXPECT_TRUE(updater_->hub().pending().has_value()) << c.name << ": the release is kept";
    EXPECT_TRUE(spawner_.requests().empty()) << c.name;
  }
}

TEST_F(UpdaterTest, AFailedInstallationLeavesTheProgramAndTheRelease) {
  publish(
      "\x7f"
      "ELF new");
  // A folder where the program file should be: the rename cannot replace it.
  std::filesystem::remove(target());
  // The inner folder makes the target a directory that is not empty, and its survival shows that
  // nothing was cleared away to make room.
  std::filesystem::create_directories(target() / "inside");
  const std::string raw = bed_.call("update_install");
  const std::string answer = error_of(raw);
  // Only the start is compared, since the system's reason follows.
  EXPECT_TRUE(answer.starts_with("update: 安装更新失败：failed to replace " + target().string()))
      << answer;
  EXPECT_TRUE(std::filesystem::is_directory(target() / "inside"));
  // The one entry is the folder at the target, so the staged package was removed after the failed
  // rename.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(install_.path()),
                          std::filesystem::directory_iterator()),
            1);
  EXPECT_TRUE(updater_->hub().pending().has_value());
  EXPECT_EQ(info()["phase"], "idle");
  EXPECT_TRUE(spawner_.requests().empty());
  EXPECT_TRUE(logged("安装更新失败：failed to replace"));
}

TEST_F(UpdaterTest, AReadOnlyFolderBlocksInstalling) {
  if (::geteuid() == 0)
    GTEST_SKIP() << "the superuser writes into read-only folders";
  ::chmod(install_.path().c_str(), 0500);
  // The updater judges the folder while it is being made. The folder can therefore be writable
  // again before the status is read, which also lets the temporary folder be deleted.
  make_updater();
  ::chmod(install_.path().c_str(), 0700);
  EXPECT_TRUE(info()["install_blocked"].get<std::string>().find(install_.path().string()) !=
              std::string::npos);
}

// A copy that cannot replace its program file says so, and where to get the new version,
// before a byte of the package is fetched; the release found stays.
TEST_F(UpdaterTest, ABlockedInstallationFailsBeforeTheDownload) {
  struct Case {
    const char* name;
    bool read_only_folder;  // else the program file is not known
    std::string message_holds;
  };
  const Case cases[] = {
      {"no program file", false, "找不到正在运行的程序文件，无法自动更新，请到下载站下载新版本"},
      {"a folder the user cannot change", true,
       "当前用户不能改动这个目录，请用系统的软件包管理器或到下载站更新"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.read_only_folder && ::geteuid() == 0)
      continue;  // the superuser writes into read-only folders
    UpdaterConfig config_used = config();
    if (c.read_only_folder)
      ::chmod(install_.path().c_str(), 0500);
    else
      config_used.target.clear();
    make_updater(config_used);
    ::chmod(install_.path().c_str(), 0700);
    publish(
        "\x7f"
        "ELF new");
    // Being unable to install does not stop a check: the version is still found and offered.
    ASSERT_EQ(error_of(bed_.call("update_check")), "");
    const std::string answer = error_of(bed_.call("update_install"));
    EXPECT_TRUE(answer.starts_with("update: ")) << answer;
    EXPECT_NE(answer.find(c.message_holds), std::string::npos) << answer;
    EXPECT_TRUE(requests_of("/pkg").empty()) << "nothing was downloaded";
    const json status = info();
    EXPECT_EQ(status["phase"], "idle");
    EXPECT_EQ("update: " + status["error"].get<std::string>(), answer);
    EXPECT_TRUE(updater_->hub().pending().has_value());
    EXPECT_EQ(test::read_file(target()), kOldProgram);
    EXPECT_TRUE(spawner_.requests().empty());
  }
}

TEST_F(UpdaterTest, DownloadProgress) {
  const std::string package =
      "\x7f"
      "ELF" +
      std::string(256 * 1024, 'x');
  struct Case {
    const char* name;
    bool chunked;
  };
  for (const Case c : {Case{"announced length", false}, Case{"chunked, no length", true}}) {
    make_updater();
    // The first case leaves the package installed here. Without the old program put back, the
    // second case's final comparison would hold even if nothing were installed.
    test::write_file(target(), kOldProgram);
    publish(package);
    ServedResponse slow(200, package);
    slow.chunked = c.chunked;
    slow.piece = 1024;
    // Overrides the plain answer that publish() set for the package; the manifest stays.
    serve("/pkg", slow);
    ASSERT_EQ(bed_.call("update_install"), R"({"ok":null})") << c.name;
    std::vector<json> progress;
    for (auto& e : update_events())
      if (e["phase"] == "downloading" && e["downloaded"] != 0)
        progress.push_back(e);
    ASSERT_FALSE(progress.empty()) << c.name << ": the first chunk reports";
    // The package is 4 + 262144 bytes, which makes 257 pieces of 1024, so one report per piece
    // would exceed this limit.
    EXPECT_LT(progress.size(), 256u) << c.name << ": reports are spaced, not one per chunk";
    for (const auto& p : progress) {
      EXPECT_LE(p["downloaded"].get<std::size_t>(), package.size()) << c.name;
      if (c.chunked)
        EXPECT_TRUE(p["total"].is_null()) << c.name;
      else
        EXPECT_EQ(p["total"], package.size()) << c.name;
    }
    EXPECT_EQ(test::read_file(target()), package) << c.name;
  }
}

TEST_F(UpdaterTest, AStalledDownloadFailsWhileASteadyOneCompletes) {
  UpdaterConfig c = config();
  c.download_timeouts.idle = std::chrono::seconds(2);
  make_updater(c);
  const std::string package =
      "\x7f"
      "ELF" +
      std::string(4096, 's');
  publish(package);
  ServedResponse steady(200, package);
  // 4100 bytes in pieces of 512 make 9 pieces, and each pause of 100 ms stays far below the idle
  // limit of 2 s.
  steady.piece = 512;
  steady.pause = std::chrono::milliseconds(100);
  serve("/pkg", steady);
  EXPECT_EQ(bed_.call("update_install"), R"({"ok":null})");

  make_updater(c);
  ServedResponse stalled(200, package);
  // The server goes silent after 1000 of the 4100 bytes, so the idle limit has to end the
  // download.
  stalled.stall_after = 1000;
  serve("/pkg", stalled);
  // While the download hangs, a check is refused and the download goes on.
  std::string install_answer;
  // The command returns only when the installation has ended, so it needs its own thread while
  // this one looks at the status.
  std::thread install([&] { install_answer = bed_.call("update_install"); });
  while (info()["phase"] != "downloading")
    std::this_thread::yield();
  EXPECT_EQ(error_of(bed_.call("update_check")), "busy: 正在检查或安装更新");
  EXPECT_EQ(error_of(bed_.call("update_install")), "busy: 正在检查或安装更新");
  // The thread writes the answer without a lock, so it may be read only after the join.
  install.join();
  EXPECT_EQ(error_of(install_answer), "update: 连不上下载站，请检查网络（请求超时）");
  EXPECT_TRUE(updater_->hub().pending().has_value());
  EXPECT_EQ(info()["phase"], "idle");
}

TEST_F(UpdaterTest, TheNewProgramRunsAfterTheRestart) {
  const std::string package = test::read_file(QM_UPDATE_STUB_PROGRAM);
  ASSERT_FALSE(package.empty());
  publish(package);
  ASSERT_EQ(bed_.call("update_install"), R"({"ok":null})");
  // The restart the updater asked for, run for real: the installed file is the new program.
  std::vector<std::string> argv = spawner_.requests().at(0).argv;
  const auto marker = install_ / "marker";
  // The stub takes its first argument as the file to write and prints the rest, one per line. With
  // the marker put right after the program's path, the file holds exactly the arguments of the
  // restart.
  argv.insert(argv.begin() + 1, marker.string());
  EXPECT_EQ(test::run_program(argv).exit_code, 0);
  EXPECT_EQ(test::read_file(marker), "--flag\n--after-update=4242\n");
}

TEST_F(UpdaterTest, TheTrayInstallsAndTellsItsFailure) {
  // The check accepts this signature because it is examined only during the installation, which is
  // where the failure has to appear.
  serve(kManifestPath, {200, manifest(kNewer, "bad")});
  serve("/pkg", {200,
                 "\x7f"
                 "ELF"});
  ASSERT_EQ(error_of(bed_.call("update_check")), "");
  UpdaterTrayFeed& feed = updater_->hub();
  EXPECT_EQ(feed.available_version(), (UpdateOffer{UpdateOffer::Phase::kInstallable, kNewer}));
  feed.start_install();
  // The tray's start returns without a result, so the runtime is drained before the notice is
  // looked for.
  bed_.backend().runtime().drain();
  ASSERT_EQ(notices_.shown().size(), 1u);
  EXPECT_EQ(notices_.shown()[0].title, "Quivermarsh 更新失败");
  EXPECT_EQ(notices_.shown()[0].body,
            "安装包签名校验失败，已放弃安装（" + std::string(core::kMinisignNotBase64) + "）");
  EXPECT_EQ(info()["error"], notices_.shown()[0].body);
}

TEST_F(UpdaterTest, TheTrayOffer) {
  EXPECT_EQ(updater_->hub().available_version(), std::nullopt);
  publish(
      "\x7f"
      "ELF");
  ASSERT_EQ(error_of(bed_.call("update_check")), "");
  using Phase = UpdateOffer::Phase;
  EXPECT_EQ(updater_->hub().available_version()->phase, Phase::kInstallable);
  // Enters the phase by hand, with no download behind it, so the busy offer can be seen without
  // racing a real one. Recording a failure then leaves the phase.
  ASSERT_TRUE(updater_->hub().begin(UpdatePhase::kDownloading).ok());
  EXPECT_EQ(updater_->hub().available_version()->phase, Phase::kBusy);
  updater_->hub().record_failure("x");
  UpdaterConfig c = config();
  // Without a known program file the release is still offered, but as one that cannot be installed
  // from here.
  c.target.clear();
  make_updater(c);
  ASSERT_EQ(error_of(bed_.call("update_check")), "");
  EXPECT_EQ(updater_->hub().available_version()->phase, Phase::kBlocked);
  EXPECT_TRUE(updater_->hub().install_blocked());
}

TEST_F(UpdaterTest, TheAutomaticCheckFollowsTheSettingAndTheConfiguration) {
  // The same pass is asked again after each change of the setting, which shows that it reads the
  // setting each time and keeps no copy.
  UpdaterWorkerPass pass(updater_->services());
  EXPECT_TRUE(pass.check_due()) << "the first evaluation after start";
  ASSERT_TRUE(bed_.state().with_settings([](Settings& s) { s.update_auto = false; }).ok());
  EXPECT_FALSE(pass.check_due());
  EXPECT_EQ(pass.run(), std::optional(std::chrono::milliseconds(600'000)))
      << "600 s even when no check was due";
  // Switched on again first, so that the running check is the only thing left that can hold back
  // the next one.
  ASSERT_TRUE(bed_.state().with_settings([](Settings& s) { s.update_auto = true; }).ok());
  ASSERT_TRUE(updater_->hub().begin(UpdatePhase::kChecking).ok());
  EXPECT_FALSE(pass.check_due()) << "not while a check runs";
  updater_->hub().record_failure("x");

  UpdaterConfig c = config();
  // Without a public key no signature could be verified. The updater then reports itself disabled
  // and no check is due, although this new one has not made any.
  c.public_key.clear();
  make_updater(c);
  EXPECT_FALSE(info()["disabled"].is_null());
  EXPECT_FALSE(UpdaterWorkerPass(updater_->services()).check_due());
}

TEST_F(UpdaterTest, OpensTheDownloadSite) {
  EXPECT_EQ(bed_.call("update_open_site"), R"({"ok":null})");
  ASSERT_EQ(spawner_.requests().size(), 1u);
  EXPECT_EQ(spawner_.requests()[0].argv.back(), "https://quivermarsh.example/#download");
  // With this program refused the page cannot be opened, and the failure comes under the internal
  // code because it is not an update failure.
  spawner_.refuse("gio");
  EXPECT_TRUE(error_of(bed_.call("update_open_site")).starts_with("internal: 无法打开浏览器："));
}

TEST_F(UpdaterTest, AFreshStatus) {
  // The whole text is compared, so the order of the fields and the explicit nulls are part of what
  // is checked. A field added to the status must be added here.
  EXPECT_EQ(bed_.call("update_info"),
            R"({"ok":{"current":")" + current() +
                R"(","disabled":null,"install_blocked":null,"phase":"idle","checked_at":null,)"
                R"("available":null,"downloaded":0,"total":null,"error":null}})");
}

}  // namespace
}  // namespace qm::app
