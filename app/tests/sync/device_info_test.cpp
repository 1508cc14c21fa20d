// The name this machine gives itself on the account server, from its three sources in order.
#include <gtest/gtest.h>

#include "qm/app/sync/device_info.h"

namespace qm::app {
namespace {

TEST(DeviceName, TheFirstSetSourceDecides) {
  using Opt = std::optional<std::string_view>;
  struct Case {
    Opt computer, host, file;
    std::string name;
  };
  const std::vector<Case> cases = {
      {" build-box\t", "other", "file-name", "build-box"},
      {std::nullopt, "\u3000laptop ", "file-name", "laptop"},
      {std::nullopt, std::nullopt, "workstation\n", "workstation"},
      // A set but blank variable ends the search: the file is not read.
      {"  ", "laptop", "file-name", "我的电脑"},
      {std::nullopt, "", "file-name", "我的电脑"},
      {std::nullopt, std::nullopt, "\n", "我的电脑"},
      {std::nullopt, std::nullopt, std::nullopt, "我的电脑"},
      {std::nullopt, std::nullopt, "\xff\xfe", "我的电脑"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(device_name_from(c.computer, c.host, c.file), c.name);
  }
}

}  // namespace
}  // namespace qm::app
