/*
 * Turns the text of a free-form note into account entries, line by line. Each line is cleaned and
 * split into cells, then tried in a fixed order: table header or row, "key:" markers, "Label:
 * value", bare cells, and last a title. Lines that hold part of an account build up one open
 * record in ConvertState, while one-line forms close that record and emit their own. A blank line,
 * a new title, a repeated field or the end of the text closes the open record, and flush then
 * decides whether it becomes an entry.
 */
#include "qm/core/vault/note_convert.h"

#include <algorithm>
#include <array>
#include <utility>

#include "qm/core/util/secure_memory.h"
#include "qm/core/util/text.h"
#include "qm/core/util/unicode.h"
#include "qm/core/util/utf8.h"
#include "qm/core/vault/password_list.h"

namespace qm::core {
namespace {

constexpr std::string_view kFullColon = "：";
constexpr std::string_view kIdeographicSpace = "　";

struct FieldWords {
  ConvertField field;
  std::vector<std::string_view> words;
};

// convert_field_kind compares whole words with lower-cased input, so a word added here must be in
// lower case to be found. The lists are searched from the top, so a word placed in two of them
// would go to the first.
const std::array<FieldWords, 5> kFieldWords = {{
    {ConvertField::kTitle,
     {"name", "site", "title", "service", "名称", "名字", "站点", "服务", "平台", "设备",
      "网站名"}},
    {ConvertField::kUsername,
     {"id", "user", "login", "email", "e-mail", "account", "username", "user name", "账号", "帐号",
      "账户", "帐户", "用户", "邮箱", "手机", "用户名", "登录名", "手机号", "登录账号"}},
    {ConvertField::kPassword,
     {"pwd", "pass", "passwd", "password", "密码", "口令", "密钥", "登录密码"}},
    {ConvertField::kUrl,
     {"ip", "url", "web", "link", "host", "website", "网址", "地址", "链接", "域名"}},
    {ConvertField::kNotes, {"note", "notes", "remark", "comment", "备注", "说明", "注释"}},
}};

// Separators that end a key on its left, and the ones stripped from the end of a prefix and of a
// value ("/" stays at the end of a value: it may belong to an address).
constexpr std::array<std::string_view, 6> kKeyDelimiters = {",", "/", ";", "|", "，", "；"};
constexpr std::array<std::string_view, 6> kPrefixTrailers = {",", "/", ";", "|", "，", "；"};
constexpr std::array<std::string_view, 5> kValueTrailers = {",", ";", "|", "，", "；"};

// One Unicode scalar at a byte offset; a run of ill-formed bytes counts as one U+FFFD, which is
// no white space and no separator.
struct Char {
  std::size_t offset;
  std::size_t length;
  char32_t code;
};

// Offsets and lengths count bytes, so callers can slice the original view with them. For "a：b" the
// offsets are 0, 1 and 4, because the full-width colon takes three bytes.
std::vector<Char> decode(std::string_view text) {
  std::vector<Char> chars;
  for (Utf8Cursor cursor(text); !cursor.at_end();) {
    const std::size_t offset = cursor.offset();
    const Utf8Step step = cursor.peek();
    cursor.skip(step);
    chars.push_back({offset, step.length, step.code});
  }
  return chars;
}

// The separator must not be empty, or the search would never move past start. Empty pieces are
// kept: "a||b" cut at "|" gives "a", "" and "b", and empty text gives one empty piece.
std::vector<std::string_view> cut(std::string_view text, std::string_view separator) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  for (;;) {
    const std::size_t at = text.find(separator, start);
    if (at == std::string_view::npos) {
      pieces.push_back(text.substr(start));
      return pieces;
    }
    pieces.push_back(text.substr(start, at - start));
    start = at + separator.size();
  }
}

// Cuts at every occurrence of any of the separators.
std::vector<std::string_view> cut_any(std::string_view text,
                                      std::initializer_list<std::string_view> separators) {
  std::vector<std::string_view> pieces{text};
  for (std::string_view separator : separators) {
    std::vector<std::string_view> next;
    for (std::string_view piece : pieces)
      for (std::string_view part : cut(piece, separator))
        next.push_back(part);
    pieces = std::move(next);
  }
  return pieces;
}

bool contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

// Passes repeat until one strips nothing, so a mixed run goes whatever its order: "x,;" loses ";"
// in the first pass and "," in the second. White space is not a trailer, so callers trim before
// and after.
template <std::size_t N>
std::string_view strip_trailing(std::string_view text,
                                const std::array<std::string_view, N>& trailers) {
  for (bool stripped = true; stripped;) {
    stripped = false;
    for (std::string_view trailer : trailers) {
      if (text.ends_with(trailer)) {
        text.remove_suffix(trailer.size());
        stripped = true;
      }
    }
  }
  return text;
}

std::string join(const std::vector<std::string>& parts, std::size_t from, std::size_t to) {
  std::string out;
  for (std::size_t i = from; i < to; ++i) {
    if (i > from)
      out.push_back(' ');
    out += parts[i];
  }
  return out;
}

// Boxes are tried before the plain markers, because "- " also begins "- [ ] Mail" and would leave
// "[ ] Mail". At most one marker is removed.
std::string_view remove_list_marker(std::string_view line) {
  for (std::string_view box : {std::string_view("- [ ] "), std::string_view("- [x] ")})
    if (line.size() > 5 && line.starts_with(box))
      return trim_white_space_start(line.substr(box.size()));
  for (std::string_view marker : {"- ", "* ", "+ ", "• ", "· "})
    if (line.starts_with(marker))
      return trim_white_space_start(line.substr(marker.size()));
  return line;
}

// Only one to three digits followed by a listed mark count as numbering. "1. Mail" becomes "Mail",
// while "2024. Mail" and "3.5" stay whole, the last because its dot has no space after it.
std::string_view remove_numbering(std::string_view line) {
  std::size_t digits = 0;
  while (digits < line.size() && line[digits] >= '0' && line[digits] <= '9')
    ++digits;
  if (digits == 0 || digits > 3)
    return line;
  const std::string_view rest = line.substr(digits);
  if (rest.size() < 2)
    return line;
  for (std::string_view marker : {". ", ") ", "、", "）"})
    if (rest.starts_with(marker))
      return trim_white_space_start(rest.substr(marker.size()));
  return line;
}

// The size checks keep the opening and closing marks from overlapping: "***" both starts and ends
// with "**" but is too short to unwrap. Sizes are in bytes, and each of 【 and 】 takes three.
std::string_view remove_wrapper(std::string_view line) {
  if (line.size() >= 4 && line.starts_with("**") && line.ends_with("**"))
    return trim_white_space(line.substr(2, line.size() - 4));
  if (line.size() >= 6 && line.starts_with("【") && line.ends_with("】"))
    return trim_white_space(line.substr(3, line.size() - 6));
  if (line.size() > 1 && line.starts_with('[') && line.ends_with(']'))
    return trim_white_space(line.substr(1, line.size() - 2));
  return line;
}

void wipe(std::string& text) {
  secure_zero(text.data(), text.size());
}

// A later value replaces an earlier one, except in notes, where it is added on a new line so that
// several remarks about one account are kept.
void assign(ConvertEntry& record, ConvertField field, std::string_view raw) {
  const std::string_view value = trim_white_space(raw);
  switch (field) {
    case ConvertField::kTitle:
      record.title = value;
      return;
    case ConvertField::kUsername:
      record.username = value;
      return;
    case ConvertField::kPassword:
      record.password = value;
      return;
    case ConvertField::kUrl:
      record.url = value;
      return;
    case ConvertField::kNotes:
      if (record.notes.empty())
        record.notes = value;
      else
        record.notes.append("\n").append(value);
      return;
  }
}

const std::string& field_of(const ConvertEntry& record, ConvertField field) {
  switch (field) {
    case ConvertField::kTitle:
      return record.title;
    case ConvertField::kUsername:
      return record.username;
    case ConvertField::kPassword:
      return record.password;
    case ConvertField::kUrl:
      return record.url;
    case ConvertField::kNotes:
      break;
  }
  return record.notes;
}

// A "key:" in a line: the field its key names, where the key starts and where its value starts.
struct Marker {
  ConvertField field;
  std::size_t key_start;
  std::size_t value_start;
};

bool is_key_delimiter(const Char& c, std::string_view text) {
  if (is_white_space(c.code))
    return true;
  const std::string_view bytes = text.substr(c.offset, c.length);
  return std::find(kKeyDelimiters.begin(), kKeyDelimiters.end(), bytes) != kKeyDelimiters.end();
}

std::vector<Marker> find_markers(std::string_view text) {
  const std::vector<Char> chars = decode(text);
  std::vector<Marker> markers;
  for (std::size_t j = 0; j < chars.size(); ++j) {
    const std::string_view c = text.substr(chars[j].offset, chars[j].length);
    if (c != ":" && c != kFullColon)
      continue;
    // Walks back from the colon to the nearest delimiter to find the key. A colon is no delimiter,
    // so in "user:pass:abc" the second key reads "user:pass", names no field, and the value of
    // "user" stays "pass:abc".
    std::size_t k = j;
    while (k > 0 && !is_key_delimiter(chars[k - 1], text))
      --k;
    const std::size_t key_start = chars[k].offset;
    const auto field = convert_field_kind(text.substr(key_start, chars[j].offset - key_start));
    // For "user: bob pass: x1" this gives a key at 0 with its value from 5, and a key at 10 with
    // its value from 15.
    if (field)
      markers.push_back({*field, key_start, chars[j].offset + chars[j].length});
  }
  return markers;
}

struct ConvertState {
  ConvertResult result;
  ConvertEntry record;
  // Trimmed copies of the lines that fed the open record. They may hold passwords, so flush wipes
  // them once the record is an entry, and otherwise hands them to skipped.
  std::vector<std::string> sources;
  // The field of each column, set by a header row and kept until a blank line.
  std::optional<std::vector<ConvertField>> header;
  // Set once a field other than the title has been given. A title alone leaves it false, so the
  // fields that follow still join that title's record.
  bool has_content = false;

  void flush() {
    // A record needs a username or a password to become an entry; a title, url or notes alone are
    // not enough.
    if (has_content && (!record.username.empty() || !record.password.empty())) {
      // A missing title is filled from the host of the url, then from the username. An entry with
      // only a password keeps an empty title.
      if (record.title.empty())
        record.title = url_host(record.url);
      if (record.title.empty())
        record.title = record.username;
      result.entries.push_back(std::move(record));
      for (std::string& source : sources)
        wipe(source);
    } else {
      for (std::string& source : sources)
        result.skipped.push_back(std::move(source));
    }
    record = ConvertEntry();
    sources.clear();
    has_content = false;
  }

  // A record made from one line stands alone: whatever came before ends, and it ends at once.
  void emit_single(ConvertEntry single) {
    flush();
    record = std::move(single);
    has_content = true;
    flush();
  }

  // A new title ends the open record only if that record already has a title or content; otherwise
  // there is nothing to close.
  void start_title_if_needed() {
    if (has_content || !record.title.empty())
      flush();
  }
};

std::size_t non_empty_count(const std::vector<std::string>& cells) {
  return static_cast<std::size_t>(
      std::count_if(cells.begin(), cells.end(), [](const std::string& c) { return !c.empty(); }));
}

std::vector<std::string> non_empty(std::vector<std::string> cells) {
  std::erase_if(cells, [](const std::string& c) { return c.empty(); });
  return cells;
}

// Takes the first address-like cell out as the record's url.
void take_url(std::vector<std::string>& cells, ConvertEntry& record) {
  const auto url = std::find_if(cells.begin(), cells.end(),
                                [](const std::string& c) { return convert_looks_like_url(c); });
  if (url == cells.end())
    return;
  assign(record, ConvertField::kUrl, *url);
  cells.erase(url);
}

// Every cell must name a field, so one unknown or empty cell makes the row ordinary data.
std::optional<std::vector<ConvertField>> header_row(const std::vector<std::string>& cells) {
  std::vector<ConvertField> fields;
  std::size_t not_title = 0;
  for (const std::string& cell : cells) {
    const auto field = convert_field_kind(cell);
    if (!field)
      return std::nullopt;
    fields.push_back(*field);
    if (*field != ConvertField::kTitle)
      ++not_title;
  }
  // Two columns other than the title are required, so "name | url" is not taken for a header while
  // "name | user | password" is.
  if (not_title < 2)
    return std::nullopt;
  return fields;
}

void table_row(ConvertState& state, const std::vector<std::string>& cells) {
  ConvertEntry row;
  const std::vector<ConvertField>& header = *state.header;
  // Cells beyond the header are ignored, and columns the row does not reach stay empty.
  for (std::size_t i = 0; i < std::min(cells.size(), header.size()); ++i)
    assign(row, header[i], cells[i]);
  state.emit_single(std::move(row));
}

// With no password key on the line, "user: bob / x1" is read as username "bob" and password "x1".
// If the line has its own password key, the whole value stays the username.
void apply_username(ConvertEntry& record, std::string_view value, bool line_has_password) {
  const std::size_t split = value.find(" / ");
  if (!line_has_password && split != std::string_view::npos) {
    assign(record, ConvertField::kUsername, value.substr(0, split));
    assign(record, ConvertField::kPassword, value.substr(split + 3));
  } else {
    assign(record, ConvertField::kUsername, value);
  }
}

void key_marker_line(ConvertState& state, std::string_view cleaned, std::string_view source,
                     const std::vector<Marker>& markers) {
  const std::string_view prefix = trim_white_space(strip_trailing(
      trim_white_space(cleaned.substr(0, markers.front().key_start)), kPrefixTrailers));
  if (!prefix.empty()) {
    state.start_title_if_needed();
    // The prefix is cleaned a second time because a wrapper closes before the end of the line: in
    // "【GitHub】 user: bob" the first cleaning sees no closing mark at the end, and only here does
    // the title become "GitHub".
    state.record.title = convert_clean_line(prefix);
  }
  const bool line_has_password = std::any_of(markers.begin(), markers.end(), [](const Marker& m) {
    return m.field == ConvertField::kPassword;
  });
  for (std::size_t i = 0; i < markers.size(); ++i) {
    const Marker& m = markers[i];
    // A value runs up to the next key or the end of the line. The separator before that key is
    // still in the slice, so "user: bob, pass: x1" yields "bob," until the trailers are stripped.
    const std::size_t end = i + 1 < markers.size() ? markers[i + 1].key_start : cleaned.size();
    const std::string_view value = trim_white_space(strip_trailing(
        trim_white_space(cleaned.substr(m.value_start, end - m.value_start)), kValueTrailers));
    // A field the record already has, once it has content, means the next account began.
    if (m.field != ConvertField::kNotes && state.has_content &&
        !field_of(state.record, m.field).empty())
      state.flush();
    if (m.field == ConvertField::kUsername)
      apply_username(state.record, value, line_has_password);
    else
      assign(state.record, m.field, value);
    if (m.field != ConvertField::kTitle)
      state.has_content = true;
  }
  state.sources.emplace_back(trim_white_space(source));
}

std::size_t first_colon(std::string_view text) {
  // npos is the largest value, so min picks the colon that exists, or gives npos when neither
  // does.
  return std::min(text.find(':'), text.find(kFullColon));
}

void split_user_password(ConvertEntry& record, std::string_view rest, std::size_t at,
                         std::size_t separator_size) {
  assign(record, ConvertField::kUsername, rest.substr(0, at));
  assign(record, ConvertField::kPassword, rest.substr(at + separator_size));
}

// "Label: value" with one account on one line.
bool label_line(ConvertState& state, std::string_view cleaned) {
  const std::size_t colon = first_colon(cleaned);
  if (colon == std::string_view::npos)
    return false;
  std::size_t after = colon + kFullColon.size();
  if (cleaned[colon] == ':') {
    after = colon + 1;
    const std::vector<Char> next = decode(cleaned.substr(after));
    if (next.empty() || !is_white_space(next.front().code))
      return false;
  }
  const std::string_view before = cleaned.substr(0, colon);
  // A tab or "|" before the colon means columns, and a line that starts as an address is no label;
  // both are left to cells_line.
  if (contains(before, "\t") || contains(before, "|") || trim_white_space(before).empty() ||
      convert_looks_like_url(cleaned))
    return false;
  const std::string label = convert_clean_line(before);
  const std::string_view rest = trim_white_space(cleaned.substr(after));
  if (label.empty() || rest.empty())
    return false;

  ConvertEntry record;
  record.title = label;
  // The spaced slash is tried first, so "Mail: bob / a/b" keeps "a/b" as the password. A bare
  // slash splits only if it is the only one and the value is no address.
  if (const std::size_t at = rest.find(" / "); at != std::string_view::npos) {
    split_user_password(record, rest, at, 3);
  } else if (std::count(rest.begin(), rest.end(), '/') == 1 && !convert_looks_like_url(rest)) {
    split_user_password(record, rest, rest.find('/'), 1);
  } else {
    std::vector<std::string> cells = non_empty(convert_split_cells(rest).cells);
    take_url(cells, record);
    if (cells.size() == 1) {
      // A single cell is taken as the password, since the label already names the account. With
      // more cells the first is the username and the rest are joined again, so a password with
      // spaces survives, each gap reduced to one space.
      assign(record, ConvertField::kPassword, cells[0]);
    } else if (cells.size() >= 2) {
      assign(record, ConvertField::kUsername, cells[0]);
      assign(record, ConvertField::kPassword, join(cells, 1, cells.size()));
    }
  }
  state.emit_single(std::move(record));
  return true;
}

void cells_line(ConvertState& state, const ConvertCells& split) {
  std::vector<std::string> cells = non_empty(split.cells);
  ConvertEntry record;
  take_url(cells, record);
  // The caller passes at least two non-empty cells and take_url removes at most one, so n is never
  // zero here.
  const std::size_t n = cells.size();
  if (n == 1) {
    assign(record, ConvertField::kTitle, cells[0]);
  } else if (n == 2) {
    assign(record, ConvertField::kTitle, cells[0]);
    assign(record, ConvertField::kPassword, cells[1]);
  } else if (n >= 3 && split.single_space) {
    // Single spaces may also lie inside the title, so fields are counted from the end: "My Bank
    // bob x1" gives the title "My Bank", username "bob" and password "x1". With a clear separator
    // the cells are read from the left instead.
    assign(record, ConvertField::kTitle, join(cells, 0, n - 2));
    assign(record, ConvertField::kUsername, cells[n - 2]);
    assign(record, ConvertField::kPassword, cells[n - 1]);
  } else if (n >= 3) {
    assign(record, ConvertField::kTitle, cells[0]);
    assign(record, ConvertField::kUsername, cells[1]);
    assign(record, ConvertField::kPassword, cells[2]);
    assign(record, ConvertField::kNotes, join(cells, 3, n));
  }
  state.emit_single(std::move(record));
}

bool is_rule_line(std::string_view cleaned) {
  return cleaned.find_first_not_of(" +-:=|") == std::string_view::npos;
}

void convert_line(ConvertState& state, std::string_view line) {
  const std::string cleaned = convert_clean_line(line);
  if (cleaned.empty()) {
    state.flush();
    state.header.reset();
    return;
  }
  // Rule lines such as "---|---" are passed over without a flush, so the one under a table header
  // does not end the table.
  if (is_rule_line(cleaned))
    return;
  const ConvertCells split = convert_split_cells(cleaned);
  const std::size_t k = non_empty_count(split.cells);
  if (k >= 2) {
    if (auto header = header_row(split.cells)) {
      state.flush();
      state.header = std::move(header);
      return;
    }
    // A row split at single spaces must have as many cells as the header, because spaces inside a
    // value would shift its columns. Other separators may give more or fewer cells.
    if (state.header && (split.cells.size() == state.header->size() || !split.single_space)) {
      table_row(state, split.cells);
      return;
    }
  }
  // Markers come after the table test, so a colon inside a cell is not read as a key, and before
  // label_line, which would make "password: x1" an account titled "password".
  if (const std::vector<Marker> markers = find_markers(cleaned); !markers.empty()) {
    key_marker_line(state, cleaned, line, markers);
    return;
  }
  if (label_line(state, cleaned))
    return;
  if (k >= 2) {
    cells_line(state, split);
    return;
  }
  // Nothing else matched, so the line becomes the title for the fields on the lines after it.
  state.start_title_if_needed();
  state.record.title = cleaned;
  state.sources.emplace_back(trim_white_space(line));
}

}  // namespace

ConvertEntry::~ConvertEntry() {
  for (std::string* text : {&title, &username, &password, &url, &notes})
    wipe(*text);
}

ConvertResult note_convert_rows(std::string_view text) {
  ConvertState state;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    const std::size_t next = end == std::string_view::npos ? text.size() : end + 1;
    if (end == std::string_view::npos)
      end = text.size();
    std::string_view line = text.substr(start, end - start);
    // A carriage return is dropped only where a line feed follows; at the very end of the text it
    // stays part of the line.
    if (end < text.size() && line.ends_with('\r'))
      line.remove_suffix(1);
    convert_line(state, line);
    start = next;
  }
  // The last record has no blank line after it to close it.
  state.flush();
  return std::move(state.result);
}

std::string convert_clean_line(std::string_view line) {
  std::string_view text = trim_white_space(line);
  // Marks are peeled from the outside in, so the order matters: "## 1. **Mail**" loses the hashes,
  // then the number, then the stars, and leaves "Mail".
  while (text.starts_with('#'))
    text.remove_prefix(1);
  text = trim_white_space_start(text);
  text = remove_list_marker(text);
  text = remove_numbering(text);
  return std::string(remove_wrapper(text));
}

ConvertCells convert_split_cells(std::string_view line) {
  ConvertCells out;
  // Empty cells are kept for visible separators, because they hold a column's place in a table.
  // With runs of spaces they mean only wider gaps and are dropped.
  auto take = [&](const std::vector<std::string_view>& pieces, bool keep_empty) {
    for (std::string_view piece : pieces) {
      const std::string_view cell = trim_white_space(piece);
      if (keep_empty || !cell.empty())
        out.cells.emplace_back(cell);
    }
  };
  if (contains(line, "|")) {
    take(cut(line, "|"), true);
    // One empty cell at each end comes from the outer bars: "| a | | b |" gives "a", "" and "b",
    // with the inner gap kept.
    if (!out.cells.empty() && out.cells.front().empty())
      out.cells.erase(out.cells.begin());
    if (!out.cells.empty() && out.cells.back().empty())
      out.cells.pop_back();
  } else if (contains(line, "\t")) {
    take(cut(line, "\t"), true);
  } else if (contains(line, ",") || contains(line, "，")) {
    take(cut_any(line, {",", "，"}), true);
  } else if (contains(line, "  ") || contains(line, kIdeographicSpace)) {
    take(cut_any(line, {"  ", kIdeographicSpace}), false);
  } else {
    take(cut(line, " "), false);
    out.single_space = true;
  }
  return out;
}

std::optional<ConvertField> convert_field_kind(std::string_view text) {
  const std::string word = to_lower_full(trim_white_space(text));
  for (const FieldWords& entry : kFieldWords)
    if (std::find(entry.words.begin(), entry.words.end(), word) != entry.words.end())
      return entry.field;
  return std::nullopt;
}

bool convert_looks_like_url(std::string_view text) {
  const std::string lower = to_lower_full(text);
  const std::string_view view = lower;
  if (view.starts_with("http://") || view.starts_with("https://") || view.starts_with("www."))
    return true;
  const std::string_view head = view.substr(0, view.find_first_of(":/"));
  const std::vector<std::string_view> groups = cut(head, ".");
  if (groups.size() != 4)
    return false;
  return std::all_of(groups.begin(), groups.end(), [](std::string_view g) {
    return !g.empty() && g.size() <= 3 &&
           std::all_of(g.begin(), g.end(), [](char c) { return c >= '0' && c <= '9'; });
  });
}

}  // namespace qm::core
