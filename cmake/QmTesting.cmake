find_package(GTest REQUIRED)
include(GoogleTest)

# Helpers shared by every test and benchmark program (a private temporary folder, ...).
add_library(qm_test_support INTERFACE)
target_include_directories(qm_test_support INTERFACE ${PROJECT_SOURCE_DIR}/tests/support/include)

# Declares one test program of a library: qm_test(<name> SOURCES ... DEPS ...).
# Tests are discovered one by one so that ctest can run them in parallel.
function(qm_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE qm_options qm_test_support ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
endfunction()
