// File blobs between a real vault file and the test account server: uploads of what waits, file
// by file, with reservation and the missing query; downloads of one part; and the server's
// refusals, malformed and cut answers as the transfer reports them.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <thread>

#include "account_server.h"
#include "qm/app/files/blob_ledger.h"
#include "qm/app/files/blob_transfer.h"
#include "qm/app/files/file_content.h"
#include "qm/app/files/transfer_pass.h"
#include "qm/app/hubs/recording_signals.h"
#include "qm/app/state/settings_defaults.h"
#include "qm/core/crypto/random.h"
#include "qm/core/files/file_chunks.h"
#include "qm/core/sync/account_connection.h"
#include "qm/core/sync/api.h"
#include "qm/core/sync/vault_bookkeeping.h"
#include "qm/core/util/uuid.h"
#include "qm/core/vault/blob_store.h"
#include "qm/core/vault/file_rows.h"
#include "qm/core/vault/item_index.h"
#include "qm/core/vault/item_store.h"
#include "qm/core/vault/vault_lifecycle.h"
#include "qm/platform/memory_secret_store.h"
#include "qm/platform/network_cost.h"
#include "sync_device.h"

namespace qm::app {
namespace {

namespace fs = std::filesystem;
namespace sync = core::sync;
using core::FileError;

// Recognizable plaintext that fills the test files. Finding it in what the server received would
// mean that content left the device unsealed.
constexpr std::string_view kCanary = "canary-plaintext-7c1d";

// The ids a test needs to follow one imported file: its item, its chunks in file order, and the
// thumbnail's blob, which is empty when none was asked for.
struct ImportedTestFile {
  std::string item_id;
  std::vector<std::string> chunks;
  std::optional<std::string> thumb;
};

// Runs uploads and downloads against the test server with the vault of one registered device.
// `import` seals a file and queues its blobs, `upload` sends what waits, and `state_of` and
// `requests` show the result on the device's side and on the server's. After SetUp the vault lives
// in `state_`, and `device_` keeps just the folder and the Secret Key.
class BlobTransfer : public ::testing::Test {
 protected:
  void SetUp() override {
    device_.create();
    auto client = sync::SyncClient::make(server_.base_url(), transfer_client_options());
    ASSERT_TRUE(client.ok());
    // Registration works on the vault inside `device_`, so it has to come before that vault is
    // moved into the state below.
    auto session = sync::register_account(*client, device_.ref(), test::kEmail, test::kPassword,
                                          *device_.secret_key, std::nullopt, {"first", "linux"});
    ASSERT_TRUE(session.ok()) << session.error().message();
    client_.emplace(client->with_token(session->token.view()));
    token_ = std::string(session->token.view());
    state_.emplace(device_.dir.path(), std::move(device_.vault), settings_default());
    ledger_.emplace(*state_);
  }
  void TearDown() override {
    for (const auto& v : server_.violations())
      ADD_FAILURE() << v;
  }

  // A file of `size` bytes (the canary repeated) sealed into chunks, with a thumbnail when asked;
  // every blob waits for upload.
  ImportedTestFile import(std::size_t size, bool thumb) {
    const fs::path blobs = device_.dir.path() / "blobs";
    auto id = uuid_v7(1765000000000);
    auto key = core::random_key32();
    EXPECT_TRUE(id.ok() && key.ok());
    std::vector<std::uint8_t> content(size);
    // Repeats the 21 characters of the canary: byte 21 is its first letter again, and a file of
    // 1000 bytes holds it 47 times in full with 13 bytes left over.
    for (std::size_t i = 0; i < size; ++i)
      content[i] = static_cast<std::uint8_t>(kCanary[i % kCanary.size()]);
    auto sealed = core::file_seal_bytes(blobs, *id, *key, content);
    EXPECT_TRUE(sealed.ok());
    std::optional<core::DerivedBlob> derived;
    if (thumb) {
      // The thumbnail is the start of the content, at most 500 bytes, so it carries the canary
      // too. It is no real image; its type and its size of 8 by 8 are just stated.
      const std::span<const std::uint8_t> image(content.data(), std::min<std::size_t>(size, 500));
      auto stored = core::derived_blob_store(blobs, *id, core::ContentPart::kThumb, *key, image);
      EXPECT_TRUE(stored.ok());
      derived = core::DerivedBlob{stored->first, "image/jpeg", stored->second, image.size(), 8, 8};
    }
    const std::optional<core::DerivedBlob> none;
    // The sealed blobs are already on disk when the vault learns of them, so the rows made here
    // name files that exist.
    auto imported = state_->with_vault([&](core::Vault& vault) {
      return core::vault_file_import(
          vault, {*id,
                  *key,
                  *sealed,
                  derived,
                  none,
                  {{"filename", "canary.bin"}, {"mime", "application/octet-stream"}}});
    });
    EXPECT_TRUE(imported.ok());
    return {*id, sealed->chunks, derived ? std::optional(derived->blob_id) : std::nullopt};
  }

  // The method has to match exactly and the path by its start, in order of arrival. With
  // "/v1/blobs/", PUT gives the uploads and GET the downloads, while the reserve and missing
  // requests stay out because they are POST.
  std::vector<std::string> requests(std::string_view method, std::string_view path_prefix) {
    std::vector<std::string> out;
    for (const auto& r : server_.requests())
      if (r.method == method && r.target.starts_with(path_prefix))
        out.push_back(r.target);
    return out;
  }
  std::string state_of(const std::string& blob_id) {
    auto row = state_->with_vault([&](core::Vault& vault) -> core::DbResult<std::string> {
      QM_TRY_ASSIGN(auto stmt, vault.db().prepare("SELECT state FROM blobs WHERE blob_id = ?1"));
      QM_TRY(stmt.bind(1, blob_id));
      QM_TRY_ASSIGN(const bool found, stmt.step());
      // A blob without a row gives "none" and a failed query "error". Both are words of this
      // helper, so a failed comparison shows at once which of the two happened.
      if (!found)
        return std::string("none");
      return stmt.text(0);
    });
    return row.ok() ? *row : "error";
  }
  // The run gets `pause_` by reference, so a progress callback can set it while the upload is
  // under way.
  core::FileResult<UploadSummary> upload(const BlobProgressFn& progress = [](auto&) {}) {
    return blobs_upload_pending(*client_, *ledger_, progress, pause_);
  }
  fs::path blob_dir() const { return device_.dir.path() / "blobs"; }

  test::AccountServer server_;
  test::SyncDevice device_;
  std::optional<sync::SyncClient> client_;
  std::optional<AppState> state_;
  // Built on `state_`, so it is declared after it and destroyed before it.
  std::optional<VaultBlobLedger> ledger_;
  std::atomic<bool> pause_{false};
  std::string token_;
  const std::string& token_of_a() const { return token_; }
};

TEST_F(BlobTransfer, AFileIsReservedUploadedInOrderAndConfirmed) {
  // One chunk size plus 1000 bytes makes two chunks, and the thumbnail is the third blob.
  const ImportedTestFile file = import(core::kChunkSize + 1000, true);
  ASSERT_EQ(file.chunks.size(), 2u);
  std::vector<std::uint64_t> done;
  auto summary = upload([&](const BlobProgress& p) {
    EXPECT_EQ(p.item_id, file.item_id);
    done.push_back(p.done);
  });
  ASSERT_TRUE(summary.ok()) << summary.error().message();
  EXPECT_EQ(summary->uploaded_blobs, 3u);
  EXPECT_EQ(summary->completed_files, 1u);
  EXPECT_TRUE(summary->missing_local.empty());

  std::uint64_t bytes = 0;
  // These are the sizes of the sealed files on disk, which are what is sent, and not those of the
  // plaintext.
  for (const auto& id : {*file.thumb, file.chunks[0], file.chunks[1]})
    bytes += fs::file_size(*core::blob_path(blob_dir(), id));
  EXPECT_EQ(summary->uploaded_bytes, bytes);
  // One report of 0 at the start and one after each of the three blobs.
  ASSERT_EQ(done.size(), 4u);
  EXPECT_EQ(done.front(), 0u);
  EXPECT_EQ(done.back(), bytes);
  const auto reserves = server_.requests();
  std::vector<std::string> order;
  for (const auto& r : reserves) {
    if (r.target == "/v1/blobs/reserve") {
      // The whole file is reserved in one request, before its first blob is sent, with the sum of
      // all three sizes.
      EXPECT_EQ(r.body_text(), R"({"bytes":)" + std::to_string(bytes) + "}");
    }
    if (r.target.starts_with("/v1/blobs/"))
      order.push_back(r.method + " " + r.target);
  }
  // The thumbnail goes first, then the chunks in file order, and the missing query comes last, as
  // it confirms what was uploaded. Requests from the registration are filtered out by their path.
  EXPECT_EQ(order, (std::vector<std::string>{
                       "POST /v1/blobs/reserve", "PUT /v1/blobs/" + *file.thumb,
                       "PUT /v1/blobs/" + file.chunks[0], "PUT /v1/blobs/" + file.chunks[1],
                       "POST /v1/blobs/missing"}));
  for (const auto& id : file.chunks)
    EXPECT_EQ(state_of(id), "cached");

  // The server holds the sealed files byte for byte and never the plaintext.
  for (const auto& id : file.chunks) {
    auto held = sync::api_download_blob(*client_, id);
    ASSERT_TRUE(held.ok());
    std::ifstream local(*core::blob_path(blob_dir(), id), std::ios::binary);
    const std::vector<std::uint8_t> bytes_here((std::istreambuf_iterator<char>(local)), {});
    EXPECT_EQ(*held, bytes_here);
  }
  EXPECT_TRUE(server_.find_texts({std::string(kCanary)}).empty());

  // Nothing waits any more: a second run sends nothing.
  const std::size_t before = server_.requests().size();
  auto again = upload();
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(again->uploaded_blobs, 0u);
  EXPECT_EQ(server_.requests().size(), before);
}

TEST_F(BlobTransfer, ABlobTheServerReportsMissingIsUploadedAgainAlone) {
  const ImportedTestFile file = import(core::kChunkSize + 1000, false);
  // The server does hold both chunks; this one answer claims that the second is missing. It is
  // used up by the first run, so the second run gets the server's real answer.
  server_.script({.method = "POST",
                  .path = "/v1/blobs/missing",
                  .body = R"({"missing":[")" + file.chunks[1] + R"("]})"});
  auto first = upload();
  ASSERT_TRUE(first.ok()) << first.error().message();
  // Both chunks were sent, but a file counts as complete only when the server misses none of its
  // blobs. The chunk reported missing goes back to waiting, and the other is settled.
  EXPECT_EQ(first->completed_files, 0u);
  EXPECT_EQ(state_of(file.chunks[0]), "cached");
  EXPECT_EQ(state_of(file.chunks[1]), "pending_upload");

  const std::size_t before = requests("PUT", "/v1/blobs/").size();
  auto second = upload();
  ASSERT_TRUE(second.ok());
  EXPECT_EQ(second->uploaded_blobs, 1u);
  EXPECT_EQ(second->completed_files, 1u);
  const auto puts = requests("PUT", "/v1/blobs/");
  ASSERT_EQ(puts.size(), before + 1);
  EXPECT_EQ(puts.back(), "/v1/blobs/" + file.chunks[1]);
}

TEST_F(BlobTransfer, PauseStopsBeforeTheNextBlobAndAGoneBlobFileSkipsItsFile) {
  const ImportedTestFile paused = import(core::kChunkSize + 1000, false);
  auto run = upload([&](const BlobProgress& p) {
    // The first report has `done` at 0, so the flag is set after the first blob has gone out. The
    // run then stops before the second.
    if (p.done > 0)
      pause_ = true;
  });
  ASSERT_FALSE(run.ok());
  EXPECT_EQ(run.error().kind(), FileError::Kind::kCancelled);
  EXPECT_EQ(state_of(paused.chunks[0]), "cached");
  EXPECT_EQ(state_of(paused.chunks[1]), "pending_upload");
  pause_ = false;
  // With the flag cleared, a new run picks up the chunk that still waits.
  ASSERT_TRUE(upload().ok());

  const ImportedTestFile gone = import(1000, false);
  // The row still says that the blob waits for upload, but its file is gone. The run succeeds all
  // the same and names the item in `missing_local`, without even a reservation for it.
  fs::remove(*core::blob_path(blob_dir(), gone.chunks[0]));
  const std::size_t before = server_.requests().size();
  auto skipped = upload();
  ASSERT_TRUE(skipped.ok());
  EXPECT_EQ(skipped->missing_local, std::vector<std::string>{gone.item_id});
  EXPECT_EQ(server_.requests().size(), before) << "nothing sent for it";
}

// Each case spoils one answer in the upload of one small file and checks how the run reports it.
// An error status from the server stays a server error with its number, while an answer that is
// empty, malformed or cut counts as a network failure.
TEST_F(BlobTransfer, ServerFailuresEndTheRunAsTheirKind) {
  struct Case {
    const char* name;
    test::ScriptedAnswer answer;
    sync::SyncError::Kind kind;
    // 0 means that no status is compared, as the cases reported as network failures have none to
    // check.
    int status;  // for Server
  };
  const std::vector<Case> cases = {
      {"a reservation refused with 502",
       {.method = "POST",
        .path = "/v1/blobs/reserve",
        .status = 502,
        .reason = "Bad Gateway",
        .body = R"({"code":"bad_gateway","message":"网关错误"})"},
       sync::SyncError::Kind::kServer,
       502},
      {"a reservation answered 200 with an empty body",
       {.method = "POST", .path = "/v1/blobs/reserve", .body = ""},
       sync::SyncError::Kind::kNetwork,
       0},
      {"a malformed missing answer",
       {.method = "POST", .path = "/v1/blobs/missing", .body = R"({"absent":[]})"},
       sync::SyncError::Kind::kNetwork,
       0},
      {"an upload whose answer is cut",
       {.method = "PUT", .path = "/v1/blobs/", .body = "null", .cut_body = true},
       sync::SyncError::Kind::kNetwork,
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The run at the end of each case uploads that case's file, so just the new one is waiting
    // here.
    const ImportedTestFile file = import(1000, false);
    server_.script(c.answer);
    auto run = upload();
    ASSERT_FALSE(run.ok());
    ASSERT_EQ(run.error().kind(), FileError::Kind::kSync) << run.error().message();
    EXPECT_EQ(run.error().sync().kind(), c.kind) << run.error().message();
    if (c.status != 0) {
      EXPECT_EQ(run.error().sync().status(), c.status);
    }
    // The scripted answer has been used up and the blob still waits, so a failed run loses nothing
    // and needs no repair.
    ASSERT_TRUE(upload().ok()) << "the next run goes through";
  }
}

TEST(BlobTransferOldServer, EveryBlobEndpointAnswers404) {
  test::AccountServer server({.old_server = true});
  test::SyncDevice device;
  device.create();
  auto client = sync::SyncClient::make(server.base_url());
  auto session = sync::register_account(*client, device.ref(), test::kEmail, test::kPassword,
                                        *device.secret_key, std::nullopt, {"first", "linux"});
  ASSERT_TRUE(session.ok());
  // The vault moves into the state after the registration, which still needed it inside `device`.
  AppState state(device.dir.path(), std::move(device.vault), settings_default());
  // The blob is written by hand and not sealed. The server answers 404 before its content could
  // matter.
  auto blob = core::blob_write(device.dir.path() / "blobs", "0f0e0d0c-0b0a-4908-8706-050403020100",
                               std::vector<std::uint8_t>(core::kChunkPaddingUnit + 41, 1));
  ASSERT_TRUE(blob.ok());
  VaultBlobLedger ledger(state);
  ASSERT_TRUE(state
                  .with_vault([](core::Vault& vault) -> core::DbResult<void> {
                    QM_TRY(core::vault_create_item(
                        vault, core::ItemType::kFile,
                        {{"title", "x"}, {"chunks", {"0f0e0d0c-0b0a-4908-8706-050403020100"}}}));
                    return {};
                  })
                  .ok());
  // Lists the file items to learn the id of the one just created, which the blob's row below has
  // to name.
  auto listed = state.with_vault(
      [](core::Vault& vault) { return core::vault_list_summaries(vault, core::ItemType::kFile); });
  ASSERT_TRUE(listed.ok() && listed->size() == 1);
  ASSERT_TRUE(state
                  .with_vault([&](core::Vault& vault) {
                    return core::blob_row_insert_pending(
                        vault.db(), "0f0e0d0c-0b0a-4908-8706-050403020100", (*listed)[0].id, 0,
                        core::kChunkPaddingUnit + 41, 0);
                  })
                  .ok());
  const std::atomic<bool> pause{false};
  auto run = blobs_upload_pending(
      client->with_token(session->token.view()), ledger, [](auto&) {}, pause);
  ASSERT_FALSE(run.ok());
  ASSERT_EQ(run.error().kind(), FileError::Kind::kSync);
  // The status reaches the caller unchanged, which lets upload_error_text tell the user that the
  // server is too old.
  EXPECT_EQ(run.error().sync().status(), 404);
}

TEST_F(BlobTransfer, ADownloadFetchesWhatIsMissingAndRefusesWhatNoSealedBlobCanBe) {
  const ImportedTestFile file = import(core::kChunkSize + 1000, false);
  // The files are deleted below while their rows still say "cached". That the download fetches
  // them all the same shows that it goes by the files on disk and not by the rows alone.
  ASSERT_TRUE(upload().ok());
  for (const auto& id : file.chunks)
    fs::remove(*core::blob_path(blob_dir(), id));

  // An answer of a size no sealed blob has is refused and nothing is written.
  server_.script({.method = "GET",
                  .path = "/v1/blobs/",
                  .content_type = "application/octet-stream",
                  .body = std::string(1000, 'x')});
  const std::atomic<bool> cancel{false};
  auto refused = blobs_download(
      *client_, *ledger_, file.item_id, core::ContentPart::kFile, [](auto&) {}, cancel);
  ASSERT_FALSE(refused.ok());
  // The size is checked before anything is written, so the refused answer leaves no file behind
  // that a later read would take for the chunk.
  EXPECT_EQ(refused.error().kind(), FileError::Kind::kIntegrity);
  EXPECT_FALSE(fs::exists(*core::blob_path(blob_dir(), file.chunks[0])));

  std::vector<std::pair<std::uint64_t, std::uint64_t>> progress;
  auto fetched = blobs_download(
      *client_, *ledger_, file.item_id, core::ContentPart::kFile,
      [&](const BlobProgress& p) { progress.emplace_back(p.done, p.total); }, cancel);
  ASSERT_TRUE(fetched.ok()) << fetched.error().message();
  // Downloads count in blobs and report after each one, so two chunks give 1 of 2 and 2 of 2.
  // Uploads, in contrast, count bytes and begin with a report of 0.
  EXPECT_EQ(progress, (std::vector<std::pair<std::uint64_t, std::uint64_t>>{{1, 2}, {2, 2}}));
  for (const auto& id : file.chunks)
    EXPECT_EQ(state_of(id), "cached");
  auto local = ledger_->file_all_chunks_local(file.item_id, core::ContentPart::kFile);
  ASSERT_TRUE(local.ok());
  EXPECT_TRUE(*local);
}

TEST_F(BlobTransfer, ADownloadStoppedEarlyKeepsWhatItWrote) {
  // Exactly two chunk sizes make two chunks and no empty third one, as the list of missing blobs
  // at the end shows.
  const ImportedTestFile file = import(2 * core::kChunkSize, false);
  ASSERT_TRUE(upload().ok());
  ASSERT_TRUE(state_
                  ->with_vault([&](core::Vault& vault) {
                    // Removes the item's blob rows, so a chunk that is not fetched again reads as
                    // "none" and not as "cached".
                    return core::blobs_delete_for_item(vault, file.item_id);
                  })
                  .ok());
  std::atomic<bool> cancel{false};
  auto stopped = blobs_download(
      *client_, *ledger_, file.item_id, core::ContentPart::kFile,
      [&](const BlobProgress&) { cancel = true; }, cancel);
  ASSERT_FALSE(stopped.ok());
  EXPECT_EQ(stopped.error().kind(), FileError::Kind::kCancelled);
  EXPECT_EQ(state_of(file.chunks[0]), "cached");
  EXPECT_EQ(state_of(file.chunks[1]), "none");
  auto missing = ledger_->file_missing_blobs(file.item_id, core::ContentPart::kFile);
  ASSERT_TRUE(missing.ok());
  // Each entry is a chunk's position in the file, counted from 0, with its blob id. Just position
  // 1 is left, so a later download can go on from there.
  EXPECT_EQ(*missing, (std::vector<std::pair<std::int64_t, std::string>>{{1, file.chunks[1]}}));
}

TEST_F(BlobTransfer, ABodyNamingOneBlobTwiceIsFetchedOnce) {
  const ImportedTestFile file = import(1000, false);
  ASSERT_TRUE(upload().ok());
  ASSERT_TRUE(state_
                  ->with_vault([&](core::Vault& vault) -> core::DbResult<void> {
                    QM_TRY_ASSIGN(core::Item item, core::vault_get_item(vault, file.item_id));
                    // The body now lists the same blob at positions 0 and 1. The local copy is
                    // dropped right after, so the download really has to fetch it.
                    item.body["chunks"] = {file.chunks[0], file.chunks[0]};
                    QM_TRY(core::vault_update_item(vault, file.item_id, item.body));
                    return core::blobs_delete_for_item(vault, file.item_id);
                  })
                  .ok());
  const std::size_t before = requests("GET", "/v1/blobs/").size();
  const std::atomic<bool> cancel{false};
  auto fetched = blobs_download(
      *client_, *ledger_, file.item_id, core::ContentPart::kFile, [](auto&) {}, cancel);
  ASSERT_TRUE(fetched.ok()) << fetched.error().message();
  // One request serves both positions.
  EXPECT_EQ(requests("GET", "/v1/blobs/").size() - before, 1u);
  EXPECT_EQ(state_of(file.chunks[0]), "cached");
}

// A downloaded blob is a copy of the server's, written without waiting for the disk: one that
// no longer opens is dropped by the read that fails on it, and the next read fetches it again.
// A file whose blobs still wait for upload keeps them, as they are its only copy.
TEST_F(BlobTransfer, ACopyThatNoLongerOpensIsDroppedAndFetchedAgain) {
  // Uploaded and left alone, this file shows at the end that damage to the others does not affect
  // it.
  const ImportedTestFile own = import(1000, false);
  const ImportedTestFile copy = import(core::kChunkSize + 1000, false);
  ASSERT_TRUE(upload().ok());
  // Imported after the upload, so its blob still waits and the copy on this device is the only
  // one.
  const ImportedTestFile waiting = import(1000, false);
  ASSERT_TRUE(state_
                  ->with_vault([&](core::Vault& vault) {
                    // Dropping the blobs and downloading them again turns this file into a copy of
                    // what the server holds.
                    return core::blobs_delete_for_item(vault, copy.item_id);
                  })
                  .ok());
  const std::atomic<bool> cancel{false};
  ASSERT_TRUE(blobs_download(
                  *client_, *ledger_, copy.item_id, core::ContentPart::kFile, [](auto&) {}, cancel)
                  .ok());
  const auto garble = [&](const std::string& blob_id) {
    // Truncates the blob and leaves a few bytes in it, as an interrupted write might.
    std::ofstream(*core::blob_path(blob_dir(), blob_id), std::ios::binary | std::ios::trunc)
        << "half written";
  };
  garble(copy.chunks[1]);
  garble(waiting.chunks[0]);

  // The read fails on the second chunk and drops that blob alone; the first stays, so the next
  // download has one chunk to fetch.
  auto damaged = file_content_load(*state_, copy.item_id, core::ContentPart::kFile);
  ASSERT_FALSE(damaged.ok());
  EXPECT_TRUE(fs::exists(*core::blob_path(blob_dir(), copy.chunks[0]))) << "it still opens";
  EXPECT_FALSE(fs::exists(*core::blob_path(blob_dir(), copy.chunks[1])));
  ASSERT_TRUE(blobs_download(
                  *client_, *ledger_, copy.item_id, core::ContentPart::kFile, [](auto&) {}, cancel)
                  .ok());
  auto again = file_content_load(*state_, copy.item_id, core::ContentPart::kFile);
  ASSERT_TRUE(again.ok()) << again.error().message();
  EXPECT_EQ(again->size(), core::kChunkSize + 1000);

  // The same damage on a blob that waits for upload: the read fails too, but the file stays, since
  // the server has nothing to replace it with.
  EXPECT_FALSE(file_content_load(*state_, waiting.item_id, core::ContentPart::kFile).ok());
  EXPECT_TRUE(fs::exists(*core::blob_path(blob_dir(), waiting.chunks[0])));
  EXPECT_TRUE(file_content_load(*state_, own.item_id, core::ContentPart::kFile).ok());
}

TEST_F(BlobTransfer, TwoDownloadersOfOneFileFetchEachBlobOnce) {
  const ImportedTestFile file = import(3 * core::kChunkSize, false);
  ASSERT_TRUE(upload().ok());
  for (const auto& id : file.chunks)
    fs::remove(*core::blob_path(blob_dir(), id));
  const std::size_t before = requests("GET", "/v1/blobs/").size();
  const std::atomic<bool> cancel{false};
  // Failures are counted in the threads and checked after both have ended, on the test's own
  // thread.
  std::atomic<int> failures{0};
  const auto download = [&] {
    // Each thread has a ledger of its own over the shared state, so what keeps them from fetching
    // a blob twice cannot live in a single ledger object.
    VaultBlobLedger ledger(*state_);
    if (!blobs_download(
             *client_, ledger, file.item_id, core::ContentPart::kFile, [](auto&) {}, cancel)
             .ok())
      ++failures;
  };
  std::thread a(download);
  std::thread b(download);
  a.join();
  b.join();
  EXPECT_EQ(failures.load(), 0);
  // Three chunks give three requests in total, however the two threads share them out, and both
  // still succeed.
  EXPECT_EQ(requests("GET", "/v1/blobs/").size() - before, file.chunks.size());
}

TEST(UploadErrorText, TellsTheUserWhatKindOfFailureStoppedTheUploads) {
  // A network failure gets a fixed text, so "timeout" is not shown. A 404 is replaced by advice to
  // upgrade the server, while a 507 keeps the server's own message. A locked vault is named as
  // such.
  const std::vector<std::pair<FileError, std::string>> cases = {
      {FileError(sync::SyncError::network("timeout")), "服务器不可达，恢复后自动继续"},
      {FileError(sync::SyncError::server(404, "http", "服务器返回 404")),
       "服务器版本过旧，暂不支持文件同步，请先升级同步服务"},
      {FileError(sync::SyncError::server(507, "quota_exceeded", "存储空间不足")), "存储空间不足"},
      {FileError(core::VaultError(core::VaultError::Kind::kLocked)), "保险库已锁定"},
  };
  for (const auto& [error, text] : cases)
    EXPECT_EQ(upload_error_text(error), text);
}

// The "files" thread's pass on two devices of one account: A uploads what it imported and asks
// for a round; B, which pulled the item, fetches its thumbnail, and the content once it is kept
// offline on a connection that is not metered.
class TransferPassTwoDevices : public BlobTransfer {
 protected:
  // One device as the transfer pass sees it: its state, token, network, hub and the recorders for
  // events, log and signals. They outlive a single pass, so a test can run several and compare.
  // The secret store is declared before the keystore built on it, and the registry before the
  // signals registered in it.
  struct PassDevice {
    AppState& state;
    platform::MemorySecretStore store;
    platform::Keystore keystore{store};
    platform::FixedNetworkCost network;
    FileHub hub;
    RecordingEventSink events;
    RecordingCommandLog log;
    StateRegistry states;
    RecordingSignals signals;

    explicit PassDevice(AppState& s) : state(s) { signals.register_all(states); }
    void keep_token(const std::string& account, std::string_view token) {
      // The pass is given no token directly; it has to find this one in the keystore under the
      // account's id.
      ASSERT_TRUE(keystore
                      .set(account, "device-token",
                           {reinterpret_cast<const std::uint8_t*>(token.data()), token.size()})
                      .ok());
    }
    void run() {
      // Runs one pass on the calling thread, so its effects can be checked as soon as it returns.
      FilesTransferPass({.state = state,
                         .hub = hub,
                         .events = events,
                         .log = log,
                         .keystore = keystore,
                         .network = network,
                         .states = states})
          .run();
    }
    std::vector<std::string> event_names() {
      std::vector<std::string> names;
      // Taking the events empties the sink, so each call returns what came since the last one.
      for (auto& e : events.take())
        names.push_back(e.name);
      return names;
    }
  };

  // B: a second device that logs in to A's account after A's next round and pulls its items.
  struct SecondDevice {
    // Declared before the state so that the folder is still there when the state and its open
    // vault are destroyed.
    test::TempDir dir;
    std::optional<AppState> state;
    std::string token;
  };
  std::unique_ptr<SecondDevice> log_in_second_device() {
    {
      // The first device has to push its file item before the second one logs in, or there would
      // be nothing to pull.
      sync::VaultBookkeeping bookkeeping(state_->sync_vault_ref());
      EXPECT_TRUE(sync::run_sync(*client_, bookkeeping).ok());
    }
    auto b = std::make_unique<SecondDevice>();
    auto anonymous = sync::SyncClient::make(server_.base_url(), transfer_client_options());
    auto login = sync::login_account(*anonymous, b->dir.path() / "vault.db", test::kEmail,
                                     test::kPassword, *device_.secret_key, {"second", "linux"});
    if (!login.ok()) {
      ADD_FAILURE() << login.error().message();
      // The tests check for this null before they use the second device, as the failure recorded
      // above does not stop them.
      return nullptr;
    }
    auto [b_vault, b_session] = std::move(login).value();
    b->state.emplace(b->dir.path(), std::move(b_vault), settings_default());
    b->token = std::string(b_session.token.view());
    auto b_client = anonymous->with_token(b_session.token.view());
    sync::VaultBookkeeping bookkeeping(b->state->sync_vault_ref());
    // The login leaves a vault without the account's items; this round brings them in. The blobs
    // do not come with it, and fetching them is left to the pass under test.
    EXPECT_TRUE(sync::run_sync(b_client, bookkeeping).ok());
    return b;
  }
};

TEST_F(TransferPassTwoDevices, UploadsOnOneDeviceReachTheOtherAsThumbnailsAndOfflineFiles) {
  const ImportedTestFile file = import(1000, true);
  const std::string account =
      state_->with_vault_slot([](std::optional<core::Vault>& slot) { return slot->account().id; });
  PassDevice a(*state_);
  a.keep_token(account, token_of_a());
  a.run();
  EXPECT_EQ(state_of(file.chunks[0]), "cached");
  const TransferStatus after = a.hub.status();
  EXPECT_EQ(after.pending_files, 0u);
  EXPECT_FALSE(after.active);
  EXPECT_FALSE(after.error);
  const std::vector<std::string> signals = a.signals.take();
  // The pass asks for a round once the upload is done, so that the file's item follows its blobs
  // to the server.
  EXPECT_NE(std::find(signals.begin(), signals.end(), "sync_now"), signals.end());
  const std::vector<std::string> events = a.event_names();
  EXPECT_NE(std::find(events.begin(), events.end(), "files-changed"), events.end());

  // The file item reaches the server with the next round; B logs in and pulls it.
  const auto second = log_in_second_device();
  ASSERT_NE(second, nullptr);
  AppState& b_state = *second->state;
  PassDevice b(b_state);
  b.keep_token(account, second->token);
  // The connection starts as metered, which allows the thumbnail but holds back the content.
  b.network.set(true);
  b.hub.set_paused(true, b.events);  // pausing holds back uploads only
  ASSERT_TRUE(b_state
                  .with_vault([&](core::Vault& vault) {
                    // Marks the file to be kept offline on this device. Without the mark the pass
                    // would have no reason to fetch the content.
                    return core::device_local_set(vault, file.item_id, "offline", "1");
                  })
                  .ok());
  b.run();
  VaultBlobLedger b_ledger(b_state);
  EXPECT_TRUE(*b_ledger.file_all_chunks_local(file.item_id, core::ContentPart::kThumb));
  EXPECT_FALSE(*b_ledger.file_all_chunks_local(file.item_id, core::ContentPart::kFile))
      << "not on a metered connection";
  b.network.set(false);
  b.run();
  // Nothing but the network cost has changed since the last pass, so that alone decided whether
  // the content was fetched.
  EXPECT_TRUE(*b_ledger.file_all_chunks_local(file.item_id, core::ContentPart::kFile));
  const std::vector<std::string> b_events = b.event_names();
  EXPECT_NE(std::find(b_events.begin(), b_events.end(), "files-changed"), b_events.end());
}

// A file of two chunks opened on B, which has not fetched it: the content is downloaded on
// demand, telling its progress in bytes after each blob, then "files-changed"; a second read
// finds it local and fetches nothing.
TEST_F(TransferPassTwoDevices, AFileOpenedOnTheOtherDeviceIsDownloadedWithItsProgress) {
  const std::size_t size = core::kChunkSize + 1000;
  const ImportedTestFile file = import(size, false);
  ASSERT_EQ(file.chunks.size(), 2u);
  const std::string account =
      state_->with_vault_slot([](std::optional<core::Vault>& slot) { return slot->account().id; });
  PassDevice a(*state_);
  a.keep_token(account, token_of_a());
  // The blobs have to be on the server before the second device can ask for them.
  a.run();
  const auto second = log_in_second_device();
  ASSERT_NE(second, nullptr);
  AppState& b_state = *second->state;
  PassDevice b(b_state);
  b.keep_token(account, second->token);
  VaultBlobLedger b_ledger(b_state);
  ASSERT_FALSE(*b_ledger.file_all_chunks_local(file.item_id, core::ContentPart::kFile));

  // Fetches on demand, outside the pass. The file is not marked as kept offline here, so opening
  // it is what brings the content in.
  ASSERT_TRUE(
      file_ensure_local(b_state, b.keystore, b.events, file.item_id, core::ContentPart::kFile)
          .ok());
  EXPECT_TRUE(*b_ledger.file_all_chunks_local(file.item_id, core::ContentPart::kFile));
  std::vector<std::pair<std::string, std::string>> seen;
  for (auto& e : b.events.take())
    seen.emplace_back(e.name, e.payload_json);
  const std::string total = std::to_string(size);
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"file-download-progress", R"({"done":)" + std::to_string(size / 2) + R"(,"item_id":")" +
                                     file.item_id + R"(","total":)" + total + "}"},
      {"file-download-progress",
       R"({"done":)" + total + R"(,"item_id":")" + file.item_id + R"(","total":)" + total + "}"},
      {"files-changed", "null"},
  };
  EXPECT_EQ(seen, expected);

  const auto gets = requests("GET", "/v1/blobs/").size();
  ASSERT_TRUE(
      file_ensure_local(b_state, b.keystore, b.events, file.item_id, core::ContentPart::kFile)
          .ok());
  // With the content already local there is no progress to tell and nothing has changed, so not
  // even "files-changed" is sent.
  EXPECT_TRUE(b.events.take().empty());
  EXPECT_EQ(requests("GET", "/v1/blobs/").size(), gets);
}

}  // namespace
}  // namespace qm::app
