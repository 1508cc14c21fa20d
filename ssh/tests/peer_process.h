// ssh/tests/peer_process.h — what the tests against real OpenSSH and OpenSSL programs share:
// the peer runner, whole files, and temporary folders for the keys they make.
#pragma once

#include <gtest/gtest.h>

#include "qm/testing/files.h"
#include "qm/testing/program_run.h"
#include "qm/testing/temp_dir.h"

namespace qm::ssh::testing {

using qm::test::read_file;
using qm::test::TempDir;
using qm::test::write_file;

}  // namespace qm::ssh::testing
