# Read by CTest (see plexar_test_suites in Plexar.cmake) with plexar_program,
# plexar_program_name, plexar_workdir, plexar_case_timeout and
# plexar_each_case set. Asks the test program for its tests and adds one
# CTest test per suite, named after it, which runs the suite's cases in one
# process: starting a sanitized test program costs more than most cases.
# With PLEXAR_CTEST_EACH_CASE set in the environment (or plexar_each_case
# set), every case is a CTest test of its own, named Suite.Case.
if(NOT EXISTS "${plexar_program}")
  add_test("${plexar_program_name}_NOT_BUILT" "${plexar_program}")
  return()
endif()

execute_process(
  COMMAND "${plexar_program}" --gtest_list_tests
  WORKING_DIRECTORY "${plexar_workdir}"
  TIMEOUT 120
  OUTPUT_VARIABLE plexar_listing
  ERROR_VARIABLE plexar_listing_errors
  RESULT_VARIABLE plexar_listing_result)
if(NOT plexar_listing_result EQUAL 0)
  message(FATAL_ERROR "cannot list the tests of ${plexar_program} "
                      "(${plexar_listing_result}):\n${plexar_listing}${plexar_listing_errors}")
endif()

set(plexar_each "${plexar_each_case}")
if(DEFINED ENV{PLEXAR_CTEST_EACH_CASE} AND NOT "$ENV{PLEXAR_CTEST_EACH_CASE}" STREQUAL "")
  set(plexar_each TRUE)
endif()

# A suite line is "Suite." (a typed or parameterised one may carry
# "  # TypeParam = ..."); its cases follow indented, each perhaps with
# "  # GetParam() = ...". Disabled suites and cases are left out, as
# GoogleTest leaves them out.
string(REPLACE ";" "" plexar_listing "${plexar_listing}")
string(REPLACE "\n" ";" plexar_lines "${plexar_listing}")
set(plexar_suite "")
set(plexar_tests)
foreach(plexar_line IN LISTS plexar_lines)
  if(plexar_line MATCHES "^([A-Za-z_][A-Za-z0-9_/]*)\\.( .*)?$")
    set(plexar_suite "${CMAKE_MATCH_1}")
    set(plexar_suite_cases_${plexar_suite} 0)
  elseif(plexar_suite AND plexar_line MATCHES "^  ([A-Za-z_][A-Za-z0-9_/]*)( .*)?$")
    set(plexar_case "${CMAKE_MATCH_1}")
    if(plexar_suite MATCHES "^DISABLED_|/DISABLED_" OR plexar_case MATCHES "^DISABLED_")
      continue()
    endif()
    if(plexar_each)
      list(APPEND plexar_tests "${plexar_suite}.${plexar_case}")
      set(plexar_filter_${plexar_suite}.${plexar_case} "${plexar_suite}.${plexar_case}")
      set(plexar_cases_${plexar_suite}.${plexar_case} 1)
    else()
      if(NOT plexar_suite_cases_${plexar_suite})
        list(APPEND plexar_tests "${plexar_suite}")
        set(plexar_filter_${plexar_suite} "${plexar_suite}.*")
      endif()
      math(EXPR plexar_suite_cases_${plexar_suite} "${plexar_suite_cases_${plexar_suite}} + 1")
      set(plexar_cases_${plexar_suite} ${plexar_suite_cases_${plexar_suite}})
    endif()
  endif()
endforeach()

# The program prints this line when every case it ran was skipped and none
# failed (testsupport/PrivateHome.cpp); a suite of which only some cases
# were skipped passes or fails on the others.
set(plexar_skip_line "plexar-tests: every case skipped")

# The longest suites, in seconds of an earlier whole run (rounded): CTest
# starts the costliest first, but only from timings of its own earlier runs,
# which a fresh clone lacks; without these a long suite may start last and
# run alone while the other cores idle.
set(plexar_known_costs
  Operations/InstallRollback=290
  Operations/OneHostFileCrash=250
  Operations/HostGivenBackCrash=235
  InstallBundles=165
  EndToEndUpdates=165
  EndToEndOperations=160
  EndToEndSignals=150
  EndToEndInterrupted=150
  EveryFamily/EndToEndChangeKinds=110
  EndToEndMessages=95
  Remove=90
  EndToEndHandOver=90
  RoundTrip=75)
foreach(plexar_test IN LISTS plexar_tests)
  # Names are unique within a folder: a suite of the same name in another
  # program of the folder gets the program's name after it.
  set(plexar_name "${plexar_test}")
  list(FIND plexar_names_of_folder "${plexar_test}" plexar_found)
  if(NOT plexar_found EQUAL -1)
    set(plexar_name "${plexar_test}@${plexar_program_name}")
  endif()
  list(APPEND plexar_names_of_folder "${plexar_name}")
  math(EXPR plexar_timeout "${plexar_case_timeout} * ${plexar_cases_${plexar_test}}")
  add_test("${plexar_name}" "${plexar_program}" "--gtest_filter=${plexar_filter_${plexar_test}}")
  set_tests_properties("${plexar_name}" PROPERTIES
    WORKING_DIRECTORY "${plexar_workdir}"
    TIMEOUT ${plexar_timeout}
    LABELS "${plexar_program_name}"
    SKIP_REGULAR_EXPRESSION "${plexar_skip_line}")
  foreach(plexar_known IN LISTS plexar_known_costs)
    if(plexar_known MATCHES "^(.*)=([0-9]+)$" AND plexar_test STREQUAL CMAKE_MATCH_1)
      set_tests_properties("${plexar_name}" PROPERTIES COST ${CMAKE_MATCH_2})
    endif()
  endforeach()
endforeach()
