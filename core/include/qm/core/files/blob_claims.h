// core/files/blob_claims.h — the blobs that imports under way have written, or are about to
// write, and have not yet recorded in blob rows. The sweep of blobs that no row names (at
// unlock) leaves every claimed blob alone, so an import that runs across a lock and an unlock
// keeps its blobs.
#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace qm::core {

class BlobClaims {
 public:
  // One import's claim: each blob id added stays claimed until the claim is released. The
  // import adds an id before any file of that blob exists, and releases the claim once the rows
  // naming its blobs are stored or its blobs are removed again.
  class Claim {
   public:
    explicit Claim(BlobClaims& claims) : claims_(claims) {}
    Claim(const Claim&) = delete;
    Claim& operator=(const Claim&) = delete;
    ~Claim();

    void add(std::string_view blob_id);

   private:
    BlobClaims& claims_;
    std::vector<std::string> ids_;
  };

  BlobClaims() = default;
  BlobClaims(const BlobClaims&) = delete;
  BlobClaims& operator=(const BlobClaims&) = delete;

  bool claimed(std::string_view blob_id) const;

 private:
  void hold(const std::string& blob_id);
  void release(const std::vector<std::string>& blob_ids);

  mutable std::mutex mutex_;
  // Counted: two claims of one id are unlikely with random ids, but the second must not end
  // the first.
  std::unordered_map<std::string, int> held_;
};

}  // namespace qm::core
