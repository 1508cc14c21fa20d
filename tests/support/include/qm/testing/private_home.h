// qm/testing/private_home.h — a home of its own for a test process: the account's ~/.ssh and
// repositories' root follow the password database's home (as OpenSSH does), not HOME, so a test
// isolated by HOME alone would still write the real ones.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace qm::test {

struct PrivateHome {
  // The password database's home of this account outside the private view.
  std::filesystem::path account_home;
  // The fresh folder that the password database names as home inside it (HOME names it too).
  std::filesystem::path home;
  // What this process made and removes at the end: the home and the database's copy. Empty
  // when the process already ran inside a private home made by a parent.
  std::filesystem::path made;
};

// Moves this process, and every process it starts from now on, into a mount namespace of its
// own in which /etc/passwd is a copy naming a fresh temporary folder as this account's home.
// As root the namespace needs no more; otherwise a user namespace mapping the account onto
// itself comes with it, so the uid and gid stay as they were. Inside a private home made by a
// parent process nothing changes. Must be called while the process has one thread. Answers the
// reason when no private home can be made; the process is then unchanged except for that.
std::optional<std::string> enter_private_home(PrivateHome& out);

// Gives the next test of this process the home a process of its own would find: everything a
// test before it left in the home is removed, and HOME names the home again. A home made by a
// parent process is left as it is (the parent's test may still be using it).
void refresh_private_home(const PrivateHome& home);

// Removes what enter_private_home made (the namespace ends with the last process in it).
void remove_private_home(const PrivateHome& home);

}  // namespace qm::test
