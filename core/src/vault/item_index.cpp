#include "qm/core/vault/item_index.h"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "item_rows.h"
#include "qm/core/util/processors.h"
#include "qm/core/util/text.h"
#include "qm/core/util/unicode.h"
#include "qm/core/util/utf8.h"
#include "qm/core/vault/item_codec.h"
#include "qm/core/vault/item_store.h"
#include "qm/core/vault/vault_stamp.h"
#include "sealed_piece.h"

namespace qm::core {
namespace {

// Rows opened by one worker at a time: large enough that handing pieces out costs little, small
// enough that the workers finish together.
constexpr std::size_t kRowsPerPiece = 256;
// How many entries ahead of the one put the index is asked to fetch where an id goes: the
// places are far apart in a large index, and each is a wait on memory unless asked for early.
constexpr std::size_t kPrefetchAhead = 8;
// Workers besides the caller: as many as leave the reading thread a processor of its own, every
// other processor the program may run on. The user waits for the unlock, and once the
// derivation is done nothing else of the program needs the processors; helpers beyond that
// would take turns with the reader, whose pace every helper waits on.
std::size_t open_helpers() {
  return usable_processors() - 1;
}

// The summaries of a piece's rows in row order, and their search texts one after another in
// one block, each as long as its entry in `text_sizes`. The index's entries share the piece's
// summaries where they were made, so none is moved again; the block lives until the last of
// its entries is replaced.
struct PieceMade {
  std::shared_ptr<std::vector<ItemSummary>> summaries;
  std::string texts;
  std::vector<std::size_t> text_sizes;
};
using PieceSummaries = DbResult<PieceMade>;

// The summaries of one piece of rows with their search texts, each made as its row is opened;
// the opened body is wiped as soon as its summary is made. Only the members a summary shows are
// taken from each body.
PieceSummaries summaries_of_piece(SealedPiece& rows, const Key32& key, ApiKeyPrefixes prefixes) {
  PieceMade made;
  made.summaries = std::make_shared<std::vector<ItemSummary>>();
  made.summaries->reserve(rows.size());
  made.text_sizes.reserve(rows.size());
  SummaryOpener opener(key, prefixes);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const SealedItemRow row = rows.row(i);
    DbResult<ItemSummary> opened =
        opener.open(std::string(row.id), row.type, row.sealed, row.updated_at, row.deleted);
    if (!opened.ok())
      return std::move(opened).error();
    // Moved once, from the opening into its place.
    made.summaries->push_back(std::move(*opened));
    const std::size_t at = made.texts.size();
    append_search_text(made.texts, made.summaries->back());
    made.text_sizes.push_back(made.texts.size() - at);
  }
  rows = SealedPiece();  // the sealed bodies are not needed any more
  return made;
}

// Pieces of sealed rows handed from the reading thread to the openers as they are read, and the
// summaries of each kept under its number. Opening starts with the first piece, so reading the
// table and opening its rows go on side by side.
class OpeningLine {
 public:
  OpeningLine(const Key32& key, ApiKeyPrefixes prefixes) : key_(key), prefixes_(prefixes) {}

  void hand_over(SealedPiece piece) {
    {
      std::lock_guard lock(mutex_);
      rows_ += piece.size();
      waiting_.push_back(std::move(piece));
      done_.emplace_back();
    }
    work_.notify_one();
  }

  // No more pieces come.
  void close() {
    {
      std::lock_guard lock(mutex_);
      closed_ = true;
    }
    work_.notify_all();
  }

  // Opens pieces until none is left and no more come, or one failed.
  void open_pieces() {
    std::unique_lock lock(mutex_);
    for (;;) {
      work_.wait(lock, [&] { return closed_ || next_ < waiting_.size(); });
      if (failed_ || next_ == waiting_.size())
        return;
      open_next(lock);
    }
  }

  // Once every piece is handed over: hands each piece's summaries to `take` in the order the
  // pieces were handed over, each as soon as it is ready, and opens pieces no helper has begun
  // meanwhile. Fails as the first piece in that order that failed.
  template <class Take>
  DbResult<void> take_in_order(Take&& take) {
    std::unique_lock lock(mutex_);
    for (std::size_t number = 0; number < done_.size(); ++number) {
      while (!done_[number]) {
        if (!failed_ && next_ < waiting_.size())
          open_next(lock);
        else
          ready_.wait(lock, [&] { return done_[number].has_value(); });
      }
      PieceSummaries made = std::move(*done_[number]);
      done_[number].reset();
      lock.unlock();
      if (!made.ok())
        return std::move(made).error();
      take(*made);
      lock.lock();
    }
    return {};
  }

  // How many rows were handed over.
  std::size_t rows() const {
    std::lock_guard lock(mutex_);
    return rows_;
  }

 private:
  // Opens the next piece nobody has begun, without the lock while it works.
  void open_next(std::unique_lock<std::mutex>& lock) {
    const std::size_t number = next_++;
    SealedPiece piece = std::move(waiting_[number]);
    lock.unlock();
    PieceSummaries made = summaries_of_piece(piece, key_, prefixes_);
    lock.lock();
    failed_ = failed_ || !made.ok();
    done_[number].emplace(std::move(made));
    ready_.notify_all();
  }

  const Key32& key_;
  ApiKeyPrefixes prefixes_;
  mutable std::mutex mutex_;
  std::condition_variable work_;
  std::condition_variable ready_;
  std::deque<SealedPiece> waiting_;
  std::deque<std::optional<PieceSummaries>> done_;
  std::size_t next_ = 0;
  std::size_t rows_ = 0;
  bool closed_ = false;
  bool failed_ = false;
};

// Reads the rows in pieces and hands each to the line; fails as the reading does.
DbResult<void> read_pieces(Vault& vault, OpeningLine& line) {
  SealedPiece piece;
  piece.reserve(kRowsPerPiece, 0);
  QM_TRY(vault_visit_sealed_item_rows(vault, [&](const SealedItemRow& row) {
    piece.add(row);
    if (piece.size() == kRowsPerPiece) {
      // The next piece's rows are as long as these, as a rule.
      const std::size_t bytes = piece.bytes();
      line.hand_over(std::move(piece));
      piece = SealedPiece();
      piece.reserve(kRowsPerPiece, bytes + bytes / 8);
    }
  }));
  if (!piece.empty())
    line.hand_over(std::move(piece));
  return {};
}

// One summary per row, in storage order. The rows are read sealed on this thread and opened and
// summarised in pieces on helper threads meanwhile; once the reading is done, this thread puts
// the pieces into the index in order as they are ready and opens pieces too. Fails as the first
// row in storage order that fails.
DbResult<SummaryIndex> summaries_of(Vault& vault, const Key32& key) {
  OpeningLine line(key, vault.api_key_prefixes());
  std::vector<std::thread> helpers;
  const std::size_t wanted = open_helpers();
  for (std::size_t h = 0; h < wanted; ++h) {
    try {
      helpers.emplace_back([&line] { line.open_pieces(); });
    } catch (const std::system_error&) {
      break;  // this thread opens what no helper takes
    }
  }
  DbResult<void> read = read_pieces(vault, line);
  line.close();
  SummaryIndex index;
  index.reserve(line.rows());
  DbResult<void> opened = line.take_in_order([&](PieceMade& made) {
    const std::vector<ItemSummary>& summaries = *made.summaries;
    std::string_view texts = made.texts;
    for (std::size_t i = 0; i < kPrefetchAhead && i < summaries.size(); ++i)
      index.prefetch(summaries[i].id);
    for (std::size_t i = 0; i < summaries.size(); ++i) {
      if (i + kPrefetchAhead < summaries.size())
        index.prefetch(summaries[i + kPrefetchAhead].id);
      index.put(SharedSummary(made.summaries, &summaries[i]), texts.substr(0, made.text_sizes[i]));
      texts.remove_prefix(made.text_sizes[i]);
    }
  });
  for (std::thread& helper : helpers)
    helper.join();
  QM_TRY(opened);
  QM_TRY(read);
  return index;
}

// A picked entry's place in a listing: its key, and where the entry lies among those picked.
struct Keyed {
  std::uint64_t key;
  std::uint32_t picked;
};

// The key that orders times newest first: later times give smaller keys.
std::uint64_t newest_first_key(std::int64_t updated_at) {
  return ~(static_cast<std::uint64_t>(updated_at) ^ (std::uint64_t{1} << 63));
}

// Orders the pairs by key, equal keys in the order they came: a radix sort, one byte of the key
// at a time from the lowest, so its cost grows with the pairs alone where a comparison sort's
// grows faster; the bytes every key shares (most of a time's high bytes) take no pass.
void order_by_key(std::vector<Keyed>& keyed) {
  constexpr int kBytes = 8;
  std::array<std::array<std::size_t, 256>, kBytes> counts{};
  for (const Keyed& k : keyed)
    for (int byte = 0; byte < kBytes; ++byte)
      ++counts[byte][(k.key >> (8 * byte)) & 0xFF];
  std::vector<Keyed> moved(keyed.size());
  for (int byte = 0; byte < kBytes; ++byte) {
    std::array<std::size_t, 256>& starts = counts[byte];
    if (keyed.empty() || starts[(keyed.front().key >> (8 * byte)) & 0xFF] == keyed.size())
      continue;
    std::size_t at = 0;
    for (std::size_t& start : starts)
      at += std::exchange(start, at);
    for (const Keyed& k : keyed)
      moved[starts[(k.key >> (8 * byte)) & 0xFF]++] = k;
    keyed.swap(moved);
  }
}

// The entries `keep` accepts by type and trash flag, newest first, equal times in index order.
// Each is picked by the index's array of type, time and trash flag, which touches no summary,
// and shared once in its place in the order.
template <class Keep>
SummaryList newest_first(const SummaryIndex& index, Keep&& keep) {
  std::vector<const SharedSummary*> picked;
  std::vector<Keyed> keyed;
  picked.reserve(index.size());
  keyed.reserve(index.size());
  index.for_each_listing(
      [&](ItemType type, std::int64_t updated_at, bool deleted, const SharedSummary& s) {
        if (!keep(type, deleted))
          return;
        keyed.push_back({newest_first_key(updated_at), static_cast<std::uint32_t>(picked.size())});
        picked.push_back(&s);
      });
  order_by_key(keyed);
  std::vector<SharedSummary> list;
  list.reserve(keyed.size());
  for (const Keyed& k : keyed)
    list.push_back(*picked[k.picked]);
  return SummaryList(std::move(list));
}

// Code points that full lower-casing leaves as they are and that vault texts often hold: the
// middle dot and bullet of subtitles and masked keys, CJK punctuation and ideographs.
bool case_invariant(char32_t cp) {
  return cp == 0x00B7 || cp == 0x2022 || (cp >= 0x3000 && cp <= 0x303F) ||
         (cp >= 0x4E00 && cp <= 0x9FFF);
}

// The bullets of a masked key, the commonest character beyond ASCII in a vault's texts.
constexpr std::string_view kBullet = "\u2022";

// True when lower-casing the text only changes ASCII letters, so it can be done byte by byte.
bool lowers_bytewise(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size()) {
    if (static_cast<unsigned char>(text[at]) < 0x80) {
      ++at;
      continue;
    }
    // Case-invariant, as case_invariant says, without decoding it.
    if (text.substr(at, kBullet.size()) == kBullet) {
      at += kBullet.size();
      continue;
    }
    const Utf8Step step = utf8_step(text, at);
    if (step.status != Utf8Status::kScalar || !case_invariant(step.code))
      return false;
    at += step.length;
  }
  return true;
}

// Full lower-casing; text that only needs its ASCII letters changed (most of a vault) takes the
// byte-wise path, which gives the same result and keeps a search over thousands of entries cheap.
std::string lower_text(std::string text) {
  if (!lowers_bytewise(text))
    return to_lower_full(text);
  for (char& c : text)
    c = ascii_lower(c);
  return text;
}

// The field lower-cased on its own, as the search compares it, without a copy of its own when
// only its ASCII letters change.
void append_lowered(std::string& text, std::string_view field) {
  if (!lowers_bytewise(field)) {
    text.append(to_lower_full(field));
    return;
  }
  const std::size_t at = text.size();
  text.append(field);
  for (std::size_t i = at; i < text.size(); ++i)
    text[i] = ascii_lower(text[i]);
}

void append_field(std::string& text, std::string_view field) {
  text.push_back(' ');
  append_lowered(text, field);
}

}  // namespace

DbResult<void> vault_build_index(Vault& vault, Key32 vault_key) {
  // The offered key is a local: it is wiped on every path out of here unless installed.
  QM_TRY_ASSIGN(SummaryIndex index, summaries_of(vault, vault_key));
  vault.unlocked() =
      UnlockedState{std::move(vault_key), std::move(index), false, next_unlock_serial()};
  return {};
}

DbResult<void> vault_refresh_index(Vault& vault) {
  QM_TRY_ASSIGN(const Key32* key, vault_unlocked_key(vault));
  QM_TRY_ASSIGN(SummaryIndex index, summaries_of(vault, *key));
  vault.unlocked()->index = std::move(index);
  vault.unlocked()->index_stale = false;
  return {};
}

DbResult<void> vault_index_update(Vault& vault, std::vector<ItemSummary> changed) {
  QM_TRY(vault_unlocked_key(vault));
  if (vault.unlocked()->index_stale)
    return vault_refresh_index(vault);
  // The change's summaries stay in one block its entries share, as a build's do.
  const auto block = std::make_shared<const std::vector<ItemSummary>>(std::move(changed));
  for (const ItemSummary& summary : *block)
    vault.unlocked()->index.put(SharedSummary(block, &summary), item_search_text(summary));
  return {};
}

void vault_index_mark_stale(Vault& vault) {
  if (vault.is_unlocked())
    vault.unlocked()->index_stale = true;
}

DbResult<SummaryList> vault_list_summaries(const Vault& vault, std::optional<ItemType> type) {
  QM_TRY(vault_unlocked_key(vault));
  return newest_first(vault.unlocked()->index, [&](ItemType of, bool deleted) {
    return !deleted && (type ? of == *type : item_type_in_all(of));
  });
}

DbResult<SummaryList> vault_list_trash(const Vault& vault) {
  QM_TRY(vault_unlocked_key(vault));
  return newest_first(vault.unlocked()->index, [](ItemType, bool deleted) { return deleted; });
}

std::string item_search_text(const ItemSummary& s) {
  std::string text;
  text.reserve(s.title.size() + s.subtitle.size() + 64);
  append_search_text(text, s);
  return text;
}

void append_search_text(std::string& text, const ItemSummary& s) {
  append_lowered(text, s.title);
  append_field(text, s.subtitle);
  append_field(text, s.provider ? std::string_view(*s.provider) : std::string_view());
  for (const std::string& tag : s.tags)
    append_field(text, tag);
  if (s.note) {
    for (const NoteAccount& a : s.note->accounts) {
      append_field(text, a.title);
      append_field(text, a.username);
      append_field(text, a.host);
    }
  }
}

std::vector<std::string> item_search_terms(std::string_view query) {
  std::vector<std::string> terms;
  std::size_t start = 0;
  std::size_t at = 0;
  auto cut = [&](std::size_t end) {
    if (end > start)
      terms.push_back(lower_text(std::string(query.substr(start, end - start))));
  };
  while (at < query.size()) {
    const Utf8Step step = utf8_step(query, at);
    if (is_white_space(step.code)) {
      cut(at);
      start = at + step.length;
    }
    at += step.length;
  }
  cut(query.size());
  return terms;
}

std::optional<bool> item_search_match(const std::vector<std::string>& terms,
                                      std::string_view search_text) {
  for (const std::string& term : terms)
    if (search_text.find(term) == std::string_view::npos)
      return std::nullopt;
  // The text begins with the title, and no term holds the space after it.
  return search_text.starts_with(terms.front());
}

DbResult<SummaryList> vault_search(const Vault& vault, std::string_view query) {
  const std::vector<std::string> terms = item_search_terms(query);
  if (terms.empty())
    return vault_list_summaries(vault, std::nullopt);
  QM_TRY(vault_unlocked_key(vault));
  // Only the search texts are read; a summary is shared once it matched.
  struct Match {
    bool title_first;
    std::int64_t updated_at;
    SharedSummary summary;
  };
  std::vector<Match> matches;
  vault.unlocked()->index.for_each_listed(
      [&](std::string_view text, std::int64_t updated_at, const SharedSummary& s) {
        if (const std::optional<bool> title_first = item_search_match(terms, text))
          matches.push_back({*title_first, updated_at, s});
      });
  std::stable_sort(matches.begin(), matches.end(), [](const Match& a, const Match& b) {
    if (a.title_first != b.title_first)
      return a.title_first;
    return a.updated_at > b.updated_at;
  });
  std::vector<SharedSummary> list;
  list.reserve(matches.size());
  for (Match& match : matches)
    list.push_back(std::move(match.summary));
  return SummaryList(std::move(list));
}

}  // namespace qm::core
