// The chunk blobs of file content: layout, padding, the binding of each blob to its file,
// position and last flag, the checks on reading back, and the blob writer under contention and
// on a disk that fails the flush of a folder.
#include "qm/core/files/file_chunks.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "qm/core/crypto/aad.h"
#include "qm/core/files/blob_id.h"
#include "qm/core/util/hex.h"
#include "qm/core/util/sha256.h"
#include "qm/core/vault/blob_store.h"
#include "qm/testing/file_modes.h"
#include "qm/testing/files.h"
#include "qm/testing/folder_flush_fault.h"
#include "qm/testing/program_run.h"
#include "qm/testing/temp_dir.h"

namespace qm::core {
namespace {

namespace fs = std::filesystem;
using FK = FileError::Kind;

constexpr const char* kItemId = "0190a3e4-0000-7000-8000-00000000f11e";

Bytes pattern(std::size_t size, std::uint8_t seed = 7) {
  Bytes out(size);
  std::uint32_t x = seed;
  for (auto& b : out) {
    x = x * 1103515245u + 12345u;
    b = static_cast<std::uint8_t>(x >> 16);
  }
  return out;
}

// Hands the content out in pieces of an awkward size, as a pipe or a slow disk would.
class PieceSource final : public ContentSource {
 public:
  PieceSource(const Bytes& bytes, std::size_t piece) : bytes_(bytes), piece_(piece) {}
  FileResult<std::size_t> read(std::span<std::uint8_t> out) override {
    const std::size_t n = std::min({out.size(), piece_, bytes_.size() - at_});
    std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(at_), n, out.begin());
    at_ += n;
    return n;
  }

 private:
  const Bytes& bytes_;
  std::size_t piece_;
  std::size_t at_ = 0;
};

std::vector<fs::path> files_under(const fs::path& dir) {
  std::vector<fs::path> out;
  std::error_code ec;
  if (fs::exists(dir))
    for (const auto& e : fs::recursive_directory_iterator(dir, ec))
      if (e.is_regular_file())
        out.push_back(e.path());
  return out;
}

class FileChunksTest : public ::testing::Test {
 protected:
  FileManifest manifest_of(const SealedContent& sealed, ContentPart part = ContentPart::kFile) {
    FileManifest m;
    m.item_id = kItemId;
    m.chunks = sealed.chunks;
    m.sha256 = sealed.sha256;
    m.file_key = key_.clone();
    m.size = sealed.size;
    m.part = part;
    return m;
  }
  fs::path file_of(const std::string& id) { return *blob_path(blobs_, id); }

  test::TempDir dir_{"file-chunks"};
  fs::path blobs_ = dir_ / "blobs";
  Key32 key_ = *random_key32();
};

TEST_F(FileChunksTest, ChunkLayoutAndPaddingBySize) {
  constexpr std::size_t kMiB4 = kChunkSize;
  const struct {
    std::size_t size;
    std::vector<std::uint64_t> blob_sizes;
  } cases[] = {
      {0, {65536 + 41}},
      {1, {65536 + 41}},
      {65536, {65536 + 41}},
      {65537, {131072 + 41}},
      {kMiB4, {kMiB4 + 41}},
      {kMiB4 + 1, {kMiB4 + 41, 65536 + 41}},
      {2 * kMiB4 + 70000, {kMiB4 + 41, kMiB4 + 41, 131072 + 41}},
  };
  // Pieces larger and smaller than the reader's own steps.
  for (const std::size_t piece : {std::size_t{777777}, std::size_t{100003}})
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << c.size << " in pieces of " << piece);
      const Bytes content = pattern(c.size);
      PieceSource source(content, piece);
      auto streamed = file_seal_chunks(blobs_, kItemId, key_, source);
      ASSERT_TRUE(streamed.ok()) << streamed.error().message();
      auto held = file_seal_bytes(blobs_, kItemId, key_, content);
      ASSERT_TRUE(held.ok()) << held.error().message();
      for (const SealedContent* sealed : {&*streamed, &*held}) {
        EXPECT_EQ(sealed->chunk_sizes, c.blob_sizes);
        EXPECT_EQ(sealed->size, c.size);
        EXPECT_EQ(sealed->sha256, sha256_hex(content));
        for (std::size_t i = 0; i < sealed->chunks.size(); ++i) {
          EXPECT_TRUE(blob_id_valid(sealed->chunks[i]));
          EXPECT_EQ(fs::file_size(file_of(sealed->chunks[i])), c.blob_sizes[i]);
        }
        auto back = file_read_chunks(blobs_, manifest_of(*sealed));
        ASSERT_TRUE(back.ok()) << back.error().message();
        EXPECT_TRUE(back->equals(content));
      }
    }
  // Every blob has an id of its own; nothing but blobs is left in the folder.
  for (const fs::path& f : files_under(blobs_))
    EXPECT_TRUE(blob_id_valid(f.filename().string())) << f;
}

// The padding of a last chunk is zeros, also when its buffer held an earlier chunk of the same
// file: chunks of a file of several take turns in a few buffers.
TEST_F(FileChunksTest, TheLastChunksPaddingIsZerosAfterManyChunks) {
  for (const std::size_t whole : {1u, 2u, 3u, 4u, 6u}) {
    SCOPED_TRACE(whole);
    const Bytes content = pattern(whole * kChunkSize + 1000, static_cast<std::uint8_t>(whole));
    PieceSource source(content, kChunkSize);
    const auto sealed = file_seal_chunks(blobs_, kItemId, key_, source);
    ASSERT_TRUE(sealed.ok()) << sealed.error().message();
    ASSERT_EQ(sealed->chunks.size(), whole + 1);
    const std::string blob = test::read_file(file_of(sealed->chunks.back()));
    const auto plain = chunk_open(key_, kItemId, whole, 1, Bytes(blob.begin(), blob.end()));
    ASSERT_TRUE(plain.ok());
    Bytes expected(content.end() - 1000, content.end());
    expected.resize(kChunkPaddingUnit);
    EXPECT_TRUE(plain->equals(expected));
  }
}

TEST_F(FileChunksTest, AFileOverTheLimitLeavesNoBlobs) {
  // A source that never ends: sealing stops once the content passes 200 MiB.
  class Endless final : public ContentSource {
   public:
    FileResult<std::size_t> read(std::span<std::uint8_t> out) override {
      std::fill(out.begin(), out.end(), std::uint8_t{0x5a});
      return out.size();
    }
  } endless;
  auto sealed = file_seal_chunks(blobs_, kItemId, key_, endless);
  ASSERT_FALSE(sealed.ok());
  EXPECT_EQ(sealed.error().kind(), FK::kTooLarge);
  EXPECT_EQ(sealed.error().message(), "文件超过 200 MB 上限");
  EXPECT_TRUE(files_under(blobs_).empty());

  // A source that fails after three whole chunks, some of which are written by then.
  class Failing final : public ContentSource {
   public:
    FileResult<std::size_t> read(std::span<std::uint8_t> out) override {
      if (given_ >= 3 * kChunkSize)
        return FileError::io_errno(EIO);
      const std::size_t n = std::min(out.size(), 3 * kChunkSize - given_);
      std::fill_n(out.begin(), n, std::uint8_t{0x33});
      given_ += n;
      return n;
    }
    std::size_t given_ = 0;
  } failing;
  sealed = file_seal_chunks(blobs_, kItemId, key_, failing);
  ASSERT_FALSE(sealed.ok());
  EXPECT_EQ(sealed.error().message(), "读写文件失败：Input/output error");
  EXPECT_TRUE(files_under(blobs_).empty());
}

// Blobs are written beside the sealing of the next chunk: a write that fails still fails the
// whole sealing, however many chunks follow it.
TEST_F(FileChunksTest, ABlobThatCannotBeWrittenFailsTheSealing) {
  test::write_file(blobs_, "not a folder");
  for (const std::size_t size : {std::size_t{10}, 3 * kChunkSize}) {
    SCOPED_TRACE(size);
    const Bytes content = pattern(size);
    PieceSource source(content, kChunkSize);
    auto streamed = file_seal_chunks(blobs_, kItemId, key_, source);
    ASSERT_FALSE(streamed.ok());
    EXPECT_EQ(streamed.error().kind(), FK::kIo);
    auto held = file_seal_bytes(blobs_, kItemId, key_, content);
    ASSERT_FALSE(held.ok());
    EXPECT_EQ(held.error().kind(), FK::kIo);
  }
  EXPECT_EQ(test::read_file(blobs_), "not a folder");
}

TEST_F(FileChunksTest, BlobsAreBoundToTheirFilePositionAndPart) {
  const Bytes content = pattern(kChunkSize + 5000);
  const SealedContent sealed = *file_seal_bytes(blobs_, kItemId, key_, content);
  const auto thumb = derived_blob_store(blobs_, kItemId, ContentPart::kThumb, key_, pattern(900));
  ASSERT_TRUE(thumb.ok());

  const auto read_with = [&](auto change) {
    FileManifest m = manifest_of(sealed);
    change(m);
    auto r = file_read_chunks(blobs_, m);
    return r.ok() ? std::string("ok") : r.error().message();
  };
  const std::string crypto = CryptoError(CryptoError::Kind::kDecrypt).message();
  EXPECT_EQ(read_with([](FileManifest&) {}), "ok");
  EXPECT_EQ(read_with([](FileManifest& m) { std::swap(m.chunks[0], m.chunks[1]); }), crypto);
  EXPECT_EQ(read_with([&](FileManifest& m) { m.chunks[1] = thumb->first; }), crypto);
  EXPECT_EQ(read_with([](FileManifest& m) { m.item_id = "0190a3e4-0000-7000-8000-00000000f11f"; }),
            crypto);
  EXPECT_EQ(read_with([](FileManifest& m) { m.part = ContentPart::kPreview; }), crypto);
  EXPECT_EQ(read_with([](FileManifest& m) { m.chunks.pop_back(); }), crypto);  // last flag
  EXPECT_EQ(read_with([](FileManifest& m) { m.file_key = *random_key32(); }), crypto);
  const std::string integrity = "文件内容校验失败，可能已损坏";
  EXPECT_EQ(read_with([](FileManifest& m) { m.size += 1; }), integrity);
  EXPECT_EQ(read_with([](FileManifest& m) { m.size -= 1; }), integrity);  // by the digest
  EXPECT_EQ(read_with([](FileManifest& m) { m.sha256 = sha256_hex(std::string_view("x")); }),
            integrity);
  EXPECT_EQ(read_with([](FileManifest& m) { m.sha256.reset(); }), "ok");

  // The thumbnail opens as its own part, index 0 and last.
  FileManifest t = manifest_of(sealed, ContentPart::kThumb);
  t.chunks = {thumb->first};
  t.size = 900;
  t.sha256.reset();
  auto image = file_read_chunks(blobs_, t);
  ASSERT_TRUE(image.ok());
  EXPECT_TRUE(image->equals(pattern(900)));
  EXPECT_EQ(thumb->second, 65536u + 41);
}

TEST_F(FileChunksTest, MissingAndUnreadableBlobs) {
  const SealedContent sealed = *file_seal_bytes(blobs_, kItemId, key_, pattern(10));
  const fs::path blob = file_of(sealed.chunks[0]);
  fs::remove(blob);
  auto r = file_read_chunks(blobs_, manifest_of(sealed));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().kind(), FK::kNotLocal);
  fs::create_directory(blob);  // there, but not a file that can be read
  r = file_read_chunks(blobs_, manifest_of(sealed));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().kind(), FK::kIo);
  FileManifest bad = manifest_of(sealed);
  bad.chunks[0] = "../../x";
  r = file_read_chunks(blobs_, bad);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message(), "数据损坏：chunks");
}

// The whole read opens chunks side by side, each in its place; what it answers is what reading
// the chunks one by one would: the first failing chunk's error, and a last chunk padded by
// another writer read like any other.
TEST_F(FileChunksTest, AWholeReadFailsAsItsFirstFailingChunk) {
  const Bytes content = pattern(2 * kChunkSize + 70000);
  const std::string integrity = "文件内容校验失败，可能已损坏";
  const std::string crypto = CryptoError(CryptoError::Kind::kDecrypt).message();
  const auto truncate = [](const fs::path& f) { fs::resize_file(f, fs::file_size(f) - 1); };
  const struct {
    const char* what;
    std::function<void(const SealedContent&, FileManifest&)> change;
    std::string expected;
  } cases[] = {
      {"untouched", [](auto&, auto&) {}, "ok"},
      {"second missing, last damaged",
       [&](const SealedContent& s, FileManifest&) {
         fs::remove(file_of(s.chunks[1]));
         truncate(file_of(s.chunks[2]));
       },
       FileError(FK::kNotLocal).message()},
      {"last one byte short",
       [&](const SealedContent& s, FileManifest&) { truncate(file_of(s.chunks[2])); }, crypto},
      {"first not a file",
       [&](const SealedContent& s, FileManifest&) {
         fs::remove(file_of(s.chunks[0]));
         fs::create_directory(file_of(s.chunks[0]));
       },
       FileError::io_errno(EINVAL).message()},
      {"last padded to four units by another writer",
       [&](const SealedContent& s, FileManifest&) {
         SecretBytes tail(std::span<const std::uint8_t>(content).subspan(2 * kChunkSize));
         tail.resize(4 * kChunkPaddingUnit);
         const Bytes sealed = *chunk_seal(key_, kItemId, 2, true, tail);
         ASSERT_TRUE(blob_write(blobs_, s.chunks[2], sealed).ok());
       },
       "ok"},
      {"recorded size within the last chunk's padding",
       [](const SealedContent&, FileManifest& m) { m.size -= 65000; }, integrity},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const SealedContent sealed = *file_seal_bytes(blobs_, kItemId, key_, content);
    ASSERT_EQ(sealed.chunks.size(), 3u);
    FileManifest m = manifest_of(sealed);
    c.change(sealed, m);
    auto back = file_read_chunks(blobs_, m);
    EXPECT_EQ(back.ok() ? std::string("ok") : back.error().message(), c.expected);
    if (back.ok()) {
      EXPECT_TRUE(back->equals(content));
    }
  }
}

TEST_F(FileChunksTest, DerivedImagesAreOneChunkAtMost) {
  auto too_large = derived_blob_store(blobs_, kItemId, ContentPart::kPreview, key_,
                                      Bytes(kMaxDerivedImageSize + 1));
  ASSERT_FALSE(too_large.ok());
  EXPECT_EQ(too_large.error().kind(), FK::kTooLarge);
  EXPECT_TRUE(files_under(blobs_).empty());
  auto full = derived_blob_store(blobs_, kItemId, ContentPart::kPreview, key_,
                                 Bytes(kMaxDerivedImageSize, 1));
  ASSERT_TRUE(full.ok());
  EXPECT_EQ(full->second, kChunkSize + 41);
}

TEST_F(FileChunksTest, WritersOfOneBlobLeaveOneWholeBlob) {
  const std::string id = *blob_id_new();
  std::vector<Bytes> contents;
  for (std::uint8_t i = 0; i < 6; ++i)
    contents.push_back(pattern(1 << 20, i));
  std::vector<std::thread> writers;
  for (const Bytes& c : contents)
    writers.emplace_back([&, &c = c] { EXPECT_TRUE(blob_write(blobs_, id, c).ok()); });
  for (auto& w : writers)
    w.join();
  const std::string stored = test::read_file(file_of(id));
  EXPECT_TRUE(std::any_of(contents.begin(), contents.end(), [&](const Bytes& c) {
    return stored == std::string(c.begin(), c.end());
  }));
  EXPECT_EQ(files_under(blobs_).size(), 1u);  // no temporary file stays behind
}

// Every way a blob reaches the disk makes the blob directory and its sub-folder private, even
// under a umask that would leave them open to everyone.
TEST_F(FileChunksTest, BlobFoldersAreMadePrivate) {
  const struct {
    const char* name;
    std::function<DbResult<void>(const fs::path&, const std::string&, const Bytes&)> write;
  } writers[] = {
      {"blob_write", [](const fs::path& d, const std::string& id,
                        const Bytes& b) { return blob_write(d, id, b); }},
      {"blob_write_copy", [](const fs::path& d, const std::string& id,
                             const Bytes& b) { return blob_write_copy(d, id, b); }},
      {"batch",
       [](const fs::path& d, const std::string& id, const Bytes& b) -> DbResult<void> {
         BlobBatch batch(d);
         QM_TRY(batch.add(id, b));
         return batch.commit();
       }},
  };
  const mode_t was = ::umask(0);
  for (const auto& w : writers) {
    SCOPED_TRACE(w.name);
    const fs::path blobs = dir_ / w.name / "blobs";
    const std::string id = *blob_id_new();
    ASSERT_TRUE(w.write(blobs, id, pattern(100)).ok());
    EXPECT_EQ(test::mode_of(blobs), 0700u);
    EXPECT_EQ(test::mode_of(blob_path(blobs, id)->parent_path()), 0700u);
  }
  ::umask(was);
}

// A rename is kept through a crash only once its folder is flushed: when that flush fails the
// write fails with the system's error and no blob stays to be named by a row. A copy of a blob
// the server holds does not wait for the disk, and so does not see the failure.
TEST_F(FileChunksTest, AFolderFlushThatFailsFailsTheWriteAndLeavesNoBlob) {
  const struct {
    const char* name;
    std::function<DbResult<void>(const fs::path&)> write;
    bool flushes;
  } writers[] = {
      {"blob_write", [](const fs::path& d) { return blob_write(d, *blob_id_new(), pattern(100)); },
       true},
      {"batch of three",
       [](const fs::path& d) -> DbResult<void> {
         BlobBatch batch(d);
         for (int i = 0; i < 3; ++i)
           QM_TRY(batch.add(*blob_id_new(), pattern(100)));
         return batch.commit();
       },
       true},
      {"blob_write_copy",
       [](const fs::path& d) { return blob_write_copy(d, *blob_id_new(), pattern(100)); }, false},
  };
  for (const int error : {EIO, ENOSPC}) {
    for (const auto& w : writers) {
      SCOPED_TRACE(std::string(w.name) + " " + std::strerror(error));
      const fs::path blobs = dir_ / (w.name + std::to_string(error)) / "blobs";
      const test::FolderFlushFault fault(blobs, error);
      const auto written = w.write(blobs);
      if (!w.flushes) {
        EXPECT_TRUE(written.ok());
        continue;
      }
      ASSERT_FALSE(written.ok());
      EXPECT_EQ(written.error().message(), std::string("读写文件失败：") + std::strerror(error));
      EXPECT_GT(fault.failed(), 0);
      EXPECT_TRUE(files_under(blobs).empty());
    }
  }
  // The chunks of a file go through a batch; a file whose chunks are not all kept is not sealed.
  const test::FolderFlushFault fault(blobs_, EIO);
  const auto sealed = file_seal_bytes(blobs_, kItemId, key_, pattern(kChunkSize + 1));
  ASSERT_FALSE(sealed.ok());
  EXPECT_EQ(sealed.error().message(), "读写文件失败：Input/output error");
  EXPECT_TRUE(files_under(blobs_).empty());
}

// An opener that shares no code with ours: libsodium's XChaCha20-Poly1305 through PyNaCl.
TEST_F(FileChunksTest, AnIndependentOpenerReadsEachChunk) {
  constexpr const char* kPython = "/usr/bin/python3";
  QM_REQUIRE_PROGRAM(kPython);
  constexpr const char* kOpener = R"(
import sys, hashlib
from nacl.bindings import crypto_aead_xchacha20poly1305_ietf_decrypt as open_
blob = open(sys.argv[1], 'rb').read()
assert blob[0] == 1
plain = open_(blob[25:], bytes.fromhex(sys.argv[3]), blob[1:25], bytes.fromhex(sys.argv[2]))
print(len(plain), hashlib.sha256(plain).hexdigest())
)";
  const Bytes content = pattern(kChunkSize + 3);
  const SealedContent sealed = *file_seal_bytes(blobs_, kItemId, key_, content);
  ASSERT_EQ(sealed.chunks.size(), 2u);
  Bytes padded_tail(content.begin() + kChunkSize, content.end());
  padded_tail.resize(65536);
  const std::pair<Bytes, bool> expected[] = {
      {Bytes(content.begin(), content.begin() + kChunkSize), false}, {padded_tail, true}};
  for (std::size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const Bytes aad = aad_chunk(kItemId, i, expected[i].second ? 1 : 0);
    const auto run = test::run_program({kPython, "-c", kOpener, file_of(sealed.chunks[i]).string(),
                                        hex_encode(key_.view()), hex_encode(aad)});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.out, std::to_string(expected[i].first.size()) + " " +
                           sha256_hex(expected[i].first) + "\n");
  }
}

}  // namespace
}  // namespace qm::core
