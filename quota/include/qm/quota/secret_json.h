// quota/secret_json.h — a JSON document parsed from a file that holds tokens; every string in it
// is overwritten with zeros when the document is released.
#pragma once

#include <string_view>

#include <nlohmann/json.hpp>

namespace qm::quota {

class SecretJson {
 public:
  // Parses the whole text (white space around the value allowed); ok() is false when it is not
  // JSON.
  explicit SecretJson(std::string_view text);
  SecretJson(const SecretJson&) = delete;
  SecretJson& operator=(const SecretJson&) = delete;
  ~SecretJson();

  bool ok() const { return !doc_.is_discarded(); }
  const nlohmann::json& value() const { return doc_; }

 private:
  nlohmann::json doc_;
};

}  // namespace qm::quota
