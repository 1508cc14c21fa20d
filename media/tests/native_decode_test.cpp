/*
 * Tests the HEIC and PDF decoders on files made during the run: HEIC from libheif, PDF pages from
 * cairo, and an encrypted PDF from the qpdf program. The size functions are checked first on plain
 * numbers, then the decoders must give pictures of matching sizes with their marks in the right
 * place. LogRecorder captures what the decoders log, because part of their contract is to stay
 * silent on success and to write one record for an unreadable file.
 */
#include <cairo-pdf.h>
#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "../src/native_size.h"
#include "heif_fixture.h"
#include "qm/media/heic.h"
#include "qm/media/pdf_thumb.h"
#include "qm/testing/program_run.h"
#include "qm/testing/temp_dir.h"
#include "vips_fixtures.h"

// The x265 encoder behind the HEIC fixtures keeps one allocation per encoder for the life of
// the process; LeakSanitizer is told about that library alone. Unused without the sanitizer.
extern "C" const char* __lsan_default_suppressions() {
  // The sanitizer runtime finds this function by its C name and reads one pattern per line.
  return "leak:libx265.so\n";
}

namespace qm::media {
namespace {

using namespace testing;

// Collects the records the decoders send to the program's log.
struct LogRecorder {
  // Pairs of target and message, in the order they arrived.
  std::vector<std::pair<std::string, std::string>> records;
  // The returned function keeps a pointer to this recorder, so the recorder has to outlive it. The
  // texts are copied because a string_view may not stay valid after the call.
  InfoLog log() {
    return [this](std::string_view target, std::string_view message) {
      records.emplace_back(std::string(target), std::string(message));
    };
  }
};

void expect_one_record(const LogRecorder& recorder, std::string_view prefix) {
  // ASSERT leaves this helper when the count is wrong, which keeps the index 0 below from reading
  // an empty vector.
  ASSERT_EQ(recorder.records.size(), 1u);
  EXPECT_EQ(recorder.records[0].first, "quivermarsh_lib::native::imp");
  EXPECT_TRUE(recorder.records[0].second.starts_with(prefix)) << recorder.records[0].second;
  // The message must be longer than the prefix, so that some detail about the failure follows it.
  EXPECT_GT(recorder.records[0].second.size(), prefix.size());
}

// The result has the proportions of the oriented size, not the stored one. For the turned picture
// 3024 * 2560 / 4032 = 1920, which gives 1920 x 2560.
TEST(NativeSize, HeicRenditionSizes) {
  const struct {
    Size stored, oriented;
    std::uint32_t max_side;
    Size expected;
  } kCases[] = {
      {{4032, 3024}, {3024, 4032}, 2560, {1920, 2560}},  // stored turned
      {{1000, 800}, {1000, 800}, 2560, {1000, 800}},     // never enlarged
      {{6000, 4000}, {6000, 4000}, 2560, {2560, 1707}},
      {{64, 48}, {64, 48}, 0, {1, 1}},  // a maximum of 0 counts as 1
  };
  for (const auto& c : kCases) {
    const Size s = heic_rendition_size(c.stored, c.oriented, c.max_side);
    EXPECT_EQ(s.width, c.expected.width);
    EXPECT_EQ(s.height, c.expected.height);
  }
}

// The longer side of the page is scaled to 256: for US Letter 612 * 256 / 792 = 197.8 rounds to
// 198. For the page of 0.5 x 0.25 points the divisor is held at 1, so the sides are 128 and 64
// instead of 256 and 128.
TEST(NativeSize, PdfRenderSizes) {
  const struct {
    float w, h;
    Size expected;
  } kCases[] = {
      {612, 792, {198, 256}},    // US Letter
      {100, 50, {256, 128}},     // small pages are enlarged
      {0.5f, 0.25f, {128, 64}},  // below one point the divisor is 1
      {1, 10000, {1, 256}},      // a side never drops to 0
  };
  for (const auto& c : kCases) {
    const Size s = pdf_render_size(c.w, c.h, 256);
    EXPECT_EQ(s.width, c.expected.width);
    EXPECT_EQ(s.height, c.expected.height);
  }
}

// The stored 64 x 48 becomes 48 x 64 once upright, and fitting that into 32 halves it to 24 x 32.
// The oriented size is reported before scaling, the JPEG size after it.
TEST(HeicToJpeg, StoredTurnedImageComesOutUpright) {
  VipsRef source = marked_image(64, 48);
  const ByteVec heic = encode_heic(source.get(), heif_orientation_rotate_90_cw);
  LogRecorder recorder;
  const auto rendition = heic_to_jpeg(heic, 32, recorder.log());
  ASSERT_TRUE(rendition.has_value());
  EXPECT_TRUE(recorder.records.empty());
  EXPECT_EQ(rendition->oriented_width, 48u);
  EXPECT_EQ(rendition->oriented_height, 64u);
  EXPECT_EQ(rendition->jpeg.width, 24u);
  EXPECT_EQ(rendition->jpeg.height, 32u);
  EXPECT_FALSE(has_app1(rendition->jpeg.bytes));
  auto back = image_decode(rendition->jpeg.bytes);
  ASSERT_TRUE(back.ok());
  // The stored top-left corner is at the top right once turned 90 degrees clockwise.
  EXPECT_TRUE(is_red(pixel(vips_of(*back), 21, 2)));
  // The stored corner must have moved: red here would mean that the rotation was skipped.
  EXPECT_FALSE(is_red(pixel(vips_of(*back), 2, 2)));
}

TEST(HeicToJpeg, SmallImageIsNotEnlarged) {
  VipsRef source = marked_image(40, 32);
  const auto rendition = heic_to_jpeg(encode_heic(source.get()), 2560, {});
  ASSERT_TRUE(rendition.has_value());
  EXPECT_EQ(rendition->jpeg.width, 40u);
  EXPECT_EQ(rendition->jpeg.height, 32u);
}

TEST(HeicToJpeg, UndecodableFilesAreLoggedOnce) {
  VipsRef source = marked_image(64, 48);
  ByteVec cut = encode_heic(source.get());
  // Half a file still begins like a HEIC, so this reaches a later failure than the garbage row
  // does.
  cut.resize(cut.size() / 2);
  const struct {
    const char* name;
    ByteVec file;
  } kCases[] = {
      {"garbage", bytes_of("not a heif file at all")},
      {"truncated", cut},
      {"jpeg", marked_file(16, 16, ".jpg")},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    LogRecorder recorder;
    EXPECT_FALSE(heic_to_jpeg(c.file, 2560, recorder.log()).has_value());
    expect_one_record(recorder, "系统无法解码 HEIC（可能没装 HEIF 扩展）：");
  }
}

// Cairo hands over the PDF in pieces, so they are appended. Any status other than success would
// put the surface into an error state.
cairo_status_t append_to_vector(void* closure, const unsigned char* data, unsigned int length) {
  auto* out = static_cast<ByteVec*>(closure);
  out->insert(out->end(), data, data + length);
  return CAIRO_STATUS_SUCCESS;
}

// A one-page PDF of w x h points: white, with a black square at the top-left.
ByteVec pdf_page(double w, double h) {
  ByteVec out;
  // Cairo keeps the address of out and writes to it until the surface is finished, so the vector
  // has to live at least that long.
  cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(append_to_vector, &out, w, h);
  cairo_t* cr = cairo_create(surface);
  cairo_set_source_rgb(cr, 0, 0, 0);
  // A quarter of each side is large enough to survive scaling: on a 612 x 792 page it covers about
  // 49 x 64 pixels of the thumbnail.
  cairo_rectangle(cr, 0, 0, w / 4, h / 4);
  cairo_fill(cr);
  cairo_destroy(cr);
  // Finishing writes the rest of the document into out. Without it the returned bytes could lack
  // the end of the PDF.
  cairo_surface_finish(surface);
  cairo_surface_destroy(surface);
  return out;
}

TEST(PdfFirstPageThumb, PageSizes) {
  const struct {
    double w, h;
    std::uint32_t tw, th;
  } kCases[] = {{612, 792, 198, 256}, {100, 50, 256, 128}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.w);
    LogRecorder recorder;
    const auto thumb = pdf_first_page_thumb(pdf_page(c.w, c.h), 256, recorder.log());
    ASSERT_TRUE(thumb.has_value());
    EXPECT_TRUE(recorder.records.empty());
    EXPECT_EQ(thumb->width, c.tw);
    EXPECT_EQ(thumb->height, c.th);
    auto back = image_decode(thumb->bytes);
    ASSERT_TRUE(back.ok());
    EXPECT_LT(pixel(vips_of(*back), 4, 4)[0], 60);                 // the black square
    // The PDF paints nothing outside the square, so this white has to come from the background the
    // renderer supplies.
    EXPECT_GT(pixel(vips_of(*back), c.tw - 4, c.th - 4)[0], 200);  // the white page
  }
}

// A document that can be read but has no pages is not an error: the result is empty and nothing is
// logged, unlike the unreadable files below.
TEST(PdfFirstPageThumb, DocumentWithoutPagesGivesNothingSilently) {
  const std::string pdf =
      "%PDF-1.4\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"
      "2 0 obj\n<< /Type /Pages /Kids [] /Count 0 >>\nendobj\n"
      "trailer\n<< /Root 1 0 R >>\n%%EOF\n";
  LogRecorder recorder;
  EXPECT_FALSE(pdf_first_page_thumb(bytes_of(pdf), 256, recorder.log()).has_value());
  EXPECT_TRUE(recorder.records.empty());
}

// qpdf works on files, so the bytes go out to a temporary directory and the result is read back
// into memory before that directory object ends.
ByteVec encrypted_with_qpdf(const ByteVec& pdf) {
  const qm::test::TempDir temp("media-pdf");
  const std::string dir = temp.path().string();
  {
    // The stream is a temporary that closes at the end of the statement, so the file is complete
    // before qpdf opens it.
    std::ofstream(dir + "/in.pdf", std::ios::binary)
        .write(reinterpret_cast<const char*>(pdf.data()), static_cast<std::streamsize>(pdf.size()));
  }
  // The options are the user password, the owner password and the key length in bits, in that
  // order. A non-empty user password is what makes the document unreadable without it.
  const std::string cmd = "/usr/bin/qpdf --encrypt user-secret owner-secret 256 -- " + dir +
                          "/in.pdf " + dir + "/out.pdf";
  EXPECT_EQ(std::system(cmd.c_str()), 0);
  std::ifstream in(dir + "/out.pdf", std::ios::binary);
  ByteVec out((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return out;
}

TEST(PdfFirstPageThumb, UnreadableDocumentsAreLoggedOnce) {
  // Stands before the table because building the first row already runs qpdf.
  QM_REQUIRE_PROGRAM("/usr/bin/qpdf");
  const struct {
    const char* name;
    ByteVec file;
  } kCases[] = {
      {"needs a password", encrypted_with_qpdf(pdf_page(612, 792))},
      {"garbage", bytes_of("%PDF-1.7\nnothing that poppler can read")},
      {"not a pdf", bytes_of("hello")},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    LogRecorder recorder;
    // A wrong or missing password ends the same way as broken data: no picture and a single record
    // with the shared prefix.
    EXPECT_FALSE(pdf_first_page_thumb(c.file, 256, recorder.log()).has_value());
    expect_one_record(recorder, "系统无法渲染 PDF：");
  }
}

}  // namespace
}  // namespace qm::media
