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
