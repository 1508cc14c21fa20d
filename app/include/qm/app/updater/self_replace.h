// app/updater/self_replace.h — putting a verified program file in place of the installed one in
// one step: written beside it (same file system) into a private folder, flushed, then renamed
// over it, so that the installed file is always either the old program or the whole new one.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>

#include "qm/app/updater/replace_error.h"
#include "qm/core/result.h"

namespace qm::app {

// Whether the bytes are an ELF executable, the only package kind installed here.
bool is_elf_package(std::span<const std::uint8_t> bytes);

// Writes the bytes into a new 0700 folder made beside `target` (created exclusively, links
// never followed, mode 0755, flushed), runs `before_rename`, renames the file over `target`
// and flushes the folder. Fails with the failing step; the target is then untouched and nothing
// is left behind.
Result<void, ReplaceError> replace_program_file(const std::filesystem::path& target,
                                                std::span<const std::uint8_t> bytes,
                                                const std::function<void()>& before_rename);

}  // namespace qm::app
