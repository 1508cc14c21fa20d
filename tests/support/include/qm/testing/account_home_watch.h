// qm/testing/account_home_watch.h — notices a change to the folders the program writes below
// the account's real home (~/.ssh and the repositories' root ~/code), for the guard that fails
// a test which reached them.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace qm::test {

class AccountHomeWatch {
 public:
  // Records the folders' state below `account_home` now.
  explicit AccountHomeWatch(std::filesystem::path account_home);

  // The paths of the watched folders whose state differs from the recorded one: an entry made,
  // removed, written, renamed or given other permissions, the folder itself included.
  std::vector<std::string> changed() const;

  // Records the folders' state again.
  void reset();

 private:
  std::vector<std::string> fingerprints() const;

  std::filesystem::path account_home_;
  std::vector<std::string> recorded_;
};

}  // namespace qm::test
