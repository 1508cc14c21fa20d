// The agent key cache: load, save, scheduled save and delete.
#include "qm/app/ssh_agent/agent_cache.h"

#include <algorithm>
#include <iterator>
#include <set>

#include "qm/app/events/events.h"
#include "qm/app/ssh/offered_keys.h"
#include "qm/app/state/app_state.h"
#include "qm/core/crypto/aad.h"
#include "qm/core/crypto/envelope.h"
#include "qm/core/util/file_read.h"
#include "qm/core/util/unicode.h"
#include "qm/core/util/utf8.h"
#include "qm/platform/atomic_file.h"

namespace qm::app {
namespace {

namespace fs = std::filesystem;
using platform::keystore_entries::kAgentCacheKey;

// A cache of more than this is no cache of ours.
constexpr std::size_t kMaxCacheFile = 64 * 1024 * 1024;

// The whole file into a wiped buffer; none when missing, unreadable or oversized.
std::optional<SecretString> read_whole(const fs::path& path) {
  auto read = read_secret_file(path, kMaxCacheFile, FileLinks::kRefuse);
  if (!read.ok())
    return std::nullopt;
  return std::move(read).value();
}

// The account line in front of the envelope, when it is UTF-8.
std::optional<std::string> first_line(std::string_view bytes) {
  // The newline itself is not part of the result: "abc\nxyz" gives "abc".
  const std::size_t nl = bytes.find('\n');
  if (nl == std::string_view::npos || !is_valid_utf8(bytes.substr(0, nl)))
    return std::nullopt;
  return std::string(bytes.substr(0, nl));
}

CmdError keystore_error(const platform::SecretStoreError& e) {
  return CmdError::with_detail(ErrorCode::kKeystore, "系统密钥库错误：", e.message());
}

}  // namespace

// Asked anew at each use, so a settings change takes effect without this class being told.
bool AgentCache::wanted() const {
  return deps_.state.read_settings(
      [](const Settings& s) { return s.ssh_mode == SshMode::kAgent && s.ssh_agent_persist; });
}

// Goes through the slot so that the account id is available for a locked vault too; nullopt means
// that no vault is open.
std::optional<AgentVaultState> AgentCache::vault_state() const {
  return deps_.state.with_vault_slot(
      [](std::optional<core::Vault>& slot) -> std::optional<AgentVaultState> {
        if (!slot)
          return std::nullopt;
        return AgentVaultState{slot->account().id, slot->is_unlocked()};
      });
}

fs::path AgentCache::path() const {
  const fs::path& vault = deps_.state.vault_path();
  // The cache lies beside the vault file. A vault path that is a bare file name has no parent, and
  // the data folder is used then.
  const fs::path folder = vault.has_parent_path() ? vault.parent_path() : deps_.state.data_dir();
  return folder / kAgentCacheFile;
}

// Looks in memory, then in the keystore, and makes a new key only when create is set. Without
// create an absent key is an empty optional and not an error, so reading never stores a key.
Result<std::optional<core::Key32>, CmdError> AgentCache::key(const std::string& account_id,
                                                             bool create) {
  // Held across both the keystore load and the set, so two callers cannot each create a key for
  // the same account and overwrite one another's.
  std::lock_guard lock(key_mutex_);
  if (remembered_key_ && remembered_key_->first == account_id)
    return std::optional<core::Key32>(remembered_key_->second.clone());
  auto stored = deps_.keystore.load(account_id, kAgentCacheKey);
  if (!stored.ok())
    return keystore_error(stored.error());
  if (stored->has_value() && (*stored)->size() == core::kKeySize) {
    core::Key32 k(std::span<const std::uint8_t, core::kKeySize>((*stored)->data(), core::kKeySize));
    // emplace replaces the pair held before, so only one account's key is remembered at a time.
    remembered_key_.emplace(account_id, k.clone());
    return std::optional<core::Key32>(std::move(k));
  }
  // A value of another length is wiped with its buffer and counts as absent.
  if (!create)
    return std::optional<core::Key32>();
  auto fresh = core::random_key32();
  if (!fresh.ok())
    return CmdError{ErrorCode::kInternal, fresh.error().message()};
  // The key is remembered only once the keystore has accepted it; otherwise a cache could be
  // sealed with a key that is gone after a restart.
  if (auto set = deps_.keystore.set(account_id, kAgentCacheKey, fresh->view()); !set.ok())
    return keystore_error(set.error());
  remembered_key_.emplace(account_id, fresh->clone());
  return std::optional<core::Key32>(std::move(fresh).value());
}

// The file is the account id, a newline and then the sealed envelope. Every failure gives a null
// pointer, and the log is written only when the key cannot be read or the envelope does not open.
std::shared_ptr<const LoadedCache> AgentCache::read_file() {
  const auto vault = vault_state();
  if (!vault)
    return nullptr;
  const auto bytes = read_whole(path());
  if (!bytes)
    return nullptr;
  const std::string_view text = bytes->view();
  const auto account = first_line(text);
  // A file of another account is ignored, not deleted.
  if (!account || *account != vault->account_id)
    return nullptr;
  // No key is created here, since a new one could not open an envelope that already exists.
  auto k = key(vault->account_id, false);
  if (!k.ok()) {
    deps_.log.warn(kAgentLogTarget, "SSH Agent 读取锁定后缓存的密钥失败：" + k.error().message);
    return nullptr;
  }
  if (!k->has_value())
    return nullptr;
  // The added one skips the newline: after an account id of 4 bytes the envelope starts at offset
  // 5.
  const auto envelope = core::as_bytes(text.substr(account->size() + 1));
  auto plain = core::envelope_open(**k, core::aad_agent_cache(vault->account_id), envelope);
  if (!plain.ok()) {
    deps_.log.warn(kAgentLogTarget, "SSH Agent 锁定后缓存解不开：" + plain.error().message());
    return nullptr;
  }
  auto payload = cache_payload_read(plain->as_text());
  if (!payload.ok())
    return nullptr;
  return loaded_cache_of(std::move(payload).value());
}

std::shared_ptr<const LoadedCache> AgentCache::load() {
  if (!wanted())
    return nullptr;
  {
    // loaded_ has three states. An empty optional means nothing was read yet, a null pointer
    // inside it means there is no usable cache, and that answer is returned without going to the
    // disk again.
    std::lock_guard lock(cache_mutex_);
    if (loaded_)
      return *loaded_;
  }
  // Reading and decrypting run without the cache mutex, so info() does not wait for them.
  auto read = read_file();
  std::lock_guard lock(cache_mutex_);
  // Another reader may have stored a present cache meanwhile; the first one stored wins.
  if (loaded_ && *loaded_)
    return *loaded_;
  loaded_ = read;
  return read;
}

// Reports only what is in memory and never reads the file, so load() or save() has to have run
// before.
std::optional<std::pair<std::size_t, std::int64_t>> AgentCache::info() const {
  std::lock_guard lock(cache_mutex_);
  if (!loaded_ || !*loaded_)
    return std::nullopt;
  return std::pair((*loaded_)->keys.size(), (*loaded_)->saved_at);
}

Result<std::vector<CachedKey>, CmdError> AgentCache::collect_keys() {
  QM_TRY_ASSIGN(auto offered, ssh_offered_keys(deps_.state));
  std::vector<CachedKey> keys;
  keys.reserve(offered.keys.size());
  for (auto& k : offered.keys) {
    // Each private key is fetched in a vault access of its own, after the list was read. If one of
    // them fails, the whole collection fails and no partial cache is saved.
    QM_TRY_ASSIGN(SecretString text, with_vault_ssh_private_key(deps_.state, k.id));
    keys.push_back({std::move(k.id), std::move(k.name), std::move(k.fingerprint),
                    std::move(k.public_key), std::move(text), k.confirm, k.from_group});
  }
  return keys;
}

Result<void, CmdError> AgentCache::save() {
  const auto vault = vault_state();
  // Having nothing to do counts as success, including a locked vault, from which the private keys
  // could not be collected.
  if (!wanted() || !vault || !vault->unlocked)
    return {};
  QM_TRY_ASSIGN(auto keys, collect_keys());
  const auto digest = cached_key_digest(keys);
  {
    std::lock_guard lock(cache_mutex_);
    // The same keys are not written again, so saved_at stays the time of the last real write.
    if (loaded_ && *loaded_ && (*loaded_)->digest == digest)
      return {};
  }
  CachePayload payload{deps_.state.now_ms(), std::move(keys)};
  QM_TRY_ASSIGN(auto k, key(vault->account_id, true));
  const SecretString plain = cache_payload_json(payload);
  auto sealed = core::envelope_seal(*k, core::aad_agent_cache(vault->account_id), plain.bytes());
  if (!sealed.ok())
    return CmdError{ErrorCode::kInternal, sealed.error().message()};
  std::vector<std::uint8_t> bytes(vault->account_id.begin(), vault->account_id.end());
  bytes.push_back('\n');
  bytes.insert(bytes.end(), sealed->begin(), sealed->end());
  // Asked a second time because the setting may have been turned off while the keys were collected
  // and sealed; the write is then dropped.
  if (!wanted())
    return {};
  const fs::path target = path();
  // Mode 0600 limits the file to its owner. The temporary file lies in the target's own folder,
  // because a rename is atomic only within one file system.
  if (auto written = platform::write_file_atomically(target, bytes, 0600,
                                                     target.parent_path() / kAgentCacheTemp);
      !written.ok())
    return CmdError{ErrorCode::kIo,
                    "写入 " + std::string(kAgentCacheFile) + " 失败：" + written.error().text()};
  // The copy in memory changes only after the write succeeded; otherwise the digest check above
  // would skip the next save although the keys never reached the disk.
  auto loaded = loaded_cache_of(std::move(payload));
  {
    std::lock_guard lock(cache_mutex_);
    loaded_ = std::move(loaded);
  }
  emit_change(deps_.events, ChangeEvent::kAgentChanged);
  return {};
}

// Posted jobs use this object, so destruction waits until the last one has finished.
AgentCache::~AgentCache() {
  std::unique_lock lock(flight_mutex_);
  flight_done_.wait(lock, [this] { return saves_in_flight_ == 0; });
}

void AgentCache::schedule_save() {
  // The exchange merges bursts: three calls before the job starts post one job, as the second and
  // third find the flag already set.
  if (!wanted() || save_scheduled_.exchange(true))
    return;
  {
    std::lock_guard lock(flight_mutex_);
    // Counted before posting, so the destructor cannot see zero while a job is still queued.
    ++saves_in_flight_;
  }
  deps_.runtime.post_blocking(Job([this] {
    struct Landed {
      AgentCache& cache;
      ~Landed() {
        // Runs on each way out of the job. Notifying under the mutex keeps the waiting destructor
        // from finishing, and destroying the condition variable, before notify_all has returned.
        std::lock_guard lock(cache.flight_mutex_);
        --cache.saves_in_flight_;
        cache.flight_done_.notify_all();
      }
    } landed{*this};
    // Saves run one at a time. This lock is declared after landed, so it is released before the
    // count drops and the object may go away.
    std::lock_guard save(save_mutex_);
    // Cleared at the start, so a change that arrives during this save schedules one more.
    save_scheduled_ = false;
    auto saved = this->save();
    // The vault can be locked between scheduling and saving, so that error is expected and not
    // logged.
    if (!saved.ok() && saved.error().code != ErrorCode::kLocked)
      deps_.log.warn(kAgentLogTarget, "SSH Agent 保存锁定后缓存失败：" + saved.error().message);
  }));
}

void AgentCache::remove() {
  // The file, the remembered key and the open vault may each name a different account. All are
  // collected so that each one's keystore entry is deleted, and the set drops duplicates.
  std::set<std::string> accounts;
  const fs::path file = path();
  if (const auto bytes = read_whole(file)) {
    if (auto account = first_line(bytes->view()))
      accounts.insert(std::move(*account));
  }
  {
    std::lock_guard lock(key_mutex_);
    if (remembered_key_)
      accounts.insert(remembered_key_->first);
    remembered_key_.reset();
  }
  if (const auto vault = vault_state())
    accounts.insert(vault->account_id);

  std::error_code ec;
  // Removing a file that does not exist returns false with no error set, so it gives no warning.
  if (!fs::remove(file, ec) && ec && ec != std::errc::no_such_file_or_directory)
    deps_.log.warn(kAgentLogTarget, "删除 " + file.string() + " 失败：" + ec.message());
  for (const std::string& account : accounts) {
    if (auto removed = deps_.keystore.remove(account, kAgentCacheKey); !removed.ok())
      deps_.log.warn(kAgentLogTarget, "删除 SSH Agent 缓存密钥失败：" + removed.error().message());
  }
  {
    std::lock_guard lock(cache_mutex_);
    // This stores a null pointer, not an empty optional, so load() answers "no cache" without
    // reading the disk.
    loaded_ = std::shared_ptr<const LoadedCache>();
  }
  emit_change(deps_.events, ChangeEvent::kAgentChanged);
}

}  // namespace qm::app
