// app/tests/support/test_names.h — the names the command tests over real files and programs
// (OpenSSH's among them) take from the test support and the JSON library, brought in with
// `using namespace qm::app::test_names;`.
#pragma once

#include <filesystem>

#include <nlohmann/json.hpp>

#include "qm/testing/files.h"
#include "qm/testing/program_run.h"

namespace qm::app::test_names {

namespace fs = std::filesystem;
using nlohmann::json;
using qm::test::read_file;
using qm::test::run_program;
using qm::test::write_file;

}  // namespace qm::app::test_names
