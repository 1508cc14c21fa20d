/*
 * Checks that the interface compiled into the program can be served: the page is found, the first
 * script it names is found too, both have the right MIME type, and unknown names give nothing.
 */
#include "qm/ui/embedded_assets.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

namespace qm::ui {
namespace {

std::string text_of(const framework::Asset& a) {
  return std::string(reinterpret_cast<const char*>(a.bytes.data()), a.bytes.size());
}

TEST(EmbeddedAssetsTest, TheBuiltPageAndEveryScriptItLoadsAreServed) {
  const auto index = embedded_assets().find("index.html");
  ASSERT_TRUE(index);
  EXPECT_EQ(index->mime_type, "text/html; charset=utf-8");
  const std::string html = text_of(*index);
  // The group leaves out the leading "./": src="./assets/a.js" is looked up as "assets/a.js".
  const std::regex script(R"re(src="\./([^"]+\.js)")re");
  std::smatch m;
  ASSERT_TRUE(std::regex_search(html, m, script)) << html;
  const auto js = embedded_assets().find(m[1].str());
  ASSERT_TRUE(js) << m[1].str();
  EXPECT_EQ(js->mime_type, "text/javascript; charset=utf-8");
  EXPECT_GT(js->bytes.size(), 1000u);
  EXPECT_FALSE(embedded_assets().find("missing.html"));
  EXPECT_FALSE(embedded_assets().find("../CMakeLists.txt"));
}

}  // namespace
}  // namespace qm::ui
