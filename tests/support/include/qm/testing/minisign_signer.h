// qm/testing/minisign_signer.h — signing test packages with the real minisign program: a key
// pair without a password in a private folder, signatures prehashed (the default) or in the
// legacy form, each handed back as base64 of the file's text, the form a manifest carries.
#pragma once

#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "qm/testing/files.h"
#include "qm/testing/program_run.h"
#include "qm/testing/temp_dir.h"

namespace qm::test {

inline std::string base64_of_text(std::string_view text) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::size_t i = 0;
  for (; i + 2 < text.size(); i += 3) {
    const unsigned v = (static_cast<unsigned char>(text[i]) << 16) |
                       (static_cast<unsigned char>(text[i + 1]) << 8) |
                       static_cast<unsigned char>(text[i + 2]);
    out += {kAlphabet[v >> 18], kAlphabet[(v >> 12) & 63], kAlphabet[(v >> 6) & 63],
            kAlphabet[v & 63]};
  }
  if (i + 1 == text.size()) {
    const unsigned v = static_cast<unsigned char>(text[i]) << 16;
    out += {kAlphabet[v >> 18], kAlphabet[(v >> 12) & 63], '=', '='};
  } else if (i + 2 == text.size()) {
    const unsigned v = (static_cast<unsigned char>(text[i]) << 16) |
                       (static_cast<unsigned char>(text[i + 1]) << 8);
    out += {kAlphabet[v >> 18], kAlphabet[(v >> 12) & 63], kAlphabet[(v >> 6) & 63], '='};
  }
  return out;
}

class MinisignSigner {
 public:
  // Makes the key pair; `ok()` tells whether minisign ran.
  MinisignSigner() : dir_("minisign") {
    ok_ = run_program({"minisign", "-G", "-W", "-p", pub_path(), "-s", key_path()}).exit_code == 0;
  }

  bool ok() const { return ok_; }
  // Base64 of the public-key file's text.
  std::string public_key() const { return base64_of_text(read_file(pub_path())); }
  std::string public_key_file_text() const { return read_file(pub_path()); }

  // Base64 of the signature file of `data` with the trusted comment; empty when minisign
  // failed.
  std::string sign(std::string_view data, std::string_view trusted_comment,
                   bool legacy = false) const {
    const std::string file = (dir_ / "package").string();
    write_file(file, data);
    std::vector<std::string> argv{"minisign", "-S", "-s", key_path(),
                                  "-m",       file, "-t", std::string(trusted_comment)};
    if (legacy)
      argv.insert(argv.begin() + 2, "-l");
    if (run_program(argv).exit_code != 0)
      return {};
    return base64_of_text(read_file(file + ".minisig"));
  }

  // The signature file's own text (for tests that edit it).
  std::string signature_text(std::string_view data, std::string_view trusted_comment) const {
    const std::string file = (dir_ / "package").string();
    write_file(file, data);
    if (run_program(
            {"minisign", "-S", "-s", key_path(), "-m", file, "-t", std::string(trusted_comment)})
            .exit_code != 0)
      return {};
    return read_file(file + ".minisig");
  }

  // Whether `minisign -V` accepts the signature text for the data.
  bool cli_verifies(std::string_view data, std::string_view signature_file_text) const {
    const std::string file = (dir_ / "checked").string();
    write_file(file, data);
    write_file(file + ".minisig", signature_file_text);
    return run_program({"minisign", "-V", "-q", "-p", pub_path(), "-m", file}).exit_code == 0;
  }

 private:
  std::string pub_path() const { return (dir_ / "key.pub").string(); }
  std::string key_path() const { return (dir_ / "key.sec").string(); }

  TempDir dir_;
  bool ok_ = false;
};

}  // namespace qm::test
