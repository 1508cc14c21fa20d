#include "qm/media/sniff.h"

#include <gtest/gtest.h>

#include <string>

#include "byte_builder.h"

namespace qm::media {
namespace {

using namespace std::string_view_literals;
using testing::bytes_of;
using testing::ByteVec;
using testing::cat;
using testing::zip_local_entry;

constexpr std::string_view kDocx =
    "application/vnd.openxmlformats-officedocument.wordprocessingml.document";

struct SniffCase {
  const char* name;  // why the row exists
  std::string file_name;
  ByteVec head;
  std::string mime;
  FileKind kind;
};

ByteVec padded(std::string_view prefix, std::size_t total, std::uint8_t fill = 0) {
  ByteVec v = bytes_of(prefix);
  v.resize(total, fill);
  return v;
}

ByteVec at_offset(std::size_t offset, std::string_view text, std::uint8_t fill = ' ') {
  ByteVec v(offset, fill);
  v.insert(v.end(), text.begin(), text.end());
  return v;
}

ByteVec ftyp(std::uint32_t box_size, std::string_view major, std::string_view compatible,
             std::size_t head_size) {
  ByteVec v;
  testing::put_be32(v, box_size);
  v.insert(v.end(), {'f', 't', 'y', 'p'});
  v.insert(v.end(), major.begin(), major.end());
  testing::put_be32(v, 0);
  v.insert(v.end(), compatible.begin(), compatible.end());
  v.resize(head_size, 0);
  return v;
}

const SniffCase kSignatureCases[] = {
    {"jpeg signature", "a.bin", bytes_of("\xFF\xD8\xFF\xE0"), "image/jpeg", FileKind::kWebImage},
    {"jpeg needs the third FF", "a.jpg", bytes_of("\xFF\xD8"), "application/octet-stream",
     FileKind::kOther},
    {"png signature prefix of 4 bytes", "a", bytes_of("\x89PNG"), "image/png", FileKind::kWebImage},
    {"png cut to 3 bytes", "a.png", bytes_of("\x89PN"), "application/octet-stream",
     FileKind::kOther},
    {"gif", "x", bytes_of("GIF89a"), "image/gif", FileKind::kWebImage},
    {"webp tag at 8 without RIFF", "x", bytes_of("XXXX\0\0\0\0WEBPVP8 "sv), "image/webp",
     FileKind::kWebImage},
    {"webp tag at 7 is not webp", "a.webp", bytes_of("RIFF\0\0\0WEBP"sv),
     "application/octet-stream", FileKind::kOther},
    {"tiff little-endian, head of 10", "x", padded("II*\0"sv, 10), "image/tiff", FileKind::kImage},
    {"tiff big-endian, head of 10", "x", padded("MM\0*"sv, 10), "image/tiff", FileKind::kImage},
    {"tiff head of 9 is too short", "a.tif", padded("II*\0"sv, 9), "application/octet-stream",
     FileKind::kOther},
    {"canon raw matches its own row", "x", bytes_of("II*\0\x10\0\0\0CR\x02\0"sv),
     "image/x-canon-cr2", FileKind::kOther},
    {"byte 8 C alone excludes tiff", "x", bytes_of("II*\0\x10\0\0\0CX"sv),
     "application/octet-stream", FileKind::kOther},
    {"bmp", "x", bytes_of("BM\x36\0"sv), "image/bmp", FileKind::kWebImage},
    {"heif major brand heic", "IMG_0001.HEIC", ftyp(24, "heic", "mif1heic", 32), "image/heif",
     FileKind::kHeic},
    {"heif major brand heix", "x", ftyp(20, "heix", "mif1", 20), "image/heif", FileKind::kHeic},
    {"heif mif1 with heic compatible", "x", ftyp(24, "mif1", "miafheic", 24), "image/heif",
     FileKind::kHeic},
    {"heif compatible brand outside the box", "x", ftyp(20, "mif1", "miafheic", 24),
     "application/octet-stream", FileKind::kOther},
    {"heif box larger than the head", "x", ftyp(64, "heic", "mif1", 32), "application/octet-stream",
     FileKind::kOther},
    {"avif is not heic", "x", ftyp(24, "avif", "mif1avif", 24), "image/avif", FileKind::kOther},
    {"pdf marker ending at byte 1024", "report.PDF", at_offset(1020, "%PDF-1.7"), "application/pdf",
     FileKind::kPdf},
    {"pdf marker starting at 1021 is too late", "x.pdf", at_offset(1021, "%PDF-1.7"),
     "application/octet-stream", FileKind::kOther},
    {"zip local header", "a.zip", bytes_of("PK\x03\x04\0\0"sv), "application/zip",
     FileKind::kOther},
    {"zip empty archive", "a.zip", bytes_of("PK\x05\x06\0\0"sv), "application/zip",
     FileKind::kOther},
    {"zip spanned archive", "a.zip", bytes_of("PK\x07\x08\0\0"sv), "application/zip",
     FileKind::kOther},
    {"zip central header alone is not zip", "a.zip", bytes_of("PK\x01\x02\0\0"sv),
     "application/octet-stream", FileKind::kOther},
    {"unrecognised zip named docx takes the office type", "a.DOCX",
     zip_local_entry("content.bin", "xyz"), std::string(kDocx), FileKind::kOther},
    {"office open xml by its entries", "upload.bin",
     cat({zip_local_entry("[Content_Types].xml", "<Types/>"),
          zip_local_entry("word/document.xml", "<w/>", false)}),
     std::string(kDocx), FileKind::kOther},
    {"opendocument text by its mimetype entry", "a.zip",
     zip_local_entry("mimetype", "application/vnd.oasis.opendocument.text"),
     "application/vnd.oasis.opendocument.text", FileKind::kOther},
    {"epub by its mimetype entry", "book", zip_local_entry("mimetype", "application/epub+zip"),
     "application/epub+zip", FileKind::kOther},
    {"pem block in a key file", "id.key", bytes_of("-----BEGIN OPENSSH PRIVATE KEY-----\n"),
     "application/x-x509-ca-cert", FileKind::kOther},
    {"elf program", "tool",
     bytes_of("\x7F"
              "ELF\x02\x01\x01"),
     "application/x-executable", FileKind::kOther},
    {"opus before ogg", "a.ogg", cat({padded("OggS", 28), bytes_of("OpusHead")}), "audio/opus",
     FileKind::kOther},
    {"plain ogg", "a.ogg", padded("OggS", 40), "audio/ogg", FileKind::kOther},
    {"html by signature is not text kind", "page.txt", bytes_of("  <!DOCTYPE html>\n<html>"),
     "text/html", FileKind::kOther},
    {"shell script by signature", "run.sh", bytes_of("#!/bin/sh\necho hi\n"), "text/x-shellscript",
     FileKind::kOther},
    {"xml by signature", "a.txt", bytes_of("<?xml version=\"1.0\"?><a/>"), "text/xml",
     FileKind::kOther},
    {"sqlite database", "vault.db", bytes_of("SQLite format 3\0"sv), "application/vnd.sqlite3",
     FileKind::kOther},
};

const SniffCase kExtensionCases[] = {
    {"markdown", "notes.md", bytes_of("# 标题\n"), "text/markdown", FileKind::kText},
    {"markdown with NUL", "notes.md", bytes_of("# a\0b"sv), "application/octet-stream",
     FileKind::kOther},
    {"no extension, text", "README", bytes_of("hello\n"), "text/plain", FileKind::kText},
    {"short unknown extension, text", "data.abc", bytes_of("hello\n"), "application/octet-stream",
     FileKind::kOther},
    {"long unknown extension, text", "data.backup", bytes_of("hello\n"), "text/plain",
     FileKind::kText},
    {"name ending in a dot has no extension", "archive.", bytes_of("hello"), "text/plain",
     FileKind::kText},
    {"empty txt", "a.txt", {}, "text/plain", FileKind::kText},
    {"empty bin", "a.bin", {}, "application/octet-stream", FileKind::kOther},
    {"upper-case extension is lowered", "A.TXT", bytes_of("x"), "text/plain", FileKind::kText},
    {"csv", "t.csv", bytes_of("a,b\n"), "text/csv", FileKind::kText},
    {"json", "c.json", bytes_of("{}"), "application/json", FileKind::kText},
    {"xml extension without declaration", "c.xml", bytes_of("<a/>"), "application/xml",
     FileKind::kText},
    {"html extension without tags", "p.HTML", bytes_of("hi"), "text/html", FileKind::kText},
    {"plain text named pdf", "x.pdf", bytes_of("not a pdf"), "application/octet-stream",
     FileKind::kOther},
    {"key file holding text", "secret.key", bytes_of("sk-abc"), "text/plain", FileKind::kText},
    {"key file holding binary is a keynote", "deck.key", bytes_of("\x01\x02\xFF"),
     "application/vnd.apple.keynote", FileKind::kOther},
    {"office extension", "sheet.xls", bytes_of("\x01\x02"), "application/vnd.ms-excel",
     FileKind::kOther},
    {"three-byte character cut by the head", "a.txt", bytes_of("ab\xE4\xB8"), "text/plain",
     FileKind::kText},
    {"broken character inside the head", "a.txt",
     bytes_of("a\xE4\x41"
              "b"),
     "application/octet-stream", FileKind::kOther},
    {"overlong encoding is not text", "README", bytes_of("\xC0\xAF"), "application/octet-stream",
     FileKind::kOther},
    {"surrogate is not text", "README", bytes_of("\xED\xA0\x80"), "application/octet-stream",
     FileKind::kOther},
};

void check(const SniffCase& c) {
  SCOPED_TRACE(c.name);
  const SniffResult r = sniff_content(c.file_name, c.head);
  EXPECT_EQ(r.mime, c.mime);
  EXPECT_EQ(file_kind_name(r.kind), file_kind_name(c.kind));
}

TEST(SniffContent, SignaturesAtTheirBoundaries) {
  for (const SniffCase& c : kSignatureCases)
    check(c);
}

TEST(SniffContent, ExtensionAndTextRules) {
  for (const SniffCase& c : kExtensionCases)
    check(c);
}

TEST(SniffContent, ZipContainerCutByTheHeadFallsBackToZip) {
  // The entry that would name the format lies past the head, so only the archive is seen.
  ByteVec head = cat({zip_local_entry("[Content_Types].xml", std::string(9000, 'x')),
                      zip_local_entry("word/document.xml", "<w/>")});
  head.resize(kSniffHeadBytes);
  EXPECT_EQ(sniff_content("a.zip", head).mime, "application/zip");
}

}  // namespace
}  // namespace qm::media
