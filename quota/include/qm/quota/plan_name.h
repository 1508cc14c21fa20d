// quota/plan_name.h — plan names as providers and login files give them, made fit to show.
#pragma once

#include <string>
#include <string_view>

namespace qm::quota {

// The text with its first character replaced by its full Unicode upper-case mapping (which may
// be several characters); the rest unchanged. Empty text, or text whose first character is not
// well-formed UTF-8, is returned unchanged.
std::string capitalize_first(std::string_view text);

// "LEVEL_" removed from the front, a text without lower-case letters lower-cased, then split at
// "_" with empty pieces dropped, each piece capitalised, joined with one space:
// LEVEL_BASIC → "Basic", team_pro → "Team Pro", Max → "Max".
std::string plan_display_name(std::string_view text);

}  // namespace qm::quota
