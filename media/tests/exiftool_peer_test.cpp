// Cross-checks of metadata reading and stripping against exiftool, which writes the tags the
// way cameras and phone apps do and reads back whatever survived.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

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

}  // namespace
}  // namespace qm::media
