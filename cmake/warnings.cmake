# Every target of the project builds with the same strict warnings, as errors.
function(halmo_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wconversion
                                           -Wsign-conversion -Wnon-virtual-dtor -Werror)
  # g++ 12 reports std::optional members as "maybe uninitialized" and
  # "literal" + std::string as overlapping copies under -O2 where neither can
  # happen (known false positives); real faults of both kinds stay caught by
  # -Wuninitialized and the sanitizer run.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Wno-maybe-uninitialized -Wno-restrict)
  endif()
endfunction()

# A library laid out as include/<name>/<module>.hpp, src/<module>.cpp, tests/<module>_test.cpp.
# Sources are picked up by glob so a new module needs no edit here. Modules
# listed after EXCEPT are left to small libraries of their own, for targets
# that need them without the rest.
function(halmo_library name dir)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "EXCEPT")
  file(GLOB sources CONFIGURE_DEPENDS ${dir}/src/*.cpp)
  foreach(module ${arg_EXCEPT})
    list(REMOVE_ITEM sources ${dir}/src/${module}.cpp)
  endforeach()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${dir}/include)
  halmo_warnings(${name})
endfunction()

function(halmo_library_tests name dir)
  file(GLOB tests CONFIGURE_DEPENDS ${dir}/tests/*_test.cpp)
  if(tests)
    add_executable(${name}_tests ${tests})
    target_link_libraries(${name}_tests PRIVATE ${name} GTest::gtest GTest::gtest_main)
    target_include_directories(${name}_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
    halmo_warnings(${name}_tests)
    # Test files keep same-named helpers in anonymous namespaces of their
    # own, so they never share a unity source; a tree built for speed gives
    # them the test framework's headers precompiled instead.
    set_target_properties(${name}_tests PROPERTIES UNITY_BUILD OFF)
    if(HALMO_TEST_PCH)
      target_precompile_headers(${name}_tests PRIVATE <gtest/gtest.h> <cmath> <cstdint> <limits> <optional> <string>
                                                      <vector>)
    endif()
    halmo_test_program(${name}_tests)
  endif()
endfunction()

# Registers a GoogleTest program with CTest: each case as a test of its own,
# so that one can be picked by name and a crash ends only its case. A tree
# built only to be tested (HALMO_TEST_SHARDS > 0) runs the program instead in
# that many shards, each a process running its share of the cases: a
# sanitized program spends far longer starting than most cases take.
# Test programs keep line tables only in RelWithDebInfo: full debug
# information nearly doubles their compile time, a failure names its file and
# line by itself, and a Debug tree still has it all.
function(halmo_test_program target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "PREFIX" "")
  target_compile_options(${target} PRIVATE $<$<CONFIG:RelWithDebInfo>:-g1>)
  if(HALMO_TEST_SHARDS GREATER 0)
    math(EXPR last "${HALMO_TEST_SHARDS} - 1")
    foreach(shard RANGE ${last})
      set(test ${arg_PREFIX}${target}.shard${shard})
      add_test(NAME ${test} COMMAND ${target} --gtest_brief=1)
      set_tests_properties(${test} PROPERTIES ENVIRONMENT
                           "GTEST_TOTAL_SHARDS=${HALMO_TEST_SHARDS};GTEST_SHARD_INDEX=${shard}")
    endforeach()
  else()
    gtest_discover_tests(${target} TEST_PREFIX "${arg_PREFIX}" DISCOVERY_TIMEOUT 60)
  endif()
endfunction()
