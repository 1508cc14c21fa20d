// platform/memory_key_credentials.h — key credentials in memory, for tests: each credential is
// a random secret and its "signature" a keyed hash of the challenge, so the same credential and
// challenge sign alike and a re-created credential signs differently.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "qm/platform/key_credentials.h"

namespace qm::platform {

class MemoryKeyCredentials final : public KeyCredentials {
 public:
  Result<bool, KeyCredentialFailure> is_supported() override;
  Result<std::uint32_t, KeyCredentialFailure> create(std::string_view name) override;
  Result<std::uint32_t, KeyCredentialFailure> open(std::string_view name) override;
  Result<KeyCredentialSignature, KeyCredentialFailure> sign(
      std::string_view name, std::span<const std::uint8_t> challenge) override;
  void remove(std::string_view name) override;

  enum class Call : std::uint8_t { kCreate, kOpen, kSign };

  void set_supported(bool supported);
  // The next call of that kind answers this status instead of acting (once).
  void answer_next(Call call, std::uint32_t status);
  // The next call of that kind fails with this platform message instead of acting (once).
  void fail_next(Call call, std::string message);
  // How many prompts (create and sign calls that acted) were shown.
  int prompts() const;

 private:
  struct Injected {
    Call call;
    std::optional<std::uint32_t> status;
    std::string failure;
  };
  std::optional<Result<std::uint32_t, KeyCredentialFailure>> take_injected(Call call);

  mutable std::mutex mutex_;
  bool supported_ = true;
  std::map<std::string, SecretBytes, std::less<>> keys_;
  std::optional<Injected> injected_;
  int prompts_ = 0;
};

}  // namespace qm::platform
