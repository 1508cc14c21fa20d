find_package(GTest REQUIRED)
include(GoogleTest)

# Declares one test program of a library: qm_test(<name> SOURCES ... DEPS ...).
# Tests are discovered one by one so that ctest can run them in parallel.
function(qm_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE qm_options ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
endfunction()
