// The compiled-in padlocks are the PNG files the notification area expects.
#include "qm/app/shell/tray_icons.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace qm::app::shell {
namespace {

std::uint32_t big_endian(std::span<const std::uint8_t> b, std::size_t at) {
  // Each byte is widened before its shift, since a byte of 0x80 or more shifted by 24 would not
  // fit a signed int. Bytes 00 00 00 20 give 32.
  return std::uint32_t(b[at]) << 24 | std::uint32_t(b[at + 1]) << 16 |
         std::uint32_t(b[at + 2]) << 8 | b[at + 3];
}

TEST(TrayIconsTest, BothArePngOf32By32RgbaNotInterlaced) {
  constexpr std::uint8_t kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  for (bool unlocked : {false, true}) {
    SCOPED_TRACE(unlocked);
    const auto png = tray_icon_png(unlocked);
    // The signature (8 bytes) and the whole IHDR chunk (25) make 33, so the fixed offsets below
    // stay in range; ASSERT stops the test before they are read.
    ASSERT_GT(png.size(), 33u);
    EXPECT_TRUE(std::equal(std::begin(kSignature), std::end(kSignature), png.begin()));
    EXPECT_EQ(std::string(png.begin() + 12, png.begin() + 16), "IHDR");
    EXPECT_EQ(big_endian(png, 16), 32u);  // width
    EXPECT_EQ(big_endian(png, 20), 32u);  // height
    EXPECT_EQ(png[24], 8);                // bits per channel
    EXPECT_EQ(png[25], 6);                // RGBA
    EXPECT_EQ(png[28], 0);                // not interlaced
    // The last four bytes are the chunk's CRC, so its type stands just before them.
    EXPECT_EQ(std::string(png.end() - 8, png.end() - 4), "IEND");
  }
  // This compares addresses, not pixels: each state must have its own array.
  EXPECT_NE(tray_icon_png(false).data(), tray_icon_png(true).data());
}

}  // namespace
}  // namespace qm::app::shell
