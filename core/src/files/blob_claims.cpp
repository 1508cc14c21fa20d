/*
 * Counts, under one mutex, how many holds each blob id has, so an id stays claimed until the last
 * hold on it is released.
 */
#include "qm/core/files/blob_claims.h"

namespace qm::core {

BlobClaims::Claim::~Claim() {
  claims_.release(ids_);
}

void BlobClaims::Claim::add(std::string_view blob_id) {
  ids_.emplace_back(blob_id);
  claims_.hold(ids_.back());
}

bool BlobClaims::claimed(std::string_view blob_id) const {
  std::lock_guard lock(mutex_);
  return held_.find(std::string(blob_id)) != held_.end();
}

void BlobClaims::hold(const std::string& blob_id) {
  std::lock_guard lock(mutex_);
  ++held_[blob_id];
}

void BlobClaims::release(const std::vector<std::string>& blob_ids) {
  std::lock_guard lock(mutex_);
  // An id added twice is listed twice, so its count goes 2, 1, 0 and only then is it erased.
  for (const std::string& id : blob_ids)
    if (const auto it = held_.find(id); it != held_.end() && --it->second == 0)
      held_.erase(it);
}

}  // namespace qm::core
