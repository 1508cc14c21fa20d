/*
 * Checks environment variable names and appends export lines for a POSIX shell to a SecretString.
 */
#include "qm/app/api_keys/shell_export.h"

namespace qm::app {
namespace {

bool ascii_letter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool ascii_digit(char c) {
  return c >= '0' && c <= '9';
}

}  // namespace

bool valid_env_name(std::string_view name) {
  if (name.empty() || !(ascii_letter(name.front()) || name.front() == '_'))
    return false;
  for (char c : name.substr(1))
    if (!(ascii_letter(c) || ascii_digit(c) || c == '_'))
      return false;
  return true;
}

// The name goes in unquoted, so it must already have passed valid_env_name.
void append_shell_export(SecretString& text, std::string_view name, std::string_view value) {
  text.append("export ");
  text.append(name);
  text.append("='");
  for (char c : value) {
    // A single-quoted string cannot hold a quote, so each one closes it, adds an escaped quote and
    // reopens it: a'b becomes 'a'\''b'.
    if (c == '\'')
      text.append("'\\''");
    else
      text.push_back(c);
  }
  text.append("'\n");
}

}  // namespace qm::app
