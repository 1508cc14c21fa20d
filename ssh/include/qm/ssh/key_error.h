// ssh/key_error.h — the error of every SSH key operation, with its fixed user texts.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qm::ssh {

class KeyError {
 public:
  // The order is the variant's number and is kept stable.
  enum class Kind : std::uint8_t {
    kNeedPassphrase = 0,
    kWrongPassphrase = 1,
    kUnsupported = 2,
    kInvalid = 3,
  };

  static KeyError need_passphrase() { return KeyError(Kind::kNeedPassphrase, {}); }
  static KeyError wrong_passphrase() { return KeyError(Kind::kWrongPassphrase, {}); }
  // A key we understand but refuse; the message is shown as it is.
  static KeyError unsupported(std::string message) {
    return KeyError(Kind::kUnsupported, std::move(message));
  }
  // Text that is not a usable key; the reason follows a fixed prefix when shown.
  static KeyError invalid(std::string reason) {
    return KeyError(Kind::kInvalid, std::move(reason));
  }

  Kind kind() const { return kind_; }
  // The message of kUnsupported or the reason of kInvalid; empty for the others.
  const std::string& detail() const { return detail_; }
  // The text shown to the user.
  std::string message() const;
  // The command error code: "need_passphrase", "wrong_passphrase" or "bad_key".
  std::string_view code() const;

  friend bool operator==(const KeyError&, const KeyError&) = default;

 private:
  KeyError(Kind kind, std::string detail) : kind_(kind), detail_(std::move(detail)) {}
  Kind kind_;
  std::string detail_;
};

// The refusal texts shared by import and the key-folder scan.
inline constexpr std::string_view kDsaRefusal = "DSA 私钥已被 OpenSSH 弃用，请换成 Ed25519";
inline constexpr std::string_view kFidoRefusal =
    "FIDO 硬件安全密钥（-sk）要插着设备才能签名，不能导入";
inline constexpr std::string_view kOtherTypeRefusal = "不支持这种私钥类型";

}  // namespace qm::ssh
