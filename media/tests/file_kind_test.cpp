/*
 * Runs a table of MIME strings through file_kind_of_mime and compares the resulting kinds. The
 * rows with capitals, with a parameter after the type, or with no text expect kOther, so the
 * lookup neither normalizes nor trims its input.
 */
#include "qm/media/file_kind.h"

#include <gtest/gtest.h>

namespace qm::media {
namespace {

TEST(FileKindOfMimeTest, ComparesExactly) {
  // An empty subtype still counts for "text/", while the cut-off "image/he" does not match the
  // HEIC types.
  const struct {
    const char* mime;
    FileKind kind;
  } cases[] = {
      {"image/png", FileKind::kWebImage},    {"image/gif", FileKind::kWebImage},
      {"image/bmp", FileKind::kWebImage},    {"image/jpeg", FileKind::kWebImage},
      {"image/webp", FileKind::kWebImage},   {"image/tiff", FileKind::kImage},
      {"image/heif", FileKind::kHeic},       {"image/heic-sequence", FileKind::kHeic},
      {"image/he", FileKind::kOther},        {"application/pdf", FileKind::kPdf},
      {"application/json", FileKind::kText}, {"application/xml", FileKind::kText},
      {"text/markdown", FileKind::kText},    {"text/", FileKind::kText},
      {"image/x-icon", FileKind::kOther},    {"Image/PNG", FileKind::kOther},
      {"image/png; q=1", FileKind::kOther},  {"", FileKind::kOther},
      {"application/zip", FileKind::kOther},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mime);
    EXPECT_EQ(file_kind_name(file_kind_of_mime(c.mime)), file_kind_name(c.kind));
  }
}

}  // namespace
}  // namespace qm::media
