// ssh/src/key/key_scan.cpp — what the key-folder scan reports for each file. OpenSSH files are
// read without their passphrase; other formats go through the import rules.
#include "qm/ssh/key_scan.h"

#include <sys/stat.h>

#include <algorithm>

#include "pem_import.h"
#include "qm/core/util/file_read.h"
#include "qm/core/util/secure_memory.h"
#include "qm/core/util/text.h"
#include "qm/core/util/unicode.h"
#include "qm/core/util/utf8.h"
#include "qm/ssh/private_key.h"

namespace qm::ssh {
namespace {

bool skipped_name(std::string_view name) {
  return name.ends_with(".pub") || name == "known_hosts" || name == "known_hosts.old" ||
         name == "authorized_keys" || name == "config";
}

void apply(ScannedKeyFile& f, const KeyInfo& info) {
  f.algorithm = info.algorithm;
  f.fingerprint = info.fingerprint;
  if (info.comment.empty()) {
    f.comment.reset();
  } else {
    f.comment = info.comment;
  }
}

// P-521 has no case of its own and falls to the default, so it is refused like an unknown type.
std::optional<std::string> kind_problem(KeyType type) {
  switch (type) {
    case KeyType::kDsa:
      return std::string(kDsaRefusal);
    case KeyType::kSkEcdsa:
    case KeyType::kSkEd25519:
      return std::string(kFidoRefusal);
    case KeyType::kEcdsaP256:
    case KeyType::kEcdsaP384:
    case KeyType::kEd25519:
    case KeyType::kRsa:
      return std::nullopt;
    default:
      return std::string(kOtherTypeRefusal);
  }
}

// An empty result leaves the file out of the list; a file that looks like a private key but cannot
// be used is returned with problem set.
std::optional<ScannedKeyFile> scan_key_file(const std::filesystem::directory_entry& entry) {
  const std::string raw_name = entry.path().filename().string();
  struct stat st {};
  // lstat describes a link itself, not its target, so links are dropped here.
  if (::lstat(entry.path().c_str(), &st) != 0)
    return std::nullopt;
  if (S_ISLNK(st.st_mode) || S_ISDIR(st.st_mode) || !S_ISREG(st.st_mode))
    return std::nullopt;
  if (static_cast<std::uintmax_t>(st.st_size) > kMaxScannedKeyFile || skipped_name(raw_name)) {
    return std::nullopt;
  }
  // The file may change after lstat, so the read is given the size limit and the link refusal
  // again.
  auto text = read_whole_file(entry.path(), kMaxScannedKeyFile, FileLinks::kRefuse);
  if (!text || !is_valid_utf8(*text))
    return std::nullopt;
  // The file may hold a private key; its text is wiped however this function returns.
  ScrubOnExit scrub(*text);
  // Matches the end of PEM labels such as "RSA PRIVATE KEY" too. Files without either mark are no
  // keys and are passed over without a problem.
  if (text->find("PRIVATE KEY-----") == std::string::npos &&
      !text->starts_with("PuTTY-User-Key-File")) {
    return std::nullopt;
  }

  ScannedKeyFile f;
  f.path = entry.path().string();
  f.file_name = lossy_utf8(raw_name);

  // The ".pub" file beside the key is optional: if it is missing or does not parse, sibling stays
  // empty and the scan goes on.
  std::optional<KeyInfo> sibling;
  auto pub_path = entry.path();
  pub_path += ".pub";
  if (auto pub_text = read_whole_file(pub_path, kMaxScannedKeyFile, FileLinks::kRefuse)) {
    if (auto pub = PublicKey::from_line(trim_white_space(*pub_text)))
      sibling = key_info(*pub);
  }

  const std::string_view trimmed = trim_white_space(*text);
  if (detail::pem_label(trimmed) == "OPENSSH PRIVATE KEY") {
    auto key = read_openssh_key(trimmed);
    if (!key) {
      f.problem = key.error().message();
      return f;
    }
    f.encrypted = key->encrypted();
    // The sibling comes first, because an encrypted OpenSSH file keeps its comment in the
    // encrypted part, while the ".pub" line shows it. The type check below still uses the private
    // file.
    apply(f, sibling ? *sibling : key_info(key->public_key()));
    f.problem = kind_problem(key->type());
    return f;
  }
  // The passphrase is empty, as the scan does not ask for one. Here the key's own data comes first
  // and the sibling only fills in when parsing fails; encrypted is not set on this path.
  auto key = parse_private_key(trimmed, {});
  if (key) {
    apply(f, key_info(key->public_key()));
  } else {
    f.problem = key.error().message();
    if (sibling)
      apply(f, *sibling);
  }
  return f;
}

}  // namespace

std::vector<ScannedKeyFile> scan_key_dir(const std::filesystem::path& dir) {
  std::vector<ScannedKeyFile> out;
  // With the error code nothing is thrown for an unreadable folder: the list is then empty, or
  // holds what was found before the error.
  std::error_code ec;
  std::filesystem::directory_iterator it(dir, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    if (auto f = scan_key_file(*it))
      out.push_back(std::move(*f));
  }
  // Compares bytes as unsigned, so UTF-8 names beyond ASCII sort after ASCII ones even where char
  // is signed. Names that became equal in lossy_utf8 keep their folder order.
  std::stable_sort(out.begin(), out.end(), [](const ScannedKeyFile& a, const ScannedKeyFile& b) {
    return std::lexicographical_compare(a.file_name.begin(), a.file_name.end(), b.file_name.begin(),
                                        b.file_name.end(), [](char x, char y) {
                                          return static_cast<unsigned char>(x) <
                                                 static_cast<unsigned char>(y);
                                        });
  });
  return out;
}

}  // namespace qm::ssh
