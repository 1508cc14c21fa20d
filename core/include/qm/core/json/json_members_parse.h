// core/json/json_members_parse.h — a quick reading of a JSON object for a few of its top-level
// members: the unlock reads thousands of item bodies for their list records and needs only the
// members a summary shows, not a whole value of each body, and their texts as they stand.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace qm::core {

// The kept members of a JSON object as the quick reading gives them: a string member as its
// decoded text, a view of the read text itself where the string holds no escape; any other
// member as the value json_parse builds for it. The decoded texts and the values the reading
// holds are wiped when it is released; the views into the read text live as long as that text.
class JsonPlainMembers {
 public:
  struct Member {
    std::string_view name;                 // the entry of the keep list it was kept for
    std::optional<std::string_view> text;  // a string member's text
    nlohmann::json value;                  // any other member's value
  };

  JsonPlainMembers() = default;
  JsonPlainMembers(const JsonPlainMembers&) = delete;
  JsonPlainMembers& operator=(const JsonPlainMembers&) = delete;
  JsonPlainMembers(JsonPlainMembers&&) noexcept = default;
  JsonPlainMembers& operator=(JsonPlainMembers&&) noexcept = default;
  ~JsonPlainMembers();

  // The text of the member of that name when it is a string; none when absent or no string.
  std::optional<std::string_view> text(std::string_view name) const;
  // The value of the member of that name when it is no string; null when absent or a string.
  const nlohmann::json* value(std::string_view name) const;
  // Every kept member once, in the order first met; a repeated member holds its last value.
  std::span<const Member> members() const { return members_; }
  // Wipes and drops what the reading holds; the room of its members stays for the next one.
  void clear();

 private:
  friend bool json_read_members_into(JsonPlainMembers& read, std::string_view text,
                                     std::span<const std::string_view> keep);
  Member& slot(std::string_view name);

  std::vector<Member> members_;
  // Made for the first escaped text and never grown past its first room, so the views into it
  // stay where they are; on the heap, so that they stay there when the reading moves.
  std::unique_ptr<std::string> decoded_;
};

// Reads `text` when it is a JSON object written in the plain form (integers of at most 18
// digits, no fractions or exponents, nesting well below kMaxJsonDepth), keeping only the
// top-level members named in `keep`; the others are checked and passed over without being
// copied. Answers nothing for any other text, valid or not: the caller then parses it with
// json_parse, which takes or refuses it as always. Whenever this answers, json_parse(text)
// succeeds and holds the same kept members with the same values (a repeated member counts with
// its last value, as json_parse keeps it).
std::optional<JsonPlainMembers> json_read_members(std::string_view text,
                                                  std::span<const std::string_view> keep);

// The same reading into `read`, which first drops (and wipes) what it held and keeps the room of
// its members: a reader of many bodies reads them all into one. False where json_read_members
// answers nothing; `read` then holds nothing to rely on.
bool json_read_members_into(JsonPlainMembers& read, std::string_view text,
                            std::span<const std::string_view> keep);

}  // namespace qm::core
