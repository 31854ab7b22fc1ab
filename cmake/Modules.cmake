# Conventions shared by every module and test target.
add_library(sokara_options INTERFACE)
target_include_directories(sokara_options INTERFACE ${PROJECT_SOURCE_DIR}/src)
target_compile_options(sokara_options INTERFACE -Wall -Wextra)
if(SOKARA_WERROR)
  target_compile_options(sokara_options INTERFACE -Werror)
endif()
target_compile_definitions(sokara_options INTERFACE
  SOKARA_VERSION="${PROJECT_VERSION}"
  SOKARA_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
target_link_libraries(sokara_options INTERFACE Threads::Threads nlohmann_json::nlohmann_json fmt::fmt)
if(SOKARA_SANITIZE)
  target_compile_options(sokara_options INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer
                                                  -fno-sanitize-recover=undefined)
  # Linked at a fixed address: a position-independent program under the sanitizers carries a relocation for each of
  # their millions of check records, a third of every test program's size on disk.
  target_link_options(sokara_options INTERFACE -fsanitize=address,undefined -no-pie)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # GCC's flow analysis under the sanitizers' checks flags the standard library's own regex state as unset; the
    # optimised build without them keeps the warning.
    target_compile_options(sokara_options INTERFACE -Wno-maybe-uninitialized)
  endif()
endif()
if(SOKARA_FUZZ)
  # Coverage for libFuzzer in every module; only the fuzz programs link libFuzzer's own main.
  target_compile_options(sokara_options INTERFACE -fsanitize=fuzzer-no-link)
  target_link_options(sokara_options INTERFACE -fsanitize=fuzzer-no-link)
endif()

# sokara_module(NAME SOURCES... [LIBS ...]): one static library per concern, named sokara_<NAME>.
function(sokara_module name)
  cmake_parse_arguments(M "" "" "SOURCES;LIBS" ${ARGN})
  add_library(sokara_${name} STATIC ${M_SOURCES})
  target_link_libraries(sokara_${name} PUBLIC sokara_options ${M_LIBS})
endfunction()

# sokara_test(NAME SOURCES... LIBS ... [LABEL unit|integration]): one GoogleTest executable per module,
# registered with CTest. Unit tests also run under the sanitizers; integration tests start processes.
include(GoogleTest)
function(sokara_test name)
  cmake_parse_arguments(T "" "LABEL" "SOURCES;LIBS" ${ARGN})
  if(NOT T_LABEL)
    set(T_LABEL unit)
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE sokara_options ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_compile_definitions(${name} PRIVATE SOKARA_TEST_BINARY_DIR="${PROJECT_BINARY_DIR}")
  set(sanitizer_env)
  if(SOKARA_SANITIZE)
    set(sanitizer_env ENVIRONMENT "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp")
  endif()
  gtest_discover_tests(${name} NO_PRETTY_VALUES DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT 120 LABELS ${T_LABEL} ${sanitizer_env})
endfunction()
