// quota/environment.h — the environment variables and the home folder the local logins and the
// program finder look at. Passed in, so tests give each case its own environment.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace qm::quota {

class Environment {
 public:
  virtual ~Environment() = default;
  // The variable's value; nullopt when it is not set.
  virtual std::optional<std::string> get(std::string_view name) const = 0;
  // The home folder of the user's account entry (the passwd database); nullopt when unknown.
  virtual std::optional<std::string> account_home() const = 0;
};

// The process's environment and the passwd entry of the effective user.
class ProcessEnvironment final : public Environment {
 public:
  std::optional<std::string> get(std::string_view name) const override;
  std::optional<std::string> account_home() const override;
};

// A fixed set of variables, without an account entry.
class MapEnvironment final : public Environment {
 public:
  MapEnvironment() = default;
  explicit MapEnvironment(std::map<std::string, std::string, std::less<>> vars)
      : vars_(std::move(vars)) {}

  void set(std::string name, std::string value) { vars_[std::move(name)] = std::move(value); }
  void unset(std::string_view name);

  std::optional<std::string> get(std::string_view name) const override;
  std::optional<std::string> account_home() const override { return std::nullopt; }

 private:
  std::map<std::string, std::string, std::less<>> vars_;
};

// The user's home folder: HOME when it is an absolute path, else the account entry's when that
// is absolute; nullopt otherwise, so that nothing is ever looked for relative to the current
// directory.
std::optional<std::filesystem::path> home_folder(const Environment& env);

}  // namespace qm::quota
