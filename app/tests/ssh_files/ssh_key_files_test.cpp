// The key-file mode over a real vault and a home folder of the test's own: ~/.ssh before and
// after each pass (names, backups of the user's files, the IdentityFile block, the manifest),
// an unchanged pass that writes nothing, the user's edits, leaving the mode, and a manifest
// that does not read.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cctype>

#include <nlohmann/json.hpp>

#include "qm/app/ssh/offered_keys.h"
#include "qm/app/ssh_files/key_files_manifest.h"
#include "qm/core/util/sha256.h"
#include "qm/ssh/config_blocks.h"
#include "qm/testing/files.h"
#include "qm/testing/program_run.h"
#include "ssh_test_bed.h"
#include "test_names.h"

namespace qm::app {
namespace {

using namespace test_names;
using testbed::SshTestBed;

// The CRLF line ends are deliberate: comparing the configuration with this text byte for byte
// shows that adding and removing the block leaves the user's line ends as they were.
constexpr std::string_view kUserConfig = "Host example\r\n  User me\r\n";

// Tells whether a file was touched at all, even when its content is the same: replacing it by a
// rename gives another inode, and writing in place moves the modification time.
struct Stamp {
  ino_t inode = 0;
  std::int64_t mtime_ns = 0;
  friend bool operator==(const Stamp&, const Stamp&) = default;
};

// Uses lstat, so a link is stamped itself and not its target. A missing file gives the zero stamp,
// so two missing files compare equal.
Stamp stamp_of(const fs::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0)
    return {};
  // Seconds and nanoseconds become one number: 5 s and 7 ns give 5'000'000'007. The LL keeps the
  // product at least 64 bits wide.
  return {st.st_ino, st.st_mtim.tv_sec * 1'000'000'000LL + st.st_mtim.tv_nsec};
}

// The mask drops the file type and keeps the permission bits, so a regular file with st_mode
// 0100600 gives 0600. A missing file gives 0, which fails the comparisons below.
mode_t mode_of(const fs::path& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Unpacks an answer that carries a list. An error answer also returns an empty list, so it is the
// EXPECT here that keeps it from passing for "no problems".
std::vector<std::string> strings(const std::string& line) {
  const auto j = json::parse(line);
  EXPECT_TRUE(j.contains("ok")) << line;
  return j.contains("ok") ? j["ok"].get<std::vector<std::string>>() : std::vector<std::string>{};
}

class SshKeyFiles : public ::testing::Test {
 public:
  // Sets up three keys in the vault and a ~/.ssh with the user's own files, but leaves entering
  // the mode to each test, so that these files are already there at the first pass.
  void SetUp() override {
    QM_REQUIRE_PROGRAM("ssh-keygen");
    bed_.bed().install_prepared(/*unlocked=*/true);
    alpha_ = generate("alpha");
    work_ = generate("work");
    // Made outside the ssh folder, so that the source file is not itself one of the user's default
    // key files there.
    const fs::path rsa = bed_.home() / "made" / "rsa";
    fs::create_directories(rsa.parent_path());
    ASSERT_EQ(run_program({"ssh-keygen", "-q", "-t", "rsa", "-b", "2048", "-N", "", "-C", "rsa",
                           "-f", rsa.string()})
                  .exit_code,
              0);
    // The name matters: "rsa key" sorts between "alpha" and "work", which the expected order of
    // the block and the manifest relies on.
    rsa_ = id_of(bed_.call("ssh_import", json{{"path", rsa.string()},
                                              {"pem", nullptr},
                                              {"passphrase", nullptr},
                                              {"name", "rsa key"},
                                              {"groupId", nullptr}}
                                             .dump()));
    // The user's own files: a default key in the way, a default key that stays and a link.
    write_file(dir() / "id_ed25519", "USER ED25519\n");
    write_file(dir() / "id_ed25519.pub", "USER ED25519 PUB\n");
    write_file(dir() / "id_ecdsa", "USER ECDSA\n");
    // The relative target resolves inside the ssh folder, so a check that follows links would take
    // id_dsa for a regular file and list it.
    fs::create_symlink("id_ecdsa", dir() / "id_dsa");
    write_file(dir() / "config", kUserConfig);
    // Set explicitly, since the umask of the test run would otherwise decide the mode that is
    // compared later.
    fs::permissions(dir() / "config", fs::perms(0644));
  }

  std::string id_of(const std::string& line) {
    const auto j = json::parse(line);
    EXPECT_TRUE(j.contains("ok")) << line;
    return j.contains("ok") ? j["ok"]["id"].get<std::string>() : std::string();
  }
  std::string generate(const std::string& name) {
    return id_of(bed_.call("ssh_generate", json{{"name", name}}.dump()));
  }
  // Returns the problems met while changing the mode, mostly from undoing the files. Entering
  // "files" does not write the keys before this returns; the tests call pass() for that.
  std::vector<std::string> set_mode(const char* mode) {
    return strings(bed_.call("ssh_set_mode", json{{"mode", mode}}.dump()));
  }
  // Runs one pass at once and returns what it reported; the order matters, as the problems are
  // those of the latest pass.
  std::vector<std::string> pass() {
    bed_.key_files().sync();
    return bed_.key_files().problems();
  }
  fs::path dir() const { return bed_.ssh_folder(); }
  // The test bed fixes the time stamp, so the name is known beforehand. The public half's backup
  // puts ".pub" after the stamp, not before it.
  fs::path backup_of(const char* name) const {
    return dir() /
           (std::string(name) + ".bak-quivermarsh-" + std::string(SshTestBed::kBackupStamp));
  }
  // The key file's content: the stored text without trailing white space, and one "\n".
  std::string key_text(const std::string& id) {
    // A failed read gives an empty text, which cannot match a written key file because that ends
    // in at least a newline.
    auto text = with_vault_ssh_private_key(bed_.bed().state(), id);
    if (!text.ok())
      return {};
    std::string s(text->view());
    // A stored text ending in "\n\n" loses both and gets one back. The cast is needed because
    // std::isspace is undefined for negative char values.
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())))
      s.pop_back();
    return s + "\n";
  }
  // Any other outcome of the load fails the test and yields an empty manifest, so callers must
  // check the sizes before they index.
  KeyFilesManifest manifest() {
    auto loaded = key_files_manifest_load(bed_.bed().data_dir());
    EXPECT_TRUE(std::holds_alternative<KeyFilesManifest>(loaded));
    return std::holds_alternative<KeyFilesManifest>(loaded) ? std::get<KeyFilesManifest>(loaded)
                                                            : KeyFilesManifest{};
  }
  // The block comes first, then a blank line, then the user's text unchanged. The order of the
  // names counts. The user's id_ecdsa belongs in the list because OpenSSH stops trying its default
  // files once an IdentityFile is configured.
  std::string expected_config(const std::vector<const char*>& listed) const {
    std::vector<fs::path> files;
    for (const char* name : listed)
      files.push_back(dir() / name);
    return ssh::key_files_config_block(files) + "\n" + std::string(kUserConfig);
  }

  SshTestBed bed_;
  std::string alpha_, work_, rsa_;
};

TEST_F(SshKeyFiles, EnteringTheModeWritesKeysBacksUpAndListsThem) {
  EXPECT_EQ(set_mode("files"), std::vector<std::string>{});
  EXPECT_EQ(pass(), std::vector<std::string>{});

  // Offered order: alpha, rsa key, work. The first key of each algorithm takes its default name.
  EXPECT_EQ(read_file(dir() / "id_ed25519"), key_text(alpha_));
  EXPECT_EQ(read_file(dir() / "id_rsa"), key_text(rsa_));
  // Also an Ed25519 key, but alpha comes first and has the default name, so this one gets its own
  // name as a suffix.
  EXPECT_EQ(read_file(dir() / "id_ed25519_work"), key_text(work_));
  for (const char* name : {"id_ed25519", "id_rsa", "id_ed25519_work"}) {
    SCOPED_TRACE(name);
    // OpenSSH refuses a private key file that others can read.
    EXPECT_EQ(mode_of(dir() / name), 0600u);
    EXPECT_TRUE(fs::exists(dir() / (std::string(name) + ".pub")));
  }
  // The user's file in the way and its .pub moved aside by renaming.
  EXPECT_EQ(read_file(backup_of("id_ed25519")), "USER ED25519\n");
  EXPECT_EQ(read_file(fs::path(backup_of("id_ed25519").string() + ".pub")), "USER ED25519 PUB\n");
  // Every target, then the user's default files that are regular files (not the link).
  EXPECT_EQ(read_file(dir() / "config"),
            expected_config({"id_ed25519", "id_rsa", "id_ed25519_work", "id_ecdsa"}));
  // Rewriting the configuration keeps the user's mode instead of taking the 0600 of the key files.
  EXPECT_EQ(mode_of(dir() / "config"), 0644u);
  EXPECT_EQ(read_file(dir() / "config.bak-quivermarsh"), kUserConfig);

  const KeyFilesManifest m = manifest();
  ASSERT_EQ(m.files.size(), 3u);
  EXPECT_EQ(m.files[0].path, dir() / "id_ed25519");
  EXPECT_EQ(m.files[1].path, dir() / "id_rsa");
  EXPECT_EQ(m.files[2].path, dir() / "id_ed25519_work");
  EXPECT_EQ(m.files[2].key_id, work_);
  // The digest covers the bytes on disk, including the final newline.
  EXPECT_EQ(m.files[2].sha256, sha256_hex(read_file(dir() / "id_ed25519_work")));
  // Two files were moved aside but there is one entry: the .pub travels with its private file.
  ASSERT_EQ(m.backups.size(), 1u);
  EXPECT_EQ(m.backups[0], (KeyFileBackup{dir() / "id_ed25519", backup_of("id_ed25519")}));
  EXPECT_EQ(mode_of(bed_.bed().data_dir() / "ssh-files.json"), 0600u);
  const std::string manifest_text = read_file(bed_.bed().data_dir() / "ssh-files.json");
  // Fourteen characters: the brace, the newline, two spaces, "files" in its quotes, the colon, a
  // space and the bracket.
  EXPECT_EQ(manifest_text.substr(0, 14), "{\n  \"files\": [");
  EXPECT_NE(manifest_text.back(), '\n');

  // A pass with nothing to do writes no key file and leaves the configuration alone.
  std::vector<Stamp> before;
  // The configuration's backup is watched too: a second backup would replace the user's original
  // with a text that already holds the block.
  const std::vector<fs::path> watched = {dir() / "id_ed25519",   dir() / "id_ed25519.pub",
                                         dir() / "id_rsa",       dir() / "id_ed25519_work",
                                         dir() / "config",       dir() / "config.bak-quivermarsh",
                                         backup_of("id_ed25519")};
  for (const auto& p : watched)
    before.push_back(stamp_of(p));
  (void)bed_.bed().event_names();
  EXPECT_EQ(pass(), std::vector<std::string>{});
  for (std::size_t i = 0; i < watched.size(); ++i)
    EXPECT_EQ(stamp_of(watched[i]), before[i]) << watched[i];
  // Reading the names empties the list, hence the discarded read before the pass. Even a pass that
  // writes nothing announces itself once.
  EXPECT_EQ(bed_.bed().event_names(), std::vector<std::string>{"agent-changed"});
}

TEST_F(SshKeyFiles, EditsDisabledKeysAndLeavingTheMode) {
  set_mode("files");
  ASSERT_EQ(pass(), std::vector<std::string>{});

  // The user edits a written key: it is moved aside and written again.
  write_file(dir() / "id_ed25519_work", "EDITED\n");
  // A key no longer offered: its unchanged files go.
  ASSERT_NE(bed_.call("ssh_set_flag",
                      json{{"id", rsa_}, {"flag", "agent_enabled"}, {"value", false}}.dump())
                .find("\"ok\""),
            std::string::npos);
  // One pass handles both the edited file and the key that was switched off.
  EXPECT_EQ(pass(), std::vector<std::string>{});
  EXPECT_EQ(read_file(backup_of("id_ed25519_work")), "EDITED\n");
  EXPECT_EQ(read_file(dir() / "id_ed25519_work"), key_text(work_));
  EXPECT_FALSE(fs::exists(dir() / "id_rsa"));
  EXPECT_FALSE(fs::exists(dir() / "id_rsa.pub"));
  EXPECT_EQ(read_file(dir() / "config"),
            expected_config({"id_ed25519", "id_ed25519_work", "id_ecdsa"}));
  // Backups add up over passes: id_ed25519 from the first and id_ed25519_work from this one.
  EXPECT_EQ(manifest().backups.size(), 2u);

  // Leaving the mode: ours deleted, the user's files back, the block gone, the manifest too.
  EXPECT_EQ(set_mode("off"), std::vector<std::string>{});
  EXPECT_EQ(read_file(dir() / "id_ed25519"), "USER ED25519\n");
  EXPECT_EQ(read_file(dir() / "id_ed25519.pub"), "USER ED25519 PUB\n");
  // The edited text counts as the user's file, so it returns under a name the program had chosen.
  EXPECT_EQ(read_file(dir() / "id_ed25519_work"), "EDITED\n");
  EXPECT_FALSE(fs::exists(backup_of("id_ed25519")));
  EXPECT_EQ(read_file(dir() / "config"), kUserConfig);
  // Still the text from before the first change, though the block was rewritten in between;
  // leaving the mode does not remove this copy.
  EXPECT_EQ(read_file(dir() / "config.bak-quivermarsh"), kUserConfig);
  EXPECT_FALSE(fs::exists(bed_.bed().data_dir() / "ssh-files.json"));
  EXPECT_TRUE(fs::is_symlink(dir() / "id_dsa"));
}

TEST_F(SshKeyFiles, LeavingKeepsWhatTheUserChangedAndSaysSo) {
  set_mode("files");
  ASSERT_EQ(pass(), std::vector<std::string>{});
  write_file(dir() / "id_rsa", "CHANGED\n");
  // Something now stands where the backup goes back to.
  fs::remove(dir() / "id_ed25519");
  fs::remove(dir() / "id_ed25519.pub");
  // This one file causes two of the problems below: it no longer matches what was written, and it
  // occupies the place the backup would return to.
  write_file(dir() / "id_ed25519", "NEW\n");
  const auto problems = set_mode("agent");
  // Changed files come first, in manifest order, then the backups that could not go back. The
  // unchanged id_ed25519_work gives no message.
  EXPECT_EQ(problems, (std::vector<std::string>{
                          (dir() / "id_ed25519").string() + " 写入后被改动过，没有删除",
                          (dir() / "id_rsa").string() + " 写入后被改动过，没有删除",
                          (dir() / "id_ed25519").string() + " 已经有别的文件，原来的文件留在备份 " +
                              backup_of("id_ed25519").string()}));
  EXPECT_EQ(read_file(dir() / "id_rsa"), "CHANGED\n");
  EXPECT_EQ(read_file(backup_of("id_ed25519")), "USER ED25519\n");
  // The manifest goes even though changed files and a backup stay behind.
  EXPECT_FALSE(fs::exists(bed_.bed().data_dir() / "ssh-files.json"));
}

// With work switched off, alpha and the RSA key both get default names, which OpenSSH tries
// without any IdentityFile line.
TEST_F(SshKeyFiles, OnlyDefaultNamesNeedNoBlockAndNoKeysUndoEverything) {
  ASSERT_NE(bed_.call("ssh_set_flag",
                      json{{"id", work_}, {"flag", "agent_enabled"}, {"value", false}}.dump())
                .find("\"ok\""),
            std::string::npos);
  // A block written earlier is removed with its blank line.
  write_file(dir() / "config",
             ssh::key_files_config_block({"/old"}) + "\n" + std::string(kUserConfig));
  set_mode("files");
  EXPECT_EQ(pass(), std::vector<std::string>{});
  EXPECT_EQ(read_file(dir() / "config"), kUserConfig);
  EXPECT_TRUE(fs::exists(dir() / "id_rsa"));

  for (const std::string& id : {alpha_, rsa_})
    ASSERT_NE(bed_.call("ssh_set_flag",
                        json{{"id", id}, {"flag", "agent_enabled"}, {"value", false}}.dump())
                  .find("\"ok\""),
              std::string::npos);
  // The mode is still "files", but with no key offered the pass undoes everything as leaving
  // would, and restores the user's file.
  EXPECT_EQ(pass(), std::vector<std::string>{});
  EXPECT_FALSE(fs::exists(dir() / "id_rsa"));
  EXPECT_EQ(read_file(dir() / "id_ed25519"), "USER ED25519\n");
  EXPECT_FALSE(fs::exists(bed_.bed().data_dir() / "ssh-files.json"));
}

TEST_F(SshKeyFiles, AManifestThatDoesNotReadStopsEveryChange) {
  set_mode("files");
  ASSERT_EQ(pass(), std::vector<std::string>{});
  const fs::path manifest_path = bed_.bed().data_dir() / "ssh-files.json";
  const std::string good = read_file(manifest_path);
  struct Case {
    const char* name;
    std::string text;
  };
  // JSON allows trailing spaces, so the 4 MiB of padding leaves the second text parseable and its
  // size is the sole reason to refuse it.
  const Case cases[] = {
      {"not a manifest", "{\"files\": []}"},
      // Well-formed, but larger than any manifest of ours: refused before it is read whole.
      {"over the size cap", good + std::string(4 * 1024 * 1024, ' ')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The round before ended in "off", so the mode has to be entered again; in the first round
    // this changes nothing.
    set_mode("files");
    write_file(manifest_path, c.text);
    const Stamp key = stamp_of(dir() / "id_ed25519");
    const auto problems = pass();
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_NE(problems[0].find("ssh-files.json"), std::string::npos) << problems[0];
    EXPECT_EQ(stamp_of(dir() / "id_ed25519"), key);
    // Leaving reports the problem as well and deletes nothing, since the manifest is the record of
    // which files are the program's.
    EXPECT_EQ(set_mode("off").size(), 1u);
    EXPECT_EQ(read_file(manifest_path), c.text);
    EXPECT_TRUE(fs::exists(dir() / "id_ed25519_work"));
    EXPECT_TRUE(ssh::config_has_block(read_file(dir() / "config"), ssh::ConfigBlock::kKeyFiles));
  }
}

// A locked vault offers no keys, and that must not be taken for the case where all keys are
// switched off, which would delete the files and restore the backups.
TEST_F(SshKeyFiles, ALockedVaultChangesNothing) {
  set_mode("files");
  ASSERT_EQ(pass(), std::vector<std::string>{});
  ASSERT_NE(bed_.call("lock").find("\"ok\""), std::string::npos);
  (void)bed_.bed().event_names();
  const Stamp key = stamp_of(dir() / "id_ed25519");
  EXPECT_EQ(pass(), std::vector<std::string>{});
  EXPECT_EQ(stamp_of(dir() / "id_ed25519"), key);
  // Unlike an unchanged pass over an unlocked vault, this one announces nothing. The events of the
  // lock itself were discarded above.
  EXPECT_TRUE(bed_.bed().event_names().empty());
}

}  // namespace
}  // namespace qm::app
