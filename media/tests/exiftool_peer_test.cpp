// Cross-checks of metadata reading and stripping against exiftool, which writes the tags the
// way cameras and phone apps do and reads back whatever survived.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <string>

#include "qm/media/image.h"
#include "qm/media/image_info.h"
#include "qm/media/strip.h"
#include "qm/testing/program_run.h"
#include "qm/testing/temp_dir.h"
#include "vips_fixtures.h"

namespace qm::media {
namespace {

using namespace testing;

constexpr const char* kExiftool = "/usr/bin/exiftool";

// A private folder for the files exiftool reads and writes.
class ExifDir {
 public:
  std::string file(const std::string& name) const { return (dir_ / name).string(); }

 private:
  qm::test::TempDir dir_{"media-exiftool"};
};

void write_file(const std::string& path, const ByteVec& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

ByteVec read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return ByteVec((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string run(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr)
    return out;
  char buf[4096];
  for (std::size_t n; (n = fread(buf, 1, sizeof buf, pipe)) > 0;)
    out.append(buf, n);
  EXPECT_EQ(pclose(pipe), 0) << command;
  return out;
}

TEST(ExiftoolPeer, CameraAndLocationTagsDoNotSurviveStripping) {
  QM_REQUIRE_PROGRAM(kExiftool);
  ExifDir dir;
  const struct {
    const char* name;
    const char* suffix;
    bool keeps_orientation;
  } kCases[] = {{"photo.jpg", ".jpg", true},
                {"photo.png", ".png", false},
                {"photo.webp", ".webp[strip]", false}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.file(c.name);
    write_file(path, marked_file(64, 48, c.suffix));
    run(std::string(kExiftool) +
        " -q -overwrite_original -Make=Acme '-Model=Acme X100' -GPSLatitude=48.1 "
        "-GPSLatitudeRef=N -GPSLongitude=11.5 -GPSLongitudeRef=E -Orientation#=6 "
        "'-DateTimeOriginal=2024:05:01 10:20:30' -XMP-dc:Creator=someone '" +
        path + "'");
    const ByteVec tagged = read_file(path);

    const ImageInfo info = image_analyze(tagged);
    EXPECT_TRUE(info.has_gps);
    EXPECT_EQ(info.camera, "Acme X100");
    EXPECT_EQ(info.orientation, 6);
    EXPECT_EQ(info.taken_at, "2024:05:01 10:20:30");

    const auto stripped = image_strip_metadata(tagged, info.orientation);
    ASSERT_TRUE(stripped.has_value());
    const std::string out_path = path + ".stripped";
    write_file(out_path, *stripped);
    const std::string tags = run(std::string(kExiftool) + " -a -G1 -s '" + out_path + "'");
    for (const char* gone : {"GPS", "Make", "Model", "XMP", "Creator", "DateTimeOriginal"}) {
      EXPECT_EQ(tags.find(gone), std::string::npos) << gone << " survived:\n" << tags;
    }
    EXPECT_EQ(tags.find("Orientation") != std::string::npos, c.keeps_orientation) << tags;
    EXPECT_EQ(tags.find("Warning"), std::string::npos) << tags;
    EXPECT_TRUE(image_decode(*stripped).ok());
  }
}

// Which corners of a JPEG's picture are red: top-left, top-right, bottom-left, bottom-right.
std::array<bool, 4> corners_red(const JpegImage& jpeg) {
  VipsRef image(vips_image_new_from_buffer(jpeg.bytes.data(), jpeg.bytes.size(), "", nullptr));
  if (!image) {
    ADD_FAILURE() << "thumbnail does not decode";
    return {};
  }
  const int right = static_cast<int>(jpeg.width) - 1;
  const int bottom = static_cast<int>(jpeg.height) - 1;
  return {is_red(pixel(image.get(), 0, 0)), is_red(pixel(image.get(), right, 0)),
          is_red(pixel(image.get(), 0, bottom)), is_red(pixel(image.get(), right, bottom))};
}

// The thumbnail made from the file's bytes against the one made from the decoded picture, on
// fixtures of every format the thumbnail reads: the same size, the same side up, and (as
// exiftool reads it) no metadata of the original.
TEST(ExiftoolPeer, ThumbnailsFromTheBytesMatchThoseOfTheDecodedPicture) {
  QM_REQUIRE_PROGRAM(kExiftool);
  ExifDir dir;
  const struct {
    const char* name;
    int width, height;
    const char* suffix;  // null: a 16-bit PNG
    bool rotated;        // tagged with orientation 6 by exiftool
  } kCases[] = {
      {"turned.jpg", 640, 480, ".jpg", true},   {"wide.jpg", 2000, 600, ".jpg", false},
      {"small.png", 100, 50, ".png", false},    {"deep.png", 300, 200, nullptr, false},
      {"photo.webp", 400, 300, ".webp", false}, {"anim.gif", 120, 90, ".gif", false},
      {"scan.tif", 500, 700, ".tif", false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.file(c.name);
    write_file(path, c.suffix ? marked_file(c.width, c.height, c.suffix)
                              : marked_png_16bit(c.width, c.height));
    if (c.rotated) {
      run(std::string(kExiftool) +
          " -q -overwrite_original -Make=Acme -GPSLatitude=48.1 -GPSLatitudeRef=N "
          "-Orientation#=6 -XMP-dc:Creator=someone '" +
          path + "'");
    }
    const ByteVec file = read_file(path);
    const auto decoded = image_decode(file);
    ASSERT_TRUE(decoded.ok());
    const auto old_way = image_thumbnail(*decoded);
    const auto new_way = image_thumbnail_of_file(file);
    ASSERT_TRUE(old_way.ok() && new_way.ok());
    EXPECT_EQ(new_way->width, old_way->width);
    EXPECT_EQ(new_way->height, old_way->height);
    EXPECT_EQ(new_way->mime, "image/jpeg");
    // The red mark sits at the stored top-left corner; upright, orientation 6 moves it to the
    // top-right one. Both thumbnails show it at the same corner (or, too small to see, at none).
    const auto red_corners = corners_red(*new_way);
    EXPECT_EQ(red_corners, corners_red(*old_way));
    EXPECT_EQ(red_corners[1], c.rotated);

    const std::string out_path = path + ".thumb.jpg";
    write_file(out_path, new_way->bytes);
    const std::string tags = run(std::string(kExiftool) + " -a -G1 -s '" + out_path + "'");
    for (const char* gone : {"[IFD0]", "[ExifIFD]", "[GPS]", "[XMP", "[ICC", "Orientation"}) {
      EXPECT_EQ(tags.find(gone), std::string::npos) << gone << " in the thumbnail:\n" << tags;
    }
  }
}

TEST(ExiftoolPeer, ThumbnailsFromTheBytesRefuseWhatDecodingRefuses) {
  const ByteVec jpeg = marked_file(640, 480, ".jpg");
  const ByteVec truncated(jpeg.begin(), jpeg.begin() + static_cast<long>(jpeg.size() / 2));
  EXPECT_FALSE(image_decode(truncated).ok());
  EXPECT_FALSE(image_thumbnail_of_file(truncated).ok());
  const ByteVec too_wide = marked_file(30001, 10, ".png");
  EXPECT_EQ(image_thumbnail_of_file(too_wide).error().kind(), ImageError::Kind::kLimitsExceeded);
  EXPECT_EQ(image_thumbnail_of_file(bytes_of("plain text")).error().kind(),
            ImageError::Kind::kUnsupportedFormat);
  const auto bmp = image_thumbnail_of_file(bmp_file(512, 128, 0, 0, 255));
  ASSERT_TRUE(bmp.ok());
  EXPECT_EQ(bmp->width, 256u);
  EXPECT_EQ(bmp->height, 64u);
}

}  // namespace
}  // namespace qm::media
