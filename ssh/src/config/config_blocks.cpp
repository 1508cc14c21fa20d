/*
 * Builds, finds, replaces and removes the marked blocks kept inside an ssh client configuration.
 * It works on text alone; reading and writing the file is up to the caller. A block runs from its
 * begin line to its end line, and those two lines are all that tells it from the user's own text.
 * The block builders produce the text, and config_with_block() removes old copies before it
 * inserts the new one.
 */
#include "qm/ssh/config_blocks.h"

#include "qm/core/util/text.h"

namespace qm::ssh {
namespace {

// These lines are matched against files already written, so a changed text would leave the old
// blocks unrecognised beside the new ones.
constexpr std::string_view kAgentBegin = "# >>> Quivermarsh SSH Agent（自动维护，请勿手改）";
constexpr std::string_view kAgentEnd = "# <<< Quivermarsh SSH Agent";
constexpr std::string_view kFilesBegin = "# >>> Quivermarsh 私钥文件（自动维护，请勿手改）";
constexpr std::string_view kFilesEnd = "# <<< Quivermarsh 私钥文件";

struct Line {
  std::size_t start;
  std::size_t end;  // past the line end
};

// The ranges cover the text without gaps, line ends included: "a\nb" gives 0 to 2 and 2 to 3.
// Empty text gives no lines.
std::vector<Line> split_lines(std::string_view text) {
  std::vector<Line> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t nl = text.find('\n', start);
    const std::size_t end = nl == std::string_view::npos ? text.size() : nl + 1;
    lines.push_back({start, end});
    start = end;
  }
  return lines;
}

std::string_view line_text(std::string_view text, const Line& line) {
  return text.substr(line.start, line.end - line.start);
}

// The byte range the block occupies, its trailing blank line included.
std::optional<Line> find_block(std::string_view text, ConfigBlock which) {
  const auto lines = split_lines(text);
  std::size_t i = 0;
  while (i < lines.size() &&
         trim_end_of(line_text(text, lines[i]), kAsciiSpace) != config_block_begin(which))
    ++i;
  if (i == lines.size())
    return std::nullopt;
  std::size_t j = i;
  while (j < lines.size() &&
         trim_end_of(line_text(text, lines[j]), kAsciiSpace) != config_block_end(which))
    ++j;
  // A begin line without its end line is not taken as a block; otherwise the user's lines after it
  // would be erased.
  if (j == lines.size())
    return std::nullopt;
  std::size_t end = lines[j].end;
  // Matches the blank line config_with_block() adds after a block; if it stayed behind, each
  // rewrite would add one more.
  if (j + 1 < lines.size() && trim_end_of(line_text(text, lines[j + 1]), kAsciiSpace).empty())
    end = lines[j + 1].end;
  return Line{lines[i].start, end};
}

std::string quoted_line(std::string_view keyword, const std::filesystem::path& path) {
  return "  " + std::string(keyword) + " \"" + path.string() + "\"\n";
}

}  // namespace

std::string_view config_block_begin(ConfigBlock which) {
  return which == ConfigBlock::kAgent ? kAgentBegin : kFilesBegin;
}

std::string_view config_block_end(ConfigBlock which) {
  return which == ConfigBlock::kAgent ? kAgentEnd : kFilesEnd;
}

// A quote would end the quoted argument early, and a line break would start a new configuration
// line.
bool config_path_quotable(const std::filesystem::path& path) {
  return path.native().find_first_of("\"\r\n") == std::string::npos;
}

std::optional<std::string> agent_config_block(const std::filesystem::path& socket) {
  if (!config_path_quotable(socket))
    return std::nullopt;
  return std::string(kAgentBegin) + "\nHost *\n" + quoted_line("IdentityAgent", socket) +
         std::string(kAgentEnd) + "\n";
}

// Does not test the paths itself: the caller passes only those that config_path_quotable()
// accepts. An empty list still gives a block with its Host line.
std::string key_files_config_block(const std::vector<std::filesystem::path>& identity_files) {
  std::string block = std::string(kFilesBegin) + "\nHost *\n";
  for (const auto& path : identity_files)
    block += quoted_line("IdentityFile", path);
  return block + std::string(kFilesEnd) + "\n";
}

std::string config_with_block(std::string_view text, ConfigBlock which,
                              const std::optional<std::string>& block) {
  // A file edited by hand, or merged from two machines, may hold the block more than once:
  // every copy goes, so only the one written below stays.
  std::string kept(text);
  // Searched afresh after each removal, since erasing shifts the offsets of all that follows.
  while (const auto old = find_block(kept, which))
    kept.erase(old->start, old->end - old->start);
  // Without a new block the call is a plain removal.
  if (!block)
    return kept;
  // Blocks go to the top, because ssh keeps the first IdentityAgent value it finds. The key files
  // block goes right behind the agent block if there is one.
  std::size_t at = 0;
  if (which == ConfigBlock::kKeyFiles) {
    if (const auto agent = find_block(kept, ConfigBlock::kAgent))
      at = agent->end;
  }
  std::string inserted = *block + "\n";
  // Happens when the agent block ends the text without a line end; the new begin line would
  // otherwise be glued to its end line and not be found again.
  if (at > 0 && kept[at - 1] != '\n')
    inserted.insert(inserted.begin(), '\n');
  kept.insert(at, inserted);
  return kept;
}

// Looks for the begin line only, so it also reports a block whose end line is lost, which
// config_with_block() would not remove.
bool config_has_block(std::string_view text, ConfigBlock which) {
  for (const Line& line : split_lines(text))
    if (trim_end_of(line_text(text, line), kAsciiSpace) == config_block_begin(which))
      return true;
  return false;
}

}  // namespace qm::ssh
