// The local paths a drag's "text/uri-list" carries, and the payload the page receives.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qm/framework/file_drag_events.h"

namespace qm::framework {
namespace {

// One row of the table: `paths` is compared whole, so order and count matter, and an empty list
// means that every line of `list` must be refused.
struct UriListCase {
  const char* what;
  std::string list;
  std::vector<std::string> paths;
};

// A refused line drops out alone: the %FF row still yields "/ok" from its second line. Escapes are
// decoded to bytes before the UTF-8 check, so %E6%96%87 becomes the one character 文.
TEST(FileDragPathsTest, OnlyLocalFileUrisBecomePaths) {
  const std::vector<UriListCase> cases = {
      {"one file, CRLF", "file:///home/u/a.pdf\r\n", {"/home/u/a.pdf"}},
      {"LF and no final break", "file:///a\nfile:///b", {"/a", "/b"}},
      {"order kept, comments skipped",
       "# from a file manager\r\nfile:///z\r\nfile:///y\r\n",
       {"/z", "/y"}},
      {"localhost and scheme case", "FILE://localhost/tmp/x\r\n", {"/tmp/x"}},
      {"escapes decoded", "file:///tmp/a%20b%E6%96%87.txt\r\n", {"/tmp/a b文.txt"}},
      {"another host is not local", "file://otherhost/tmp/x\r\n", {}},
      {"web and other schemes", "https://example.com/a\r\nqm://app/index.html\r\nsmb:///x\r\n", {}},
      {"a relative or hostless form", "file:tmp/x\r\nfile://\r\n", {}},
      {"broken escapes", "file:///tmp/%4\r\nfile:///tmp/%zz\r\n", {}},
      {"an encoded NUL", "file:///tmp/a%00b\r\n", {}},
      {"bytes that are not UTF-8", "file:///tmp/%FF.bin\r\nfile:///ok\r\n", {"/ok"}},
      {"a query or fragment", "file:///tmp/a?x=1\r\nfile:///tmp/b#c\r\n", {}},
      {"blank lines", "\r\n\r\nfile:///a\r\n\r\n", {"/a"}},
      {"nothing", "", {}},
  };
  // EXPECT lets the remaining rows run after a mismatch, and `what` names the row that failed.
  for (const auto& c : cases)
    EXPECT_EQ(local_paths_of_uri_list(c.list), c.paths) << c.what;
}

TEST(FileDragPathsTest, PayloadCarriesThePathsAsText) {
  const std::vector<std::string> paths = {"/tmp/a \"b\".txt", "/home/文件"};
  EXPECT_EQ(drag_paths_payload(paths), R"({"paths":["/tmp/a \"b\".txt","/home/文件"]})");
  // With no paths the key stays, holding an empty array, so a page can read `paths` without a
  // check.
  EXPECT_EQ(drag_paths_payload({}), R"({"paths":[]})");
}

}  // namespace
}  // namespace qm::framework
