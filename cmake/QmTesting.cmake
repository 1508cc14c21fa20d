find_package(GTest REQUIRED)
include(GoogleTest)

# Helpers shared by every test and benchmark program (a private temporary folder, ...).
add_library(qm_test_support INTERFACE)
target_include_directories(qm_test_support INTERFACE ${PROJECT_SOURCE_DIR}/tests/support/include)

# Every test runs in a private home: ~/.ssh and the repositories' root follow the password
# database's home, not HOME. GoogleTest programs make theirs in their main (qm_test_main, which
# also fails a test that changed the account's real ones); other tests that start the program
# run under qm-private-home, which does the same around one command.
add_library(qm_test_private_home STATIC ${PROJECT_SOURCE_DIR}/tests/support/src/private_home.cpp
            ${PROJECT_SOURCE_DIR}/tests/support/src/account_home_watch.cpp)
target_link_libraries(qm_test_private_home PUBLIC qm_options qm_test_support)
add_library(qm_test_main STATIC ${PROJECT_SOURCE_DIR}/tests/support/src/test_main.cpp)
target_link_libraries(qm_test_main PUBLIC qm_test_private_home GTest::gtest)
# Programs that link this get an fsync() that a test can make fail for the folders under a path
# (qm/testing/folder_flush_fault.h).
add_library(qm_test_folder_flush_fault STATIC
            ${PROJECT_SOURCE_DIR}/tests/support/src/folder_flush_fault.cpp)
target_link_libraries(qm_test_folder_flush_fault PUBLIC qm_options qm_test_support)
add_executable(qm-private-home ${PROJECT_SOURCE_DIR}/tests/support/src/private_home_launcher.cpp)
target_link_libraries(qm-private-home PRIVATE qm_test_private_home)

# How ctest runs a GoogleTest program. By default each test is discovered and runs in a process
# of its own, so that ctest can run them in parallel and pick one by name. With shards, each
# program runs as that many processes, each with an equal share of its tests (GoogleTest's own
# sharding): a sanitized program takes over a second to start, which over a thousand tests is
# most of the sanitizer run.
set(QM_TEST_SHARDS 0 CACHE STRING "Processes per GoogleTest program (0: one per test)")

# Registers the tests of GoogleTest program <name> with ctest: qm_gtest_tests(<name> TIMEOUT
# <seconds a test may take> [ENVIRONMENT <VAR=value>...] [ONE_PROCESS_PER_TEST]). The last is
# for programs whose tests cannot share a process (GTK, say, opens one display per process).
function(qm_gtest_tests name)
  cmake_parse_arguments(ARG "ONE_PROCESS_PER_TEST" "TIMEOUT" "ENVIRONMENT" ${ARGN})
  if(QM_TEST_SHARDS GREATER 0 AND NOT ARG_ONE_PROCESS_PER_TEST)
    math(EXPR last "${QM_TEST_SHARDS} - 1")
    foreach(shard RANGE ${last})
      set(environment GTEST_TOTAL_SHARDS=${QM_TEST_SHARDS} GTEST_SHARD_INDEX=${shard} ${ARG_ENVIRONMENT})
      add_test(NAME ${name}.shard${shard} COMMAND ${name})
      # A shard runs a share of the tests one after another; it may take as long as they do.
      set_tests_properties(${name}.shard${shard} PROPERTIES TIMEOUT 3000 ENVIRONMENT "${environment}")
    endforeach()
  elseif(ARG_ENVIRONMENT)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
                         PROPERTIES TIMEOUT ${ARG_TIMEOUT} ENVIRONMENT "${ARG_ENVIRONMENT}")
  else()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT ${ARG_TIMEOUT})
  endif()
endfunction()

# Declares one test program of a library: qm_test(<name> SOURCES ... DEPS ...).
function(qm_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE qm_options qm_test_support ${ARG_DEPS} GTest::gtest GTest::gmock qm_test_main)
  qm_gtest_tests(${name} TIMEOUT 300)
endfunction()

# The HTTPS test server shared by the tests of our HTTPS clients (the quota readers, the
# updater), with its certificates made once per build folder by the openssl program.
set(qm_test_certs ${PROJECT_BINARY_DIR}/test-certs)
execute_process(COMMAND sh ${PROJECT_SOURCE_DIR}/tests/support/make_test_certs.sh ${qm_test_certs}
                RESULT_VARIABLE qm_test_certs_result)
if(NOT qm_test_certs_result EQUAL 0)
  message(FATAL_ERROR "could not make the HTTPS test certificates")
endif()
find_package(Boost 1.74 REQUIRED)
add_library(qm_test_https STATIC ${PROJECT_SOURCE_DIR}/tests/support/src/https_server.cpp)
target_link_libraries(qm_test_https PUBLIC qm_options qm_test_support PRIVATE Boost::headers
                      OpenSSL::SSL OpenSSL::Crypto Threads::Threads)
target_compile_definitions(qm_test_https PRIVATE QM_TEST_CERTS="${qm_test_certs}")

# The private home and its guard, with the launcher run as the tests run it.
if(QM_BUILD_MODULE_TESTS)
  qm_test(qm_test_support_tests SOURCES ${PROJECT_SOURCE_DIR}/tests/support/tests/private_home_test.cpp)
  target_compile_definitions(qm_test_support_tests PRIVATE
                             QM_PRIVATE_HOME_PROGRAM="$<TARGET_FILE:qm-private-home>")
  add_dependencies(qm_test_support_tests qm-private-home)
endif()
