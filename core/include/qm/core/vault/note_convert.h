// core/vault/note_convert.h — guessing password-list rows from the free text of a plain note:
// lines of accounts, key/value lines, pasted tables, or a few lines per account.
//
// The converter is a pure function of one text. It reads nothing, keeps nothing and cannot
// fail: text it does not understand only gives fewer rows and more skipped lines.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm::core {

// One guessed account. Its texts come from a note body, a secret field, and are wiped when the
// entry is released.
struct ConvertEntry {
  std::string title;
  std::string username;
  std::string password;
  std::string url;
  std::string notes;

  ConvertEntry() = default;
  ConvertEntry(const ConvertEntry&) = default;
  ConvertEntry& operator=(const ConvertEntry&) = default;
  ConvertEntry(ConvertEntry&&) noexcept = default;
  ConvertEntry& operator=(ConvertEntry&&) noexcept = default;
  ~ConvertEntry();

  friend bool operator==(const ConvertEntry&, const ConvertEntry&) = default;
};

// The guessed rows and the source lines (trimmed) that gave no row.
struct ConvertResult {
  std::vector<ConvertEntry> entries;
  std::vector<std::string> skipped;
};

// The field a cell, a key or a column stands for, in its fixed order.
enum class ConvertField { kTitle = 0, kUsername = 1, kPassword = 2, kUrl = 3, kNotes = 4 };

// The guessed rows of a whole text, line by line.
ConvertResult note_convert_rows(std::string_view text);

// A line without its decorations: surrounding white space, leading "#", one list marker ("- ",
// "* ", "+ ", "• ", "· ", a task box), one numbering ("1. ", "2) ", "3、", "4）") and one wrapper
// ("**...**", "【...】", "[...]").
std::string convert_clean_line(std::string_view line);

struct ConvertCells {
  std::vector<std::string> cells;
  bool single_space = false;  // cut at single spaces: no other separator was found
};

// The cells of a line, by the first separator it holds: "|", tab, "," or "，", two spaces or
// "　", else single spaces. Every cell is trimmed.
ConvertCells convert_split_cells(std::string_view line);

// The field a column or key word names (trimmed, compared fully lower-cased), or none.
std::optional<ConvertField> convert_field_kind(std::string_view text);

// True for text that begins with "http://", "https://" or "www." (any case), or whose part before
// the first ":" or "/" is four dot-separated groups of 1 to 3 digits.
bool convert_looks_like_url(std::string_view text);

}  // namespace qm::core
