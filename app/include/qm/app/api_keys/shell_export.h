// app/api_keys/shell_export.h — environment variables written as POSIX shell lines that the user
// pastes into a terminal: `export NAME='value'`. Every value is single-quoted, so nothing in it
// ($(...), backticks, ;, newlines) is run or expanded by the shell that reads the line.
#pragma once

#include <string_view>

#include "qm/core/util/secret.h"

namespace qm::app {

// Whether the text can name an environment variable: an ASCII letter or "_" first, then ASCII
// letters, digits or "_". The empty text cannot.
bool valid_env_name(std::string_view name);

// Appends "export NAME='value'" and a line feed to `text`. Inside the quotes every "'" is written
// as '\'' (close the quote, an escaped quote, reopen); every other byte stands as it is, a line
// feed included. `name` must pass valid_env_name: the caller has checked it.
void append_shell_export(SecretString& text, std::string_view name, std::string_view value);

}  // namespace qm::app
