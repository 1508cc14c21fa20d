// A fixture for the usage readers: a temporary home folder for local logins, a clock moved by
// hand and a scripted transport that records every request.
#pragma once

#include <gtest/gtest.h>

#include "qm/quota/dispatch.h"
#include "qm/quota/records_json.h"
#include "support/fakes.h"

namespace qm::quota::testing {

inline constexpr std::int64_t kReaderNow = 1'800'000'000'000;

class ReaderTest : public ::testing::Test {
 protected:
  ReaderTest() : env_(home_.env()), clock_(kReaderNow), context_{env_, clock_, transport_} {}

  Result<Snapshot, QuotaError> read(QuotaProviderKind kind, const QuotaCredential& credential) {
    return quota_fetch_usage(kind, credential, context_);
  }

  static QuotaCredential key(std::string text, std::optional<std::string> variant = {},
                             std::optional<std::string> base_url = {}) {
    return ApiKeyCredential{SecretString(text), std::move(variant), std::move(base_url)};
  }

  // The labels of a snapshot's windows as their JSON texts.
  static std::vector<std::string> labels(const Snapshot& s) {
    std::vector<std::string> out;
    for (const auto& w : s.windows)
      out.push_back(quota_window_id_json(w.label));
    return out;
  }

  TempHome home_;
  MapEnvironment env_;
  FakeClock clock_;
  ScriptedTransport transport_;
  QuotaContext context_;
};

}  // namespace qm::quota::testing
