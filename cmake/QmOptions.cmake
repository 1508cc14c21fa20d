# Compiler settings shared by every target of ours.
add_library(qm_options INTERFACE)
target_compile_options(qm_options INTERFACE -Wall -Wextra -Wpedantic)
if(QM_SANITIZE)
  target_compile_options(qm_options INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer
                                              -fno-sanitize-recover=undefined)
  target_link_options(qm_options INTERFACE -fsanitize=address,undefined)
endif()
# Every library of a fuzzing build carries libFuzzer's coverage hooks and both sanitizers; only
# the fuzz targets link libFuzzer's own main.
if(QM_FUZZ)
  target_compile_options(qm_options INTERFACE -fsanitize=fuzzer-no-link,address,undefined
                                              -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  target_link_options(qm_options INTERFACE -fsanitize=address,undefined)
endif()

# Declares a libFuzzer target: one source with LLVMFuzzerTestOneInput, linked to the libraries
# it reads with.
function(qm_fuzz_target name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE qm_options ${ARG_DEPS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
endfunction()

# Declares a library of ours: sources, public headers under <folder>/include, shared options.
function(qm_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC_DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include)
  target_link_libraries(${name} PUBLIC qm_options ${ARG_PUBLIC_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
endfunction()

# The account server new connections use unless QM_SERVER_URL names another one.
set(QM_DEFAULT_SERVER_URL "https://sync.quivermarsh.app" CACHE STRING "Built-in account-server address")

# The updater: the manifest it checks, the minisign public key packages must be signed with
# (base64 of the public-key file; only the public half of the project's release key is ever
# here) and the download site. A build with an empty endpoint or key does not look for updates.
set(QM_UPDATE_ENDPOINT "https://quivermarsh.app/downloads/update.json" CACHE STRING
    "Address of the update manifest")
set(QM_UPDATE_PUBKEY
    "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgQzE0MzZBQjgxQzI3RDU5NApSV1NVMVNjY3VHcER3WTdMYkNUa25aNGZsRVVNcmhjYkNrRURSVmhjSjFkVWlCcEFsSnBMcExiVQo="
    CACHE STRING "Base64 of the minisign public-key file update packages are verified with")
set(QM_UPDATE_SITE "https://quivermarsh.app/" CACHE STRING "The download site's root address")
