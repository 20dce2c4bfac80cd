# plexar_library(<target> DEPS <targets...> [SOURCE_DIRS <dirs...>]
#                [THREAD_TESTS ALL | <test files...>])
#
# One static library per subsystem folder. Sources are the *.cpp files of the
# folder itself (plus any SOURCE_DIRS, relative to it); tests are tests/*.cpp
# and become <target>_tests, run through CTest. A folder without sources yet
# gives an interface library, so dependants can already name it.
#
# THREAD_TESTS names the test files (relative to the folder) that start
# threads; in the ThreadSanitizer build (PLEXAR_TSAN) <target>_tests holds
# only those, and the target thread_tests builds them all.
function(plexar_library target)
  cmake_parse_arguments(ARG "" "" "DEPS;SOURCE_DIRS;TEST_DEPS;THREAD_TESTS" ${ARGN})
  set(globs ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  set(test_globs ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
  foreach(dir IN LISTS ARG_SOURCE_DIRS)
    list(APPEND globs ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp)
    list(APPEND test_globs ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/tests/*.cpp)
  endforeach()
  file(GLOB sources CONFIGURE_DEPENDS ${globs})
  file(GLOB test_sources CONFIGURE_DEPENDS ${test_globs})

  if(sources)
    add_library(${target} STATIC ${sources})
    target_link_libraries(${target} PUBLIC ${ARG_DEPS})
    plexar_unity_build(${target})
  else()
    add_library(${target} INTERFACE)
    target_link_libraries(${target} INTERFACE ${ARG_DEPS})
  endif()

  if(PLEXAR_TSAN AND NOT ARG_THREAD_TESTS STREQUAL "ALL")
    set(test_sources)
    foreach(file IN LISTS ARG_THREAD_TESTS)
      list(APPEND test_sources ${CMAKE_CURRENT_SOURCE_DIR}/${file})
    endforeach()
  endif()

  if(test_sources)
    if(ARG_THREAD_TESTS)
      set_property(GLOBAL APPEND PROPERTY PLEXAR_THREAD_TEST_TARGETS ${target}_tests)
    endif()
    add_executable(${target}_tests ${test_sources})
    target_link_libraries(${target}_tests PRIVATE ${target} ${ARG_TEST_DEPS}
                          plexar_testsupport GTest::gtest_main GTest::gmock Threads::Threads)
    target_compile_definitions(${target}_tests PRIVATE
      PLEXAR_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
      PLEXAR_TESTDATA_DIR="${CMAKE_SOURCE_DIR}/testdata"
      PLEXAR_SHARED_DIR="${CMAKE_SOURCE_DIR}/../shared"
      PLEXAR_BINARY_DIR="${CMAKE_BINARY_DIR}")
    plexar_test_printers(${target}_tests)
    plexar_test_suites(${target}_tests CASE_TIMEOUT 900)
  endif()
endfunction()

# A library's sources compile in batches (one compiler run reads the
# standard headers once for several sources). Names local to a source must
# therefore not clash with those of another source of the same library; a
# source that can't share a batch says so with SKIP_UNITY_BUILD_INCLUSION.
option(PLEXAR_UNITY_BUILD "Compile each library's sources in batches" ON)
set(PLEXAR_UNITY_BATCH_SIZE 8 CACHE STRING "Sources per batch of a library's unity build")
set(PLEXAR_TEST_UNITY_BATCH_SIZE 16 CACHE STRING "Sources per batch of a test program's unity build")
function(plexar_unity_build target)
  set(size ${PLEXAR_UNITY_BATCH_SIZE})
  if(ARGC GREATER 1)
    set(size ${ARGV1})
  endif()
  if(PLEXAR_UNITY_BUILD)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${size}
                          UNITY_BUILD_UNIQUE_ID PLEXAR_UNITY_ID)
  endif()
endfunction()

# The test programs' own sources are mostly GoogleTest's expanded macros,
# run once: they are not optimized in any build. Optimizing them is costly
# under the sanitizers, and g++ 12's optimizer warns falsely about the
# standard strings they build. The benchmarks are not optimized in a Debug
# build, which only keeps them compiling; the libraries keep the build's
# own level.
set(PLEXAR_TEST_COMPILE_OPTIONS -O0)
set(PLEXAR_BENCH_COMPILE_OPTIONS)
if(CMAKE_BUILD_TYPE STREQUAL "Debug")
  set(PLEXAR_BENCH_COMPILE_OPTIONS -O0)
endif()

# The header every test source starts with, precompiled once per build and
# shared by every test program: testsupport/Printers.h first, so that a
# failed EXPECT_EQ on texts prints them the same way in every test, then
# GoogleTest and the standard headers most tests use. Its owner is an
# executable, so that it is compiled as the test programs are.
file(WRITE ${CMAKE_BINARY_DIR}/plexar_test_pch.cpp "int main() { return 0; }\n")
add_executable(plexar_test_pch ${CMAKE_BINARY_DIR}/plexar_test_pch.cpp)
target_compile_options(plexar_test_pch PRIVATE ${PLEXAR_TEST_COMPILE_OPTIONS})
target_link_libraries(plexar_test_pch PRIVATE GTest::gtest Threads::Threads)
target_precompile_headers(plexar_test_pch PRIVATE
  ${PROJECT_SOURCE_DIR}/testsupport/Printers.h
  <gtest/gtest.h> <algorithm> <atomic> <chrono> <filesystem> <fstream> <functional> <map>
  <memory> <mutex> <set> <sstream> <string> <thread> <vector>)

# GCC's precompiled header differs from one compile of it to the next, and
# the compiler cache hashes it into every compile that uses it: the cache
# reads a checksum of what the header is made of instead
# (pch_external_checksum, set with the launcher in CMakeLists.txt).
set(plexar_test_pch_dir ${CMAKE_BINARY_DIR}/CMakeFiles/plexar_test_pch.dir)
string(TOUPPER "${CMAKE_BUILD_TYPE}" plexar_build_type)
separate_arguments(plexar_pch_flags UNIX_COMMAND
  "${CMAKE_CXX_FLAGS} ${CMAKE_CXX_FLAGS_${plexar_build_type}}")
get_directory_property(plexar_pch_options COMPILE_OPTIONS)
list(FILTER plexar_pch_options EXCLUDE REGEX "\\$<")
string(REPLACE ";" "\\;" plexar_pch_flags
       "${plexar_pch_flags};${plexar_pch_options};${PLEXAR_TEST_COMPILE_OPTIONS};-std=c++20;-I${PROJECT_SOURCE_DIR}")
add_custom_command(TARGET plexar_test_pch POST_BUILD
  COMMAND ${CMAKE_COMMAND} -DCOMPILER=${CMAKE_CXX_COMPILER} -DFLAGS=${plexar_pch_flags}
          -DHEADER=${plexar_test_pch_dir}/cmake_pch.hxx
          -DOUT=${plexar_test_pch_dir}/cmake_pch.hxx.gch.sum
          -P ${PROJECT_SOURCE_DIR}/cmake/PchChecksum.cmake
  VERBATIM)

# Every test program uses the shared precompiled header and runs in a home
# folder of its own (testsupport/PrivateHome.cpp).
function(plexar_test_printers target)
  target_precompile_headers(${target} REUSE_FROM plexar_test_pch)
  target_compile_options(${target} PRIVATE ${PLEXAR_TEST_COMPILE_OPTIONS})
  plexar_unity_build(${target} ${PLEXAR_TEST_UNITY_BATCH_SIZE})
  target_link_libraries(${target} PRIVATE plexar_private_home)
endfunction()

# plexar_test_suites(<test program> CASE_TIMEOUT <seconds> [EACH_CASE])
#
# Adds the program's tests to CTest when CTest runs (so a rebuilt program's
# new tests count without configuring again): one test per GoogleTest suite,
# named after it, with CASE_TIMEOUT seconds for each of its cases. EACH_CASE
# (or PLEXAR_CTEST_EACH_CASE in CTest's environment) makes each case a test
# of its own, named Suite.Case. Every test is labelled with the program's
# name (ctest -L <program>).
function(plexar_test_suites target)
  cmake_parse_arguments(ARG "EACH_CASE" "CASE_TIMEOUT" "" ${ARGN})
  set(each FALSE)
  if(ARG_EACH_CASE)
    set(each TRUE)
  endif()
  set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake)
  file(GENERATE OUTPUT ${include_file} CONTENT
"set(plexar_program [==[$<TARGET_FILE:${target}>]==])
set(plexar_program_name [==[${target}]==])
set(plexar_workdir [==[${CMAKE_CURRENT_BINARY_DIR}]==])
set(plexar_case_timeout ${ARG_CASE_TIMEOUT})
set(plexar_each_case ${each})
include([==[${PROJECT_SOURCE_DIR}/cmake/AddTestSuites.cmake]==])
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()

# A shipped program takes the small C libraries (utf8proc, zlib, expat's
# UTF-16 build) into itself where their archives exist: each shared one costs
# every start a mapping and a binding of its own. Listed after the libraries
# that use them, they answer those before the shared copies are reached,
# which --as-needed then leaves out. `DEPS` are the program's libraries that
# use them.
function(plexar_link_c_archives target)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  set(archives)
  foreach(lib utf8proc z expatw)
    find_library(PLEXAR_ARCHIVE_${lib} lib${lib}.a)
    if(PLEXAR_ARCHIVE_${lib})
      list(APPEND archives ${PLEXAR_ARCHIVE_${lib}})
    endif()
  endforeach()
  target_link_options(${target} PRIVATE -Wl,--as-needed -Wl,--exclude-libs,ALL)
  target_link_libraries(${target} PRIVATE ${ARG_DEPS} ${archives})
endfunction()
