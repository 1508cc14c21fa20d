// The sweep of blobs left by an import cut short, on a real vault file: one case per kind of
// leftover, each beside a stored file whose rows and blobs must come through untouched.
#include "qm/core/vault/blob_sweep.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "qm/core/vault/blob_store.h"
#include "qm/core/vault/file_manifest.h"
#include "qm/core/vault/file_rows.h"
#include "test_vault.h"

namespace qm::core {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

constexpr const char* kStoredId = "0190a3e4-0000-7000-8000-00000000f11e";
constexpr const char* kGoneItemId = "0190a3e4-0000-7000-8000-0000000dead0";
// The first two characters, 3f, are the folder that in_blobs puts this blob in.
constexpr const char* kLeftBlob = "3f2a61c0-5d4e-4b7a-9c1d-0e8f7a6b5c4d";
constexpr std::size_t kLeftSize = 4000;

// Fixture with one complete stored file, which each test expects to survive the sweep, and helpers
// that plant leftovers next to it.
class BlobSweepTest : public test::VaultFileTest {
 public:
  void SetUp() override {
    VaultFileTest::SetUp();
    // Five bytes more than kChunkSize take the content into a second chunk. Two chunks and the
    // thumbnail make the three blob rows that expect_stored_file_whole counts.
    content_ = Bytes(kChunkSize + 5, 0x41);
    sealed_ = *file_seal_bytes(vault().blob_dir(), kStoredId, file_key_, content_);
    const Bytes image(300, 0x42);
    const auto thumb =
        *derived_blob_store(vault().blob_dir(), kStoredId, ContentPart::kThumb, file_key_, image);
    thumb_ = DerivedBlob{thumb.first, "image/jpeg", thumb.second, image.size(), 20, 15};
    ASSERT_TRUE(vault_file_import(vault(), ImportedFile{kStoredId, file_key_, sealed_, thumb_,
                                                        std::nullopt, json{{"filename", "a.bin"}}})
                    .ok());
  }

  // The path a blob has in the vault: kLeftBlob gives 3f/ and then its full name under blob_dir().
  fs::path in_blobs(const std::string& name) {
    return vault().blob_dir() / name.substr(0, 2) / name;
  }
  fs::path beside_blobs(const std::string& name) const { return dir_ / name; }
  void plant_file(const fs::path& path) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << std::string(kLeftSize, 'x');
  }
  void plant_row(const std::string& blob_id, const std::string& item_id) {
    ASSERT_TRUE(blob_row_insert_pending(vault().db(), blob_id, item_id, 0, kLeftSize, 1).ok());
  }
  std::string rows_of(const std::string& blob_id) {
    return query("SELECT COUNT(*) FROM blobs WHERE blob_id = '" + blob_id + "'");
  }

  // The stored file: every row in place and the whole content read back.
  void expect_stored_file_whole() {
    EXPECT_EQ(
        query("SELECT COUNT(*) FROM blobs WHERE file_item_id = '" + std::string(kStoredId) + "'"),
        "3");
    auto manifest = file_manifest_load(vault(), kStoredId, ContentPart::kFile);
    ASSERT_TRUE(manifest.ok()) << manifest.error().message();
    auto back = file_read_chunks(vault().blob_dir(), *manifest);
    ASSERT_TRUE(back.ok()) << back.error().message();
    EXPECT_TRUE(back->equals(content_));
    EXPECT_TRUE(blob_exists(vault().blob_dir(), thumb_->blob_id));
  }

  // The stored file, sealed and imported as the import does.
  Key32 file_key_ = *random_key32();
  Bytes content_;
  SealedContent sealed_;
  std::optional<DerivedBlob> thumb_;
  // The test and the sweep share this object: a Claim opened on it here is what the sweep has to
  // respect.
  BlobClaims claims_;
};

struct SweepCase {
  const char* what;
  // Plants the leftover; gives the path that must be gone or stay.
  std::function<fs::path(BlobSweepTest&)> plant;
  bool claimed;  // the leftover's blob is held by an import under way
  bool stays;
  // In order: files removed that had no row, rows removed, bytes freed. A row removed together
  // with its file counts under the rows only.
  BlobSweep expected;
  std::string rows_after;  // of the leftover's blob id
};

class BlobSweepCases : public BlobSweepTest, public ::testing::WithParamInterface<SweepCase> {};

const std::vector<SweepCase> kCases = {
    {"a sealed blob no row names",
     [](BlobSweepTest& t) {
       t.plant_file(t.in_blobs(kLeftBlob));
       return t.in_blobs(kLeftBlob);
     },
     false, false, BlobSweep{1, 0, kLeftSize}, "0"},
    {"the temporary file of a blob write cut short",
     [](BlobSweepTest& t) {
       // A temporary name is the blob id, a dot, a suffix of 16 hex digits and .part.
       const fs::path part = t.in_blobs(std::string(kLeftBlob) + ".9c1d0e8f7a6b5c4d.part");
       t.plant_file(part);
       return part;
     },
     false, false, BlobSweep{1, 0, kLeftSize}, "0"},
    {"a row of an item that does not exist, with its file",
     [](BlobSweepTest& t) {
       // The file goes with its row, so the first number stays 0 while its 4000 bytes are still
       // counted.
       t.plant_row(kLeftBlob, kGoneItemId);
       t.plant_file(t.in_blobs(kLeftBlob));
       return t.in_blobs(kLeftBlob);
     },
     false, false, BlobSweep{0, 1, kLeftSize}, "0"},
    {"a row of an item that does not exist, its file already gone",
     [](BlobSweepTest& t) {
       // The row records kLeftSize bytes, but no file is planted and the expected byte count is 0:
       // freed bytes are those of files on disk, not those a row speaks of.
       t.plant_row(kLeftBlob, kGoneItemId);
       return t.in_blobs(kLeftBlob);
     },
     false, false, BlobSweep{0, 1, 0}, "0"},
    {"a blob an import under way has written",
     [](BlobSweepTest& t) {
       t.plant_file(t.in_blobs(kLeftBlob));
       return t.in_blobs(kLeftBlob);
     },
     true, true, BlobSweep{}, "0"},
    {"the temporary file of a blob an import under way is writing",
     [](BlobSweepTest& t) {
       // The claim names kLeftBlob alone, so the sweep has to recognise the temporary file by the
       // id at the start of its name.
       const fs::path part = t.in_blobs(std::string(kLeftBlob) + ".0123456789abcdef.part");
       t.plant_file(part);
       return part;
     },
     true, true, BlobSweep{}, "0"},
    {"a row an import under way holds before its item is stored",
     [](BlobSweepTest& t) {
       // Without the claim this is the same state as the row of a missing item above. The claim
       // alone keeps it, hence one row after the first sweep and none after the second.
       t.plant_row(kLeftBlob, kGoneItemId);
       t.plant_file(t.in_blobs(kLeftBlob));
       return t.in_blobs(kLeftBlob);
     },
     true, true, BlobSweep{}, "1"},
    {"a file that is not named as a blob",
     [](BlobSweepTest& t) {
       // The file lies in the very folder of a blob, so nothing but its name keeps it.
       const fs::path other = t.in_blobs(kLeftBlob).parent_path() / "notes.txt";
       t.plant_file(other);
       return other;
     },
     false, true, BlobSweep{}, "0"},
    {"a blob outside the folder of its first two characters",
     [](BlobSweepTest& t) {
       // in_blobs("00") is 00/00 under blob_dir() and serves as a folder here, so a valid blob
       // name ends up where its first two characters, 3f, do not lead.
       const fs::path elsewhere = t.in_blobs("00") / kLeftBlob;
       t.plant_file(elsewhere);
       return elsewhere;
     },
     false, true, BlobSweep{}, "0"},
    {"a link named as a blob",
     [](BlobSweepTest& t) {
       // The path returned is the target outside the blob folder, so the test sees whether a
       // removal reaches through the link. The empty BlobSweep asks that the link is not counted
       // either.
       const fs::path target = t.beside_blobs("outside");
       t.plant_file(target);
       fs::create_directories(t.in_blobs(kLeftBlob).parent_path());
       fs::create_symlink(target, t.in_blobs(kLeftBlob));
       return target;
     },
     false, true, BlobSweep{}, "0"},
};

TEST_P(BlobSweepCases, RemovesOnlyWhatNoRowAndNoImportHolds) {
  const SweepCase& c = GetParam();
  const fs::path leftover = c.plant(*this);
  // Held in an optional so that the claim can end in the middle of the test while claims_ lives
  // on.
  std::optional<BlobClaims::Claim> claim;
  if (c.claimed) {
    claim.emplace(claims_);
    claim->add(kLeftBlob);
  }
  auto swept = vault_blobs_sweep(vault(), claims_);
  ASSERT_TRUE(swept.ok()) << swept.error().message();
  EXPECT_EQ(*swept, c.expected);
  // symlink_status looks at the path itself and does not follow a link.
  EXPECT_EQ(fs::exists(fs::symlink_status(leftover)), c.stays);
  EXPECT_EQ(rows_of(kLeftBlob), c.rows_after);
  expect_stored_file_whole();

  // Once the claim is released the blob is a leftover like any other.
  claim.reset();
  // The second sweep runs for the unclaimed cases too, where the stored file has to come through
  // once more.
  ASSERT_TRUE(vault_blobs_sweep(vault(), claims_).ok());
  if (c.claimed) {
    EXPECT_FALSE(fs::exists(leftover));
  }
  EXPECT_EQ(rows_of(kLeftBlob), "0");
  expect_stored_file_whole();
}

INSTANTIATE_TEST_SUITE_P(Leftovers, BlobSweepCases, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<SweepCase>& info) {
                           // GoogleTest takes only letters, digits and underscores in a case name.
                           // Each run of other characters becomes one underscore, so "exist, with"
                           // turns into "exist_with".
                           std::string name;
                           for (const char ch : std::string_view(info.param.what))
                             if (std::isalnum(static_cast<unsigned char>(ch)))
                               name += ch;
                             else if (!name.ends_with('_'))
                               name += '_';
                           return name;
                         });

// A sweep has to do its full work after vault_lock, so it must not depend on an unlocked vault.
TEST_F(BlobSweepTest, WorksWhileLockedAndWithoutABlobFolder) {
  plant_file(in_blobs(kLeftBlob));
  vault_lock(vault());
  EXPECT_EQ(*vault_blobs_sweep(vault(), claims_), (BlobSweep{1, 0, kLeftSize}));

  // With the folder gone the result is all zeros and not an error. The stored file's rows are
  // still there, and the missing files must not make them count as leftovers.
  fs::remove_all(vault().blob_dir());
  EXPECT_EQ(*vault_blobs_sweep(vault(), claims_), BlobSweep{});
}

}  // namespace
}  // namespace qm::core
