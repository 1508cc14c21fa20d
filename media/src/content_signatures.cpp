/*
 * Recognises a content type by running the leading bytes of a file through one ordered table of
 * MIME types and match functions. detect_content_type returns the first row that matches, so rows
 * with a narrow test stand before rows that accept the same bytes more broadly. Most tests compare
 * fixed bytes at fixed offsets; the others read a few header fields, list zip entries or skip
 * leading blanks before markup. The matchers share no state, and a head too short for a test
 * simply fails it.
 */
#include "content_signatures.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "byte_view.h"
#include "qm/core/util/text.h"
#include "zip_entries.h"

namespace qm::media {
namespace {

using bytes::Bytes;
using bytes::has_at;

// The three signatures are a local entry, the end record of an archive without entries, and a
// spanned archive's marker. The document tests below accept the first one only, since they need an
// entry to look at.
bool is_zip(Bytes h) {
  return has_at(h, 0, "PK\x03\x04") || has_at(h, 0, "PK\x05\x06") || has_at(h, 0, "PK\x07\x08");
}

// The zip-based document formats name themselves in a first, stored entry "mimetype".
bool zip_mimetype_first(Bytes h, std::string_view mime) {
  // A local header is 30 bytes long, so the name "mimetype" fills 30 to 37 and the data begins at
  // 38, provided that the entry has no extra field. The type is compared as a prefix, without
  // regard to the entry's length. An EPUB missed here is tried again by the later row that goes
  // through the entry list.
  return has_at(h, 0, "PK\x03\x04") && has_at(h, 30, "mimetype") && has_at(h, 38, mime);
}

bool zip_has_stored_mimetype(Bytes h, std::string_view mime) {
  if (!has_at(h, 0, "PK\x03\x04"))
    return false;
  for (const ZipEntry& e : zip_entries_in_head(h)) {
    // The size test turns the prefix comparison into equality. Without it a text template, whose
    // 48-byte type is the 39-byte "application/vnd.oasis.opendocument.text" plus "-template",
    // would pass as a plain text document.
    if (e.name == "mimetype" && has_at(e.stored, 0, mime) && e.stored.size() == mime.size()) {
      return true;
    }
  }
  return false;
}

// Looks for a folder such as "word/" among the entries found in the head, at any position. An
// archive in which none is found can still reach the general zip row.
bool zip_has_entry_prefix(Bytes h, std::string_view prefix) {
  if (!has_at(h, 0, "PK\x03\x04"))
    return false;
  const auto entries = zip_entries_in_head(h);
  return std::any_of(entries.begin(), entries.end(),
                     [&](const ZipEntry& e) { return e.name.starts_with(prefix); });
}

// Offset of the PE header named by the DOS header, when "PE\0\0" is there.
std::optional<std::size_t> pe_header(Bytes h) {
  if (!has_at(h, 0, "MZ"))
    return std::nullopt;
  // The DOS header keeps the file offset of the PE header at 0x3C. An offset beyond the head makes
  // has_at fail, so such a file is not recognised as PE.
  const auto at = bytes::le32(h, 0x3C);
  if (!at || !has_at(h, *at, std::string_view("PE\0\0", 4)))
    return std::nullopt;
  return *at;
}

// Gives false for both values of `want_dll` when there is no PE header or the field lies past the
// head; a false result therefore does not mean the opposite kind of PE file.
bool pe_characteristic_dll(Bytes h, bool want_dll) {
  const auto pe = pe_header(h);
  if (!pe)
    return false;
  // The characteristics follow the 4-byte signature and 18 bytes of the COFF header: 4 + 18 = 22.
  const auto characteristics = bytes::le16(h, *pe + 22);
  if (!characteristics)
    return false;
  constexpr std::uint16_t kImageFileDll = 0x2000;
  return ((*characteristics & kImageFileDll) != 0) == want_dll;
}

bool java_class(Bytes h) {
  // Mach-O universal binaries share CA FE BA BE; there bytes 4..7 hold a small architecture
  // count, while a class file has its major version (45 or more) at 6..7.
  const auto major = bytes::be16(h, 6);
  // A universal binary with two architectures reads as 2 here and is left to mach_o, while a class
  // file of major version 52 passes. A head that ends before byte 8 has no version and goes to
  // mach_o as well.
  return has_at(h, 0, "\xCA\xFE\xBA\xBE") && major && *major >= 45;
}

// Covers the 32- and 64-bit magics in both byte orders and the universal one. The last is shared
// with class files, so java_class has to be asked first.
bool mach_o(Bytes h) {
  return has_at(h, 0, "\xFE\xED\xFA\xCE") || has_at(h, 0, "\xFE\xED\xFA\xCF") ||
         has_at(h, 0, "\xCE\xFA\xED\xFE") || has_at(h, 0, "\xCF\xFA\xED\xFE") ||
         has_at(h, 0, "\xCA\xFE\xBA\xBE");
}

// After the 4-byte magic come three version digits and a NUL, as in "dex\n035\0".
bool dex_like(Bytes h, std::string_view magic) {
  return has_at(h, 0, magic) && h.size() >= 8 && std::isdigit(h[4]) && std::isdigit(h[5]) &&
         std::isdigit(h[6]) && h[7] == 0;
}

// 0x30 0x82 opens a DER sequence whose length takes the next two bytes, so an inner sequence of
// the same form starts at byte 4. The lengths themselves are not compared.
bool der_certificate(Bytes h) {
  return h.size() >= 6 && h[0] == 0x30 && h[1] == 0x82 && h[4] == 0x30 && h[5] == 0x82;
}

// An object file has no magic beyond its two-byte machine number, which other data can easily
// begin with. The further conditions, 1 to 511 sections and an optional header of size 0, make a
// chance match less likely.
bool coff_object(Bytes h) {
  const auto machine = bytes::le16(h, 0);
  const auto sections = bytes::le16(h, 2);
  const auto optional_header = bytes::le16(h, 16);
  if (!machine || !sections || !optional_header || h.size() < 20)
    return false;
  constexpr std::array<std::uint16_t, 4> kMachines = {0x014C, 0x8664, 0xAA64, 0x01C4};
  const bool known = std::find(kMachines.begin(), kMachines.end(), *machine) != kMachines.end();
  return known && *sections > 0 && *sections < 512 && *optional_header == 0;
}

bool tiff_header(Bytes h) {
  // The explicit length 4 keeps the NUL in the pattern; built from the bare literal, "II*\0" would
  // shrink to three bytes and "MM\0*" to two.
  return has_at(h, 0, std::string_view("II*\0", 4)) || has_at(h, 0, std::string_view("MM\0*", 4));
}

// The "CR" marker sits directly after the 8-byte TIFF header. tiff refuses a 'C' there, so the two
// tests cannot both match.
bool canon_cr2(Bytes h) {
  return h.size() >= 10 && tiff_header(h) && h[8] == 'C' && h[9] == 'R';
}

bool tiff(Bytes h) {
  return h.size() >= 10 && tiff_header(h) && h[8] != 'C' && h[9] != 'R';
}

// An ISO base media "ftyp" box wholly inside the head, with its major brand.
std::optional<std::string_view> ftyp_major_brand(Bytes h) {
  // The 16 bytes hold the box size, its type, the major brand and the minor version. The size
  // field is not tested here; heif does that itself. The returned view points into the head.
  if (h.size() < 16 || !has_at(h, 4, "ftyp"))
    return std::nullopt;
  return std::string_view(reinterpret_cast<const char*>(h.data() + 8), 4);
}

bool ftyp_has_compatible(Bytes h, std::string_view brand) {
  const auto box = bytes::be32(h, 0);
  if (!box || *box > h.size())
    return false;
  // Compatible brands fill the box from byte 16 in steps of four, and the box size counts from
  // byte 0. A box of 24 bytes thus has two, at 16 and 20; a size below 20 gives none.
  for (std::size_t at = 16; at + 4 <= *box; at += 4) {
    if (has_at(h, at, brand))
      return true;
  }
  return false;
}

bool heif(Bytes h) {
  const auto brand = ftyp_major_brand(h);
  const auto box = bytes::be32(h, 0);
  // `box` can be dereferenced because a brand is returned only for heads of at least 16 bytes, so
  // `!brand` must be tested first.
  if (!brand || *box > h.size())
    return false;
  if (*brand == "heic" || *brand == "heix")
    return true;
  // These two major brands name the general HEIF container, not the codec, so "heic" must also be
  // among the compatible brands.
  return (*brand == "mif1" || *brand == "msf1") && ftyp_has_compatible(h, "heic");
}

// Compares the major brand alone; the compatible brands are not consulted.
bool ftyp_brand_in(Bytes h, std::initializer_list<std::string_view> brands) {
  const auto brand = ftyp_major_brand(h);
  return brand && std::find(brands.begin(), brands.end(), *brand) != brands.end();
}

bool ebml_doctype(Bytes h, std::string_view doctype) {
  // The document type is searched for as plain text near the start instead of walking the EBML
  // elements to it.
  return has_at(h, 0, "\x1A\x45\xDF\xA3") && bytes::contains(h, doctype, 64);
}

// Looks at the type of the first box, at byte 4 behind its size, because QuickTime files may start
// without an "ftyp" box.
bool quicktime(Bytes h) {
  return has_at(h, 4, "ftypqt  ") || has_at(h, 4, "moov") || has_at(h, 4, "mdat") ||
         has_at(h, 4, "wide") || has_at(h, 4, "free") || has_at(h, 4, "skip");
}

bool mpeg_video(Bytes h) {
  return h.size() >= 4 && h[0] == 0 && h[1] == 0 && h[2] == 1 && h[3] >= 0xB0 && h[3] <= 0xBF;
}

bool mpeg_audio_frame(Bytes h) {
  // Frame sync with layer III or II, MPEG-1 or MPEG-2; AAC's ADTS (layer 0) has its own row.
  return h.size() >= 2 && h[0] == 0xFF &&
         (h[1] == 0xFB || h[1] == 0xF3 || h[1] == 0xF2 || h[1] == 0xFA || h[1] == 0xFD ||
          h[1] == 0xF5);
}

bool msword(Bytes h) {
  const bool ole = has_at(h, 0, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1");
  // The Word binary format's file information block usually fills the first sector.
  return (ole && has_at(h, 512, "\xEC\xA5\xC1\x00")) || has_at(h, 0, "\xDB\xA5\x2D\x00");
}

bool embedded_opentype(Bytes h) {
  // "LP" alone is too short to identify a font, so the version field must hold one of three known
  // values too.
  const auto version = bytes::le32(h, 8);
  return has_at(h, 34, "LP") && version &&
         (*version == 0x00010000 || *version == 0x00020001 || *version == 0x00020002);
}

bool cpio(Bytes h) {
  // The last two patterns are the binary form of the same magic: octal 070707 is 0x71C7, stored in
  // either byte order.
  return has_at(h, 0, "070707") || has_at(h, 0, "070701") || has_at(h, 0, "070702") ||
         has_at(h, 0, "\xC7\x71") || has_at(h, 0, "\x71\xC7");
}

// Returns the offset of the first byte after an optional UTF-8 byte order mark and blanks. For a
// head of nothing else that is h.size(), where every non-empty pattern fails.
std::size_t skip_leading_space(Bytes h) {
  std::size_t p = has_at(h, 0, "\xEF\xBB\xBF") ? 3 : 0;
  while (p < h.size() &&
         (h[p] == ' ' || h[p] == '\t' || h[p] == '\r' || h[p] == '\n' || h[p] == '\f')) {
    ++p;
  }
  return p;
}

// `lower` must already be in lower case, since only the head's bytes are folded.
bool has_at_nocase(Bytes h, std::size_t offset, std::string_view lower) {
  if (offset > h.size() || lower.size() > h.size() - offset)
    return false;
  for (std::size_t i = 0; i < lower.size(); ++i) {
    if (ascii_lower(static_cast<char>(h[offset + i])) != lower[i])
      return false;
  }
  return true;
}

bool html(Bytes h) {
  static constexpr std::array<std::string_view, 14> kTags = {
      "<!doctype html", "<html",  "<head", "<script", "<iframe", "<h1", "<div",
      "<font",          "<table", "<a",    "<style",  "<title",  "<b",  "<body"};
  const std::size_t p = skip_leading_space(h);
  for (std::string_view tag : kTags) {
    if (!has_at_nocase(h, p, tag))
      continue;
    const std::size_t after = p + tag.size();
    // The delimiter keeps short tags from matching longer names: "<br>" begins with "<b", but the
    // next byte is 'r', so the loop goes on and finds nothing. A tag that ends exactly at the end
    // of the head does not count.
    if (after < h.size() && (h[after] == ' ' || h[after] == '>'))
      return true;
  }
  return has_at(h, p, "<!--");
}

bool xml(Bytes h) {
  // html looks only at the first markup, so a page that opens with an XML declaration is reported
  // as XML.
  return has_at(h, skip_leading_space(h), "<?xml");
}

bool shell_script(Bytes h) {
  static constexpr std::array<std::string_view, 14> kInterpreters = {
      "#!/bin/sh",          "#!/bin/bash",          "#!/usr/bin/sh",     "#!/usr/bin/bash",
      "#!/bin/zsh",         "#!/usr/bin/zsh",       "#!/bin/dash",       "#!/bin/ksh",
      "#!/bin/csh",         "#!/bin/tcsh",          "#!/usr/bin/env sh", "#!/usr/bin/env bash",
      "#!/usr/bin/env zsh", "#!/usr/local/bin/bash"};
  for (std::string_view interpreter : kInterpreters) {
    if (!has_at(h, 0, interpreter))
      continue;
    const std::size_t after = interpreter.size();
    // A successful has_at means that `after` is at most h.size(), and the equality test comes
    // first, so h[after] is in range. The delimiter stops "#!/bin/sh" from claiming a longer
    // interpreter name.
    if (after == h.size() || h[after] == ' ' || h[after] == '\n' || h[after] == '\r')
      return true;
  }
  return false;
}

// One table row. `matches` is a plain function pointer, so a lambda used here cannot capture
// anything.
struct Signature {
  std::string_view mime;
  bool (*matches)(Bytes);
};

// Taking the length from sizeof keeps embedded and trailing NULs while dropping the terminator.
// Measured as a C string, "\0asm" would be empty and match every file.
#define QM_AT(offset, text) \
  [](Bytes h) { return has_at(h, offset, std::string_view(text, sizeof(text) - 1)); }

constexpr std::string_view kPe = "application/vnd.microsoft.portable-executable";
constexpr std::string_view kExe = "application/x-executable";
constexpr std::string_view kCert = "application/x-x509-ca-cert";
constexpr std::string_view kEpub = "application/epub+zip";

// Order decides between overlapping rows: Opus precedes Ogg, Debian packages precede Unix
// archives, Word precedes OLE storage, and the zip-based documents precede plain zip. Place a new
// row before any broader one that accepts the same bytes. Some literals are split because a hex
// escape swallows following hex digits, as "\x7F" would the E of "ELF".
const Signature kSignatures[] = {
    {"application/wasm", QM_AT(0, "\0asm")},
    {kExe, QM_AT(0,
                 "\x7F"
                 "ELF")},
    {kPe, [](Bytes h) { return pe_characteristic_dll(h, false); }},
    {kPe, [](Bytes h) { return pe_characteristic_dll(h, true); }},
    {"application/java", java_class},
    {"application/x-llvm",
     [](Bytes h) { return has_at(h, 0, "BC\xC0\xDE") || has_at(h, 0, "\xDE\xC0\x17\x0B"); }},
    {"application/x-mach-binary", mach_o},
    {"application/vnd.android.dex", [](Bytes h) { return dex_like(h, "dex\n"); }},
    {"application/vnd.android.dey", [](Bytes h) { return dex_like(h, "dey\n"); }},
    {kCert, der_certificate},
    {kExe, coff_object},
    {kCert, QM_AT(0, "-----BEGIN ")},
    {"application/x-qemu-disk", QM_AT(0, "QFI\xFB")},
    {kEpub, [](Bytes h) { return zip_mimetype_first(h, kEpub); }},
    {"application/x-mobipocket-ebook", QM_AT(60, "BOOKMOBI")},
    {"image/jpeg", QM_AT(0, "\xFF\xD8\xFF")},
    {"image/jp2", QM_AT(0, "\0\0\0\x0CjP  \r\n\x87\n")},
    {"image/png", QM_AT(0, "\x89PNG")},
    {"image/gif", QM_AT(0, "GIF")},
    {"image/webp", QM_AT(8, "WEBP")},
    {"image/x-canon-cr2", canon_cr2},
    {"image/tiff", tiff},
    {"image/bmp", QM_AT(0, "BM")},
    {"image/vnd.ms-photo", QM_AT(0, "II\xBC")},
    {"image/vnd.adobe.photoshop", QM_AT(0, "8BPS")},
    {"image/vnd.microsoft.icon", QM_AT(0, "\0\0\x01\0")},
    {"image/heif", heif},
    {"image/avif",
     [](Bytes h) {
       return ftyp_brand_in(h, {"avif", "avis"});
     }},
    {"image/jxl", QM_AT(0, "\0\0\0\x0CJXL \r\n\x87\n")},
    {"image/jxl", QM_AT(0, "\xFF\x0A")},
    {"image/openraster", [](Bytes h) { return zip_mimetype_first(h, "image/openraster"); }},
    {"image/vnd.djvu", [](Bytes h) { return has_at(h, 0, "AT&TFORM") && has_at(h, 12, "DJV"); }},
    {"image/vnd.dwg", QM_AT(0, "AC10")},
    {"video/mp4",
     [](Bytes h) {
       return ftyp_brand_in(h, {"isom", "iso2", "iso4", "iso5", "iso6", "mp41", "mp42", "avc1",
                                "dash", "mmp4", "MSNV", "NDAS", "3gp4", "3gp5", "3gp6", "3g2a"});
     }},
    {"video/x-m4v",
     [](Bytes h) {
       // Brands are four bytes long, so shorter names need their padding space.
       return ftyp_brand_in(h, {"M4V ", "M4VH", "M4VP"});
     }},
    {"video/x-matroska", [](Bytes h) { return ebml_doctype(h, "matroska"); }},
    {"video/webm", [](Bytes h) { return ebml_doctype(h, "webm"); }},
    {"video/quicktime", quicktime},
    {"video/x-msvideo", [](Bytes h) { return has_at(h, 0, "RIFF") && has_at(h, 8, "AVI "); }},
    {"video/x-ms-wmv", QM_AT(0, "\x30\x26\xB2\x75\x8E\x66\xCF\x11")},
    {"video/mpeg", mpeg_video},
    {"video/x-flv", QM_AT(0, "FLV\x01")},
    {"audio/midi", QM_AT(0, "MThd")},
    {"audio/mpeg", QM_AT(0, "ID3")},
    {"audio/mpeg", mpeg_audio_frame},
    {"audio/m4a",
     [](Bytes h) {
       return ftyp_brand_in(h, {"M4A ", "F4A "});
     }},
    {"audio/opus", [](Bytes h) { return has_at(h, 0, "OggS") && has_at(h, 28, "OpusHead"); }},
    {"audio/ogg", QM_AT(0, "OggS")},
    {"audio/x-flac", QM_AT(0, "fLaC")},
    {"audio/x-wav", [](Bytes h) { return has_at(h, 0, "RIFF") && has_at(h, 8, "WAVE"); }},
    {"audio/amr", QM_AT(0, "#!AMR\n")},
    {"audio/aac", [](Bytes h) { return has_at(h, 0, "\xFF\xF1") || has_at(h, 0, "\xFF\xF9"); }},
    {"audio/x-aiff", [](Bytes h) { return has_at(h, 0, "FORM") && has_at(h, 8, "AIFF"); }},
    {"audio/x-dsf", QM_AT(0, "DSD ")},
    {"audio/x-ape", QM_AT(0, "MAC ")},
    {"application/font-woff", QM_AT(0, "wOFF")},
    {"application/font-woff", QM_AT(0, "wOF2")},
    {"application/font-sfnt", QM_AT(0, "\0\x01\0\0\0")},
    {"application/font-sfnt", QM_AT(0, "OTTO\0")},
    {"application/msword", msword},
    {"application/vnd.openxmlformats-officedocument.wordprocessingml.document",
     [](Bytes h) { return zip_has_entry_prefix(h, "word/"); }},
    {"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet",
     [](Bytes h) { return zip_has_entry_prefix(h, "xl/"); }},
    {"application/vnd.openxmlformats-officedocument.presentationml.presentation",
     [](Bytes h) { return zip_has_entry_prefix(h, "ppt/"); }},
    {"application/vnd.oasis.opendocument.text",
     [](Bytes h) { return zip_has_stored_mimetype(h, "application/vnd.oasis.opendocument.text"); }},
    {"application/vnd.oasis.opendocument.spreadsheet",
     [](Bytes h) {
       return zip_has_stored_mimetype(h, "application/vnd.oasis.opendocument.spreadsheet");
     }},
    {"application/vnd.oasis.opendocument.presentation",
     [](Bytes h) {
       return zip_has_stored_mimetype(h, "application/vnd.oasis.opendocument.presentation");
     }},
    {kEpub, [](Bytes h) { return zip_has_stored_mimetype(h, kEpub); }},
    {"application/zip", is_zip},
    {"application/x-tar", QM_AT(257, "ustar")},
    {"application/x-par2", QM_AT(0, "PAR2\0PKT")},
    {"application/vnd.rar", QM_AT(0, "Rar!\x1A\x07")},
    {"application/gzip", QM_AT(0, "\x1F\x8B\x08")},
    {"application/x-bzip2", QM_AT(0, "BZh")},
    {"application/vnd.bzip3", QM_AT(0, "BZ3v1")},
    {"application/x-7z-compressed", QM_AT(0, "7z\xBC\xAF\x27\x1C")},
    {"application/x-xz", QM_AT(0,
                               "\xFD"
                               "7zXZ\0")},
    {"application/pdf", [](Bytes h) { return bytes::contains(h, "%PDF", 1024); }},
    {"application/x-shockwave-flash",
     [](Bytes h) { return has_at(h, 0, "FWS") || has_at(h, 0, "CWS") || has_at(h, 0, "ZWS"); }},
    {"application/rtf", QM_AT(0, "{\\rtf")},
    {"application/octet-stream", embedded_opentype},
    {"application/postscript", QM_AT(0, "%!")},
    {"application/vnd.sqlite3", QM_AT(0, "SQLite format 3\0")},
    {"application/x-nintendo-nes-rom", QM_AT(0, "NES\x1A")},
    {"application/x-google-chrome-extension", QM_AT(0, "Cr24")},
    {"application/vnd.ms-cab-compressed",
     [](Bytes h) { return has_at(h, 0, "MSCF") || has_at(h, 0, "ISc("); }},
    {"application/vnd.debian.binary-package", QM_AT(0, "!<arch>\ndebian-binary")},
    {"application/x-unix-archive", QM_AT(0, "!<arch>\n")},
    {"application/x-compress",
     [](Bytes h) { return has_at(h, 0, "\x1F\x9D") || has_at(h, 0, "\x1F\xA0"); }},
    {"application/x-lzip", QM_AT(0, "LZIP")},
    {"application/x-rpm", QM_AT(0, "\xED\xAB\xEE\xDB")},
    {"application/dicom", QM_AT(128, "DICM")},
    {"application/zstd", QM_AT(0, "\x28\xB5\x2F\xFD")},
    {"application/x-lz4", QM_AT(0, "\x04\x22\x4D\x18")},
    {"application/x-ole-storage", QM_AT(0, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1")},
    {"application/x-cpio", cpio},
    {"text/html", html},
    {"text/xml", xml},
    {"text/x-shellscript", shell_script},
};

#undef QM_AT

}  // namespace

// The returned view refers to a string literal in the table and stays valid after `head` is gone.
// An empty head matches no row and gives nothing.
std::optional<std::string_view> detect_content_type(std::span<const std::uint8_t> head) {
  for (const Signature& s : kSignatures) {
    if (s.matches(head))
      return s.mime;
  }
  return std::nullopt;
}

}  // namespace qm::media
