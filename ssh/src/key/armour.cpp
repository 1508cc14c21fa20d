/*
 * Cuts the text line by line and gathers the base64 in one pass; after the end line the loop runs
 * on only to refuse trailing text.
 */
#include "armour.h"

namespace qm::ssh::detail {

Result<SecretString, ArmourFault> armour_lines(std::string_view rest, std::string_view end_line) {
  SecretString body;
  bool ended = false;
  while (!rest.empty()) {
    const auto nl = rest.find('\n');
    std::string_view line = rest.substr(0, nl);
    // A last line without a newline is still read whole.
    rest = nl == std::string_view::npos ? std::string_view{} : rest.substr(nl + 1);
    if (line.ends_with('\r'))
      line.remove_suffix(1);
    if (ended) {
      if (!line.empty())
        return ArmourFault::kTextAfterEnd;
      continue;
    }
    if (line == end_line) {
      ended = true;
      continue;
    }
    body.append(line);
  }
  if (!ended)
    return ArmourFault::kNoEndLine;
  return body;
}

}  // namespace qm::ssh::detail
