// 64 MiB of file content as 16 sealed 4 MiB blobs between a real vault and the test account
// server, two ways over the same bytes and the same server, taking turns within each iteration
// (so that the load of a shared machine falls on both alike):
// - ours, the file transfer as the "files" thread runs it: blobs_upload_pending (reservation,
//   the blob files read, one PUT each with its hash, the rows marked, the missing query) and
//   blobs_download (the missing blobs listed, one GET each, the size checked, each written
//   through the blob store, the rows recorded);
// - a bare libcurl loop on one reused handle: each blob file read and PUT with the headers the
//   server requires, then each blob fetched with GET and written to a new plain file.
// BM_Upload and BM_Download report the median MB/s of each and the ratio of ours to the bare
// loop's; the goal is a ratio of at least 0.8 both ways.
#include <curl/curl.h>
#include <sodium.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "account_server.h"
#include "checked_run.h"
#include "qm/app/files/blob_ledger.h"
#include "qm/app/files/blob_transfer.h"
#include "qm/app/state/app_state.h"
#include "qm/app/state/settings_defaults.h"
#include "qm/core/crypto/random.h"
#include "qm/core/files/file_chunks.h"
#include "qm/core/sync/account_connection.h"
#include "qm/core/util/uuid.h"
#include "qm/core/vault/blob_store.h"
#include "qm/core/vault/file_rows.h"
#include "sync_device.h"

namespace qm::app {
namespace {

namespace fs = std::filesystem;
namespace sync = core::sync;

constexpr std::size_t kContentBytes = 64u << 20;

// Content that does not compress: the sealed chunks are random to the transport anyway.
std::vector<std::uint8_t> random_content(std::size_t size) {
  std::vector<std::uint8_t> bytes(size);
  randombytes_buf(bytes.data(), bytes.size());
  return bytes;
}

// One account on the test server with one 64 MiB file imported into its vault.
class BlobBed {
 public:
  static BlobBed& get() {
    static BlobBed bed;
    return bed;
  }

  const sync::SyncClient& client() const { return *client_; }
  VaultBlobLedger& ledger() { return *ledger_; }
  const std::string& item_id() const { return item_id_; }
  const std::vector<std::string>& chunks() const { return chunks_; }
  fs::path blob_dir() const { return device_.dir.path() / "blobs"; }
  fs::path bare_dir() const { return device_.dir.path() / "bare"; }
  std::string blob_url(const std::string& id) const {
    return server_.base_url() + "/v1/blobs/" + id;
  }
  const std::string& token() const { return token_; }
  std::uint64_t sealed_bytes() const {
    std::uint64_t total = 0;
    for (const auto& id : chunks_)
      total += fs::file_size(*core::blob_path(blob_dir(), id));
    return total;
  }

  // Every blob of the file waits for upload again, as after an import.
  void mark_pending() { (void)ledger_->blobs_mark_pending(item_id_, chunks_); }
  // The blob files and their rows are gone from this machine, as on a device that has only the
  // item.
  void drop_local_blobs() {
    (void)state_->with_vault(
        [&](core::Vault& vault) { return core::blobs_delete_for_item(vault, item_id_); });
  }

 private:
  BlobBed() {
    device_.create();
    auto client = sync::SyncClient::make(server_.base_url(), transfer_client_options());
    auto session = sync::register_account(*client, device_.ref(), test::kEmail, test::kPassword,
                                          *device_.secret_key, std::nullopt, {"bench", "linux"});
    token_ = std::string(session->token.view());
    client_.emplace(client->with_token(token_));
    state_.emplace(device_.dir.path(), std::move(device_.vault), settings_default());
    ledger_.emplace(*state_);
    import();
    fs::create_directories(bare_dir());
  }

  void import() {
    const std::string id = *uuid_v7(1765000000000);
    const core::Key32 key = *core::random_key32();
    const std::vector<std::uint8_t> content = random_content(kContentBytes);
    auto sealed = core::file_seal_bytes(blob_dir(), id, key, content);
    chunks_ = sealed->chunks;
    const std::optional<core::DerivedBlob> none;
    auto imported = state_->with_vault([&](core::Vault& vault) {
      return core::vault_file_import(
          vault, {id,
                  key,
                  *sealed,
                  none,
                  none,
                  {{"filename", "bench.bin"}, {"mime", "application/octet-stream"}}});
    });
    item_id_ = imported->id;
  }

  test::AccountServer server_;
  test::SyncDevice device_;
  std::optional<sync::SyncClient> client_;
  std::optional<AppState> state_;
  std::optional<VaultBlobLedger> ledger_;
  std::string token_;
  std::string item_id_;
  std::vector<std::string> chunks_;
};

// The bare loop's side: one easy handle, kept for every request as a plain client would.
class BareCurl {
 public:
  BareCurl() : curl_(curl_easy_init()) {}
  ~BareCurl() { curl_easy_cleanup(curl_); }
  BareCurl(const BareCurl&) = delete;
  BareCurl& operator=(const BareCurl&) = delete;

  bool put(const std::string& url, const std::string& item_id, const std::vector<char>& body) {
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(body.data()), body.size());
    char hex[crypto_hash_sha256_BYTES * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
    curl_slist* headers = nullptr;
    headers =
        curl_slist_append(headers, ("Authorization: Bearer " + BlobBed::get().token()).c_str());
    headers = curl_slist_append(headers, "Content-Type: application/octet-stream");
    // Without this libcurl waits for a "100 Continue" before a large body; our client does not.
    headers = curl_slist_append(headers, "Expect:");
    headers = curl_slist_append(headers, ("x-qm-file-item: " + item_id).c_str());
    headers = curl_slist_append(headers, (std::string("x-qm-sha256: ") + hex).c_str());
    curl_easy_reset(curl_);
    curl_easy_setopt(curl_, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl_, CURLOPT_CUSTOMREQUEST, "PUT");
    curl_easy_setopt(curl_, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl_, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(curl_, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(curl_, CURLOPT_WRITEFUNCTION, &BareCurl::discard);
    const bool ok = perform_ok();
    curl_slist_free_all(headers);
    return ok;
  }

  bool get(const std::string& url, std::vector<char>& body) {
    body.clear();
    curl_slist* headers = nullptr;
    headers =
        curl_slist_append(headers, ("Authorization: Bearer " + BlobBed::get().token()).c_str());
    curl_easy_reset(curl_);
    curl_easy_setopt(curl_, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl_, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl_, CURLOPT_WRITEFUNCTION, &BareCurl::append);
    curl_easy_setopt(curl_, CURLOPT_WRITEDATA, &body);
    const bool ok = perform_ok();
    curl_slist_free_all(headers);
    return ok;
  }

 private:
  bool perform_ok() {
    long status = 0;
    return curl_easy_perform(curl_) == CURLE_OK &&
           curl_easy_getinfo(curl_, CURLINFO_RESPONSE_CODE, &status) == CURLE_OK &&
           status / 100 == 2;
  }
  static size_t discard(char*, size_t size, size_t count, void*) { return size * count; }
  static size_t append(char* data, size_t size, size_t count, void* to) {
    auto* body = static_cast<std::vector<char>*>(to);
    body->insert(body->end(), data, data + size * count);
    return size * count;
  }

  CURL* curl_;
};

std::vector<char> read_whole(const fs::path& path) {
  std::vector<char> bytes(fs::file_size(path));
  std::ifstream(path, std::ios::binary)
      .read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return bytes;
}

using Clock = std::chrono::steady_clock;

template <class Run>
double seconds_of(Run&& run) {
  const auto start = Clock::now();
  run();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

// Ours and the bare loop in turns, the order swapped every iteration; `prepare` runs untimed
// before each.
template <class Prepare, class Ours, class Bare>
void compare(benchmark::State& state, Prepare&& prepare, Ours&& ours, Bare&& bare) {
  std::vector<double> our_times;
  std::vector<double> bare_times;
  bool ours_first = true;
  for (auto _ : state) {
    for (int turn = 0; turn < 2; ++turn) {
      const bool run_ours = (turn == 0) == ours_first;
      prepare(run_ours);
      if (run_ours)
        our_times.push_back(seconds_of(ours));
      else
        bare_times.push_back(seconds_of(bare));
    }
    ours_first = !ours_first;
  }
  const double mb = static_cast<double>(BlobBed::get().sealed_bytes()) / 1e6;
  const double our_median = median(our_times);
  const double bare_median = median(bare_times);
  state.counters["ours_MBps"] = our_median > 0 ? mb / our_median : 0;
  state.counters["bare_MBps"] = bare_median > 0 ? mb / bare_median : 0;
  state.counters["ratio"] = our_median > 0 ? bare_median / our_median : 0;
}

void BM_Upload(benchmark::State& state) {
  BlobBed& bed = BlobBed::get();
  const std::atomic<bool> pause{false};
  BareCurl curl;
  compare(
      state,
      [&](bool ours) {
        if (ours)
          bed.mark_pending();
      },
      [&] {
        auto summary = blobs_upload_pending(
            bed.client(), bed.ledger(), [](auto&) {}, pause);
        if (!summary.ok() || summary->uploaded_blobs != bed.chunks().size())
          state.SkipWithError("the upload failed");
      },
      [&] {
        for (const auto& id : bed.chunks())
          if (!curl.put(bed.blob_url(id), bed.item_id(),
                        read_whole(*core::blob_path(bed.blob_dir(), id))))
            state.SkipWithError("a bare PUT failed");
      });
}

void BM_Download(benchmark::State& state) {
  BlobBed& bed = BlobBed::get();
  const std::atomic<bool> cancel{false};
  BareCurl curl;
  std::vector<char> body;
  compare(
      state,
      [&](bool ours) {
        if (ours)
          bed.drop_local_blobs();
        else
          for (const auto& id : bed.chunks())
            fs::remove(bed.bare_dir() / id);
      },
      [&] {
        if (!blobs_download(
                 bed.client(), bed.ledger(), bed.item_id(), core::ContentPart::kFile, [](auto&) {},
                 cancel)
                 .ok())
          state.SkipWithError("the download failed");
      },
      [&] {
        for (const auto& id : bed.chunks()) {
          if (!curl.get(bed.blob_url(id), body))
            state.SkipWithError("a bare GET failed");
          std::ofstream(bed.bare_dir() / id, std::ios::binary)
              .write(body.data(), static_cast<std::streamsize>(body.size()));
        }
      });
}

// Few uploads: the test server keeps every request body it received, 64 MiB per upload.
BENCHMARK(BM_Upload)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_Download)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(15);

}  // namespace
}  // namespace qm::app

int main(int argc, char** argv) {
  if (sodium_init() < 0 || curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
    return 1;
  const int status = qm::bench::run_then_print(argc, argv, [] {});
  curl_global_cleanup();
  return status;
}
