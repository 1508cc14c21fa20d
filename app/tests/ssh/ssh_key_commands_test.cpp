// The SSH key commands over a real vault: import of keys made by ssh-keygen and openssl in every
// accepted format (with and without passphrase), the duplicate rule, generation, the scan of the
// .ssh folder, export read back by ssh-keygen, and the item commands.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <iostream>
#include <vector>

#include <nlohmann/json.hpp>

#include "qm/core/vault/item_store.h"
#include "qm/testing/files.h"
#include "qm/testing/program_run.h"
#include "qm/testing/special_files.h"
#include "ssh_test_bed.h"
#include "test_names.h"

namespace qm::app {
namespace {

using namespace test_names;
using testbed::SshTestBed;

json parsed(const std::string& line) {
  return json::parse(line);
}
std::string args(const json& a) {
  return a.dump();
}
std::string error_code(const std::string& line) {
  const auto j = parsed(line);
  return j.contains("err") && j["err"].is_object() ? j["err"]["code"].get<std::string>() : "";
}
std::string error_message(const std::string& line) {
  const auto j = parsed(line);
  return j.contains("err") && j["err"].is_object() ? j["err"]["message"].get<std::string>() : "";
}

// The "SHA256:" fingerprint ssh-keygen prints for a key file.
std::string keygen_fingerprint(const fs::path& file) {
  const auto run = run_program({"ssh-keygen", "-l", "-E", "sha256", "-f", file.string()});
  const auto start = run.out.find("SHA256:");
  return start == std::string::npos ? "" : run.out.substr(start, run.out.find(' ', start) - start);
}

class SshKeyCommands : public ::testing::Test {
 public:
  void SetUp() override {
    QM_REQUIRE_PROGRAM("ssh-keygen");
    QM_REQUIRE_PROGRAM("openssl");
    bed_.bed().install_prepared(/*unlocked=*/true);
  }
  fs::path keygen(const std::string& name, std::vector<std::string> extra,
                  const std::string& passphrase = "") {
    const fs::path path = keys_ / name;
    std::vector<std::string> argv = {"ssh-keygen",      "-q", "-N",         passphrase, "-C",
                                     name + " comment", "-f", path.string()};
    argv.insert(argv.end(), extra.begin(), extra.end());
    EXPECT_EQ(run_program(argv).exit_code, 0) << name;
    return path;
  }
  fs::path openssl(const std::string& name, std::vector<std::string> argv) {
    const fs::path path = keys_ / name;
    // Right after the subcommand: genrsa takes the key size as its last argument.
    argv.insert(argv.begin() + 2, {"-out", path.string()});
    EXPECT_EQ(run_program(argv).exit_code, 0) << name;
    return path;
  }
  std::string import_file(const fs::path& path, std::optional<std::string> passphrase = {},
                          std::optional<std::string> name = {}) {
    json a = {{"path", path.string()}, {"pem", nullptr}, {"name", nullptr}, {"groupId", nullptr}};
    a["passphrase"] = passphrase ? json(*passphrase) : json(nullptr);
    if (name)
      a["name"] = *name;
    return bed_.call("ssh_import", args(a));
  }
  json item_body(const std::string& id) {
    return bed_.bed()
        .state()
        .with_vault([&](core::Vault& v) { return core::vault_get_item(v, id); })
        .value()
        .body;
  }
  qm::test::TempDir keys_{"ssh-keys"};
  SshTestBed bed_;
};

TEST_F(SshKeyCommands, ImportsEveryFormatWithItsPassphraseRules) {
  struct Case {
    const char* name;
    std::function<fs::path(SshKeyCommands&)> make;
    std::optional<std::string> passphrase;
    std::string code;          // empty: imported
    bool keygen_reads = true;  // ssh-keygen 9.2 cannot read PKCS#8 Ed25519 files
  };
  const Case kCases[] = {
      {"openssh_ed25519",
       [](auto& t) {
         return t.keygen("ed", {"-t", "ed25519"});
       },
       {},
       ""},
      {"openssh_ecdsa",
       [](auto& t) {
         return t.keygen("ec", {"-t", "ecdsa", "-b", "384"});
       },
       {},
       ""},
      {"openssh_rsa",
       [](auto& t) {
         return t.keygen("rsa", {"-t", "rsa", "-b", "2048"});
       },
       {},
       ""},
      {"encrypted_without_passphrase",
       [](auto& t) {
         return t.keygen("enc1", {"-t", "ed25519"}, "s3cret");
       },
       {},
       "need_passphrase"},
      {"encrypted_wrong_passphrase",
       [](auto& t) {
         return t.keygen("enc2", {"-t", "ed25519"}, "s3cret");
       },
       "wrong", "wrong_passphrase"},
      {"encrypted_right_passphrase",
       [](auto& t) {
         return t.keygen("enc3", {"-t", "ed25519"}, "s3cret");
       },
       "s3cret", ""},
      {"pkcs8_ed25519",
       [](auto& t) {
         return t.openssl("p8ed", {"openssl", "genpkey", "-algorithm", "ed25519"});
       },
       {},
       "",
       false},
      {"pkcs1_rsa",
       [](auto& t) {
         return t.openssl("p1rsa", {"openssl", "genrsa", "-traditional", "2048"});
       },
       {},
       ""},
      {"sec1_p256",
       [](auto& t) {
         return t.openssl("sec1",
                          {"openssl", "ecparam", "-name", "prime256v1", "-genkey", "-noout"});
       },
       {},
       ""},
      // Encrypted PEM is refused with the hint to convert it, whatever the passphrase.
      {"pkcs8_encrypted_refused",
       [](auto& t) {
         return t.openssl("p8enc", {"openssl", "genpkey", "-algorithm", "ed25519", "-aes256",
                                    "-pass", "pass:s3cret"});
       },
       "s3cret", "bad_key"},
      {"rsa_1024_refused",
       [](auto& t) {
         return t.keygen("small", {"-t", "rsa", "-b", "1024"});
       },
       {},
       "bad_key"},
      {"not_a_key",
       [](auto& t) {
         write_file(t.keys_ / "junk", "hello\n");
         return t.keys_ / "junk";
       },
       {},
       "bad_key"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const fs::path file = c.make(*this);
    // openssl leaves its files readable by others, which ssh-keygen refuses to read back.
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
    const std::string answer = import_file(file, c.passphrase);
    ASSERT_EQ(error_code(answer), c.code) << answer;
    if (!c.code.empty())
      continue;
    const json summary = parsed(answer)["ok"];
    const json body = item_body(summary["id"]);
    // Stored as unencrypted OpenSSH text, whatever came in, and the same key as the file.
    EXPECT_TRUE(body["private_key"].get<std::string>().starts_with(
        "-----BEGIN OPENSSH PRIVATE KEY-----\n"));
    if (c.passphrase) {
      EXPECT_EQ(body["private_key"].get<std::string>().find("aes256-ctr"), std::string::npos);
    }
    EXPECT_EQ(body["agent_enabled"], true);
    EXPECT_EQ(body["require_confirm"], true);
    if (!c.keygen_reads)
      continue;
    const fs::path pub = keys_ / (std::string(c.name) + ".pub");
    const auto derived =
        run_program({"ssh-keygen", "-y", "-P", c.passphrase.value_or(""), "-f", file.string()});
    ASSERT_EQ(derived.exit_code, 0) << derived.err;
    write_file(pub, derived.out);
    EXPECT_EQ(body["fingerprint"], keygen_fingerprint(pub));
  }
}

TEST_F(SshKeyCommands, NamesAndTheDuplicateRule) {
  const fs::path file = keygen("dup", {"-t", "ed25519"});
  // The key's comment names it when no name is given.
  const std::string first = import_file(file);
  ASSERT_EQ(error_code(first), "") << first;
  EXPECT_EQ(parsed(first)["ok"]["title"], "dup comment");
  const std::string id = parsed(first)["ok"]["id"];

  // The same key in PKCS#8 form, pasted: refused, naming the stored item.
  const fs::path pkcs8 = keys_ / "dup.p8";
  fs::copy_file(file, pkcs8);
  ASSERT_EQ(run_program(
                {"ssh-keygen", "-p", "-q", "-N", "", "-P", "", "-m", "PKCS8", "-f", pkcs8.string()})
                .exit_code,
            0);
  const std::string pasted = bed_.call("ssh_import", args({{"path", nullptr},
                                                           {"pem", read_file(pkcs8)},
                                                           {"passphrase", nullptr},
                                                           {"name", "again"},
                                                           {"groupId", nullptr}}));
  EXPECT_EQ(error_code(pasted), "conflict");
  EXPECT_EQ(error_message(pasted), "这把私钥已经保存为「dup comment」");

  // After its item went to the trash the key is stored again.
  ASSERT_EQ(bed_.call("delete_item", args({{"id", id}})), testbed::kOk);
  const std::string again = import_file(file, {}, "  named  ");
  ASSERT_EQ(error_code(again), "") << again;
  EXPECT_EQ(parsed(again)["ok"]["title"], "named");

  // No comment, no name: the file's name; pasted without any: "未命名私钥".
  const fs::path bare = keygen("bare_file", {"-t", "ed25519"});
  ASSERT_EQ(
      run_program({"ssh-keygen", "-c", "-q", "-C", "", "-P", "", "-f", bare.string()}).exit_code,
      0);
  EXPECT_EQ(parsed(import_file(bare))["ok"]["title"], "bare_file");
  const fs::path pasted_bare = keygen("bare_paste", {"-t", "ed25519"});
  ASSERT_EQ(run_program({"ssh-keygen", "-c", "-q", "-C", "", "-P", "", "-f", pasted_bare.string()})
                .exit_code,
            0);
  const std::string unnamed = bed_.call("ssh_import", args({{"path", nullptr},
                                                            {"pem", read_file(pasted_bare)},
                                                            {"passphrase", nullptr},
                                                            {"name", "   "},
                                                            {"groupId", nullptr}}));
  EXPECT_EQ(parsed(unnamed)["ok"]["title"], "未命名私钥");
}

TEST_F(SshKeyCommands, KeyFileAndArgumentFailures) {
  const fs::path file = keygen("sized", {"-t", "ed25519"});
  const std::string text = read_file(file);
  // Padded with blank lines to the limit: read; one byte more: refused unread.
  write_file(keys_ / "at_limit", text + std::string(65536 - text.size(), '\n'));
  write_file(keys_ / "over_limit", text + std::string(65537 - text.size(), '\n'));
  write_file(keys_ / "not_utf8", "\xff\xfe");
  ASSERT_EQ(::mkfifo((keys_ / "fifo").c_str(), 0600), 0);
  fs::create_symlink(keys_ / "at_limit", keys_ / "link");
  struct Case {
    const char* name;
    json args;
    std::string code;
    std::string message_start;
  };
  const Case kCases[] = {
      {"file_at_limit", {{"path", (keys_ / "at_limit").string()}}, "", ""},
      {"file_over_limit",
       {{"path", (keys_ / "over_limit").string()}},
       "bad_key",
       "文件太大，不像私钥"},
      {"missing_file", {{"path", (keys_ / "absent").string()}}, "io", "读取失败："},
      // What is no regular file answers at once, without waiting for a writer or a device.
      {"fifo", {{"path", (keys_ / "fifo").string()}}, "io", "读取失败：不是文件"},
      {"folder", {{"path", keys_.path().string()}}, "io", "读取失败：不是文件"},
      {"endless_device", {{"path", "/dev/zero"}}, "io", "读取失败：不是文件"},
      {"link_not_followed", {{"path", (keys_ / "link").string()}}, "io", "读取失败：不是文件"},
      {"relative_path", {{"path", "id_ed25519"}}, "bad_request", "路径必须是绝对路径：id_ed25519"},
      {"not_utf8", {{"path", (keys_ / "not_utf8").string()}}, "io", "读取失败："},
      {"neither_path_nor_pem",
       {{"path", nullptr}, {"pem", nullptr}},
       "bad_request",
       "没有私钥内容"},
      // The file wins over a pasted text (which would not parse).
      {"path_over_pem",
       {{"path", (keys_ / "at_limit").string()}, {"pem", "garbage"}},
       "conflict",
       "这把私钥已经保存为"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    json a = {{"path", nullptr},
              {"pem", nullptr},
              {"passphrase", nullptr},
              {"name", nullptr},
              {"groupId", nullptr}};
    a.update(c.args);
    const std::string answer = bed_.call("ssh_import", args(a));
    EXPECT_EQ(error_code(answer), c.code) << answer;
    EXPECT_TRUE(error_message(answer).starts_with(c.message_start)) << answer;
  }
}

TEST_F(SshKeyCommands, GeneratesEd25519Keys) {
  EXPECT_EQ(error_message(bed_.call("ssh_generate", args({{"name", "  "}}))), "名称不能为空");
  const std::string made =
      bed_.call("ssh_generate", args({{"name", "  laptop  "}, {"groupId", "g-1"}}));
  ASSERT_EQ(error_code(made), "") << made;
  const json body = item_body(parsed(made)["ok"]["id"]);
  EXPECT_EQ(body["name"], "laptop");
  EXPECT_EQ(body["comment"], "laptop");
  EXPECT_EQ(body["algorithm"], "Ed25519");
  EXPECT_EQ(body["group_id"], "g-1");
  EXPECT_TRUE(body["public_key"].get<std::string>().starts_with("ssh-ed25519 "));
  // The change announced, and the agent told once more for the new key.
  EXPECT_EQ(bed_.bed().event_names(),
            (std::vector<std::string>{"items-changed", "agent-changed", "agent-changed"}));
  // The private key reads back with ssh-keygen.
  write_file(keys_ / "gen", body["private_key"].get<std::string>());
  fs::permissions(keys_ / "gen", fs::perms::owner_read | fs::perms::owner_write);
  const auto pub = run_program({"ssh-keygen", "-y", "-f", (keys_ / "gen").string()});
  EXPECT_EQ(pub.out, body["public_key"].get<std::string>() + "\n");
}

TEST_F(SshKeyCommands, ScanMarksTheKeysTheVaultHolds) {
  fs::create_directories(bed_.ssh_folder());
  const fs::path stored = keygen("id_ed25519", {"-t", "ed25519"});
  fs::copy_file(stored, bed_.ssh_folder() / "id_ed25519");
  fs::copy_file(keygen("id_other", {"-t", "ed25519"}, "pw"), bed_.ssh_folder() / "id_other");
  ASSERT_EQ(error_code(import_file(stored, {}, "stored key")), "");
  const json rows = parsed(bed_.call("ssh_scan"))["ok"];
  ASSERT_EQ(rows.size(), 2u) << rows.dump();
  EXPECT_EQ(rows[0]["file_name"], "id_ed25519");
  EXPECT_EQ(rows[0]["imported_as"], "stored key");
  EXPECT_EQ(rows[1]["file_name"], "id_other");
  EXPECT_EQ(rows[1]["encrypted"], true);
  EXPECT_EQ(rows[1]["imported_as"], nullptr);
  EXPECT_EQ(rows[0].size(), 8u);

  bed_.bed().state().with_vault_slot([](auto& slot) { core::vault_lock(*slot); });
  EXPECT_EQ(error_code(bed_.call("ssh_scan")), "locked");
}

class SshExport : public SshKeyCommands {
 protected:
  void SetUp() override {
    SshKeyCommands::SetUp();
    const std::string made = bed_.call("ssh_generate", args({{"name", "export me"}}));
    id_ = parsed(made)["ok"]["id"];
    out_ = keys_ / "out";
    fs::create_directories(out_);
  }
  std::string export_to(const std::string& path, std::optional<std::string> passphrase = {}) {
    return bed_.call("ssh_export",
                     args({{"id", id_},
                           {"path", path},
                           {"passphrase", passphrase ? json(*passphrase) : json(nullptr)}}));
  }
  std::string id_;
  fs::path out_;
};

TEST_F(SshExport, FilesReadBackByOpenSsh) {
  struct Case {
    const char* name;
    std::optional<std::string> passphrase;
  };
  const Case kCases[] = {
      {"plain", std::nullopt}, {"empty_passphrase", ""}, {"encrypted", "hunter2"}};
  const std::string public_key = item_body(id_)["public_key"];
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const fs::path target = out_ / c.name;
    ASSERT_EQ(export_to("  " + target.string() + "  ", c.passphrase), testbed::kOk);
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    const auto back =
        run_program({"ssh-keygen", "-y", "-P", c.passphrase.value_or(""), "-f", target.string()});
    EXPECT_EQ(back.out, public_key + "\n") << back.err;
    EXPECT_EQ(read_file(target.string() + ".pub"), public_key + "\n");
    // Encrypted only with a passphrase that is not empty.
    const bool encrypted = c.passphrase && !c.passphrase->empty();
    EXPECT_EQ(run_program({"ssh-keygen", "-y", "-P", "", "-f", target.string()}).exit_code != 0,
              encrypted);
    const json exported = parsed(bed_.call("ssh_exported", args({{"id", id_}})))["ok"];
    EXPECT_EQ(exported, json({{"path", target.string()}, {"exists", true}}));
  }
}

TEST_F(SshExport, ALinkAtTheTargetIsReplacedNotFollowed) {
  const fs::path victim = keys_ / "victim";
  write_file(victim, "keep me\n");
  fs::create_symlink(victim, out_ / "id_link");
  ASSERT_EQ(export_to((out_ / "id_link").string()), testbed::kOk);
  EXPECT_EQ(read_file(victim), "keep me\n");
  EXPECT_FALSE(fs::is_symlink(out_ / "id_link"));
  EXPECT_TRUE(read_file(out_ / "id_link").starts_with("-----BEGIN OPENSSH PRIVATE KEY-----"));
  // Nothing is left beside it.
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(out_))
    ++entries;
  EXPECT_EQ(entries, 2u);
}

TEST_F(SshExport, FailuresWriteNothingAndKeepTheRecordedPath) {
  ASSERT_EQ(export_to((out_ / "first").string()), testbed::kOk);
  struct Case {
    const char* name;
    std::string path;
    std::string code;
    std::string message_start;
  };
  const Case kCases[] = {
      {"relative", "id_rsa", "bad_request", "请选择完整的导出路径"},
      {"drive_form", "C:id_rsa", "bad_request", "请选择完整的导出路径"},
      {"blank", "   ", "bad_request", "请选择完整的导出路径"},
      {"missing_folder", (out_ / "no" / "such" / "id").string(), "io", "写入失败："},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string answer = export_to(c.path);
    EXPECT_EQ(error_code(answer), c.code) << answer;
    EXPECT_TRUE(error_message(answer).starts_with(c.message_start)) << answer;
    EXPECT_FALSE(fs::exists(out_ / "no"));
    EXPECT_EQ(parsed(bed_.call("ssh_exported", args({{"id", id_}})))["ok"]["path"],
              (out_ / "first").string());
  }
  // Another item type has no key to export.
  const std::string note = parsed(bed_.call(
      "create_item",
      args({{"itemType", "note"}, {"data", {{"title", "n"}, {"body", "x"}}}})))["ok"]["id"];
  EXPECT_EQ(error_code(bed_.call(
                "ssh_export",
                args({{"id", note}, {"path", (out_ / "n").string()}, {"passphrase", nullptr}}))),
            "not_found");
}

// A device, a FIFO another program reads or a listening socket at the chosen path, or at its
// .pub beside it, would be replaced by a plain file holding the key: refused, naming the path,
// with nothing written or renamed.
TEST_F(SshExport, TargetsThatAreNotRegularFilesAreRefusedAndNothingIsWritten) {
  ASSERT_EQ(export_to((out_ / "first").string()), testbed::kOk);
  const fs::path odd = keys_ / "odd";
  fs::create_directories(odd / "keys");
  fs::create_directories(odd / "pubs");
  const qm::test::SpecialFiles keys(odd / "keys");
  const qm::test::SpecialFiles pubs(odd / "pubs", ".pub");
  ASSERT_TRUE(keys.ok() && pubs.ok());
  if (!keys.has_device())
    std::cout << "no character device in the table: made only by root where mknod may\n";
  struct Case {
    std::string name;
    fs::path target;   // the path asked for
    fs::path refused;  // what stands there or beside it
    mode_t type;
  };
  std::vector<Case> cases;
  for (const auto& f : keys.files())
    cases.push_back({f.name, f.path, f.path, f.type});
  for (const auto& f : pubs.files()) {
    fs::path key = f.path;
    key.replace_extension();
    cases.push_back({f.name + "_as_pub", key, f.path, f.type});
  }
  const auto listing = [&] {
    std::vector<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(odd))
      names.push_back(fs::relative(e.path(), odd).string());
    std::sort(names.begin(), names.end());
    return names;
  };
  const std::vector<std::string> before = listing();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string answer = export_to(c.target.string());
    EXPECT_EQ(error_code(answer), "io") << answer;
    EXPECT_EQ(error_message(answer), "写入失败：" + c.refused.string() + " 不是普通文件");
    EXPECT_EQ(qm::test::file_type_at(c.refused), c.type);
    EXPECT_EQ(listing(), before);
    EXPECT_EQ(parsed(bed_.call("ssh_exported", args({{"id", id_}})))["ok"]["path"],
              (out_ / "first").string());
  }
}

TEST_F(SshExport, TheRecordedPathAndForgettingIt) {
  EXPECT_EQ(bed_.call("ssh_exported", args({{"id", id_}})), testbed::kOk);
  ASSERT_EQ(export_to((out_ / "k").string()), testbed::kOk);
  fs::remove(out_ / "k");
  fs::create_directory(out_ / "k");
  EXPECT_EQ(parsed(bed_.call("ssh_exported", args({{"id", id_}})))["ok"]["exists"], false);
  bed_.bed().state().with_vault_slot([](auto& slot) { core::vault_lock(*slot); });
  EXPECT_EQ(error_code(bed_.call("ssh_exported", args({{"id", id_}}))), "locked");
  // Forgetting needs no key.
  EXPECT_EQ(bed_.call("ssh_forget_export", args({{"id", id_}})), testbed::kOk);
}

TEST_F(SshExport, PickingAPlaceAsksTheSaveDialog) {
  fs::create_directories(bed_.ssh_folder());
  bed_.dialogs().answer_next({{keys_ / "chosen"}, false});
  EXPECT_EQ(bed_.call("ssh_pick_export", args({{"id", id_}})),
            R"({"ok":)" + json((keys_ / "chosen").string()).dump() + "}");
  const auto asked = bed_.dialogs().asked();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].title, "导出私钥");
  EXPECT_EQ(asked[0].suggested_name, "id_ed25519_export-me");
  EXPECT_EQ(asked[0].start_folder, bed_.ssh_folder());
  ASSERT_EQ(asked[0].parents.size(), 1u);
  EXPECT_EQ(asked[0].parents[0].label, "main");
  // Cancelled: null, and nothing written.
  EXPECT_EQ(bed_.call("ssh_pick_export", args({{"id", id_}})), testbed::kOk);
  EXPECT_FALSE(fs::exists(keys_ / "chosen"));
}

TEST_F(SshKeyCommands, FlagsPublicKeysAndSites) {
  const std::string made = bed_.call("ssh_generate", args({{"name", "flags"}}));
  const std::string id = parsed(made)["ok"]["id"];
  const std::string note = parsed(bed_.call(
      "create_item",
      args({{"itemType", "note"}, {"data", {{"title", "n"}, {"body", "x"}}}})))["ok"]["id"];
  (void)bed_.bed().event_names();

  EXPECT_EQ(error_message(bed_.call(
                "ssh_set_flag", args({{"id", id}, {"flag", "Agent_Enabled"}, {"value", false}}))),
            "未知开关");
  EXPECT_EQ(error_code(bed_.call(
                "ssh_set_flag", args({{"id", note}, {"flag", "agent_enabled"}, {"value", false}}))),
            "not_found");
  EXPECT_TRUE(bed_.bed().event_names().empty());
  for (bool value : {false, false}) {
    ASSERT_EQ(bed_.call("ssh_set_flag",
                        args({{"id", id}, {"flag", "require_confirm"}, {"value", value}})),
              testbed::kOk);
    // Rewritten (and announced) even when the value stays the same.
    EXPECT_EQ(bed_.bed().event_names(),
              (std::vector<std::string>{"items-changed", "agent-changed", "agent-changed"}));
  }
  EXPECT_EQ(item_body(id)["require_confirm"], false);

  ASSERT_EQ(bed_.call("ssh_copy_public", args({{"id", id}})), testbed::kOk);
  EXPECT_EQ(bed_.bed().backend().clipboard().text(),
            std::optional<std::string>(item_body(id)["public_key"].get<std::string>()));
  EXPECT_EQ(error_message(bed_.call("ssh_copy_public", args({{"id", note}}))), "没有公钥");

  EXPECT_EQ(error_message(bed_.call("ssh_open_site", args({{"site", "GitHub"}}))), "未知网站");
  ASSERT_EQ(bed_.call("ssh_open_site", args({{"site", "gitlab"}})), testbed::kOk);
  ASSERT_EQ(bed_.spawner().requests().size(), 1u);
  const auto& argv = bed_.spawner().requests()[0].argv;
  EXPECT_NE(std::find(argv.begin(), argv.end(), "https://gitlab.com/-/user_settings/ssh_keys"),
            argv.end());
}

TEST_F(SshKeyCommands, ConfirmationCommandsWithoutRequests) {
  EXPECT_EQ(bed_.call("ssh_confirm_pending"), testbed::kOk);
  EXPECT_EQ(bed_.call("ssh_confirm_answer", args({{"id", 7}, {"answer", "once"}})), testbed::kOk);
  EXPECT_TRUE(parsed(bed_.call("ssh_confirm_answer", args({{"id", -1}, {"answer", "once"}})))
                  .contains("err"));
  EXPECT_TRUE(
      parsed(bed_.call("ssh_confirm_answer", args({{"id", "7"}, {"answer", "maybe"}})))["err"]
          .get<std::string>()
          .find("id") != std::string::npos);
}

}  // namespace
}  // namespace qm::app
