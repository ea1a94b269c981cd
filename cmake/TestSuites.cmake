# One CTest test per GoogleTest suite of a test program: each runs the program once with
# --gtest_filter=Suite.*, so the suite's cases share one start of the sanitized program instead of
# one each; a long suite is split into runs of a few cases, which keeps both cores busy. A
# failing case is named in the test's output ("[  FAILED  ] Suite.Case").
#
#   corvelle_test_suites(TARGET [WORKING_DIRECTORY dir] [EXCLUDE Suite.Case ...])
#
# The suites are listed when ctest starts (the program's --gtest_list_tests, again only after the
# program changes), so a new suite needs no new CMake. EXCLUDE leaves cases out (a case another
# test runs in its own surroundings); a suite left without cases gets no test.
set(CORVELLE_TEST_SUITES_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/TestSuitesList.cmake)

function(corvelle_test_suites target)
  cmake_parse_arguments(arg "" "WORKING_DIRECTORY" "EXCLUDE" ${ARGN})
  if(NOT arg_WORKING_DIRECTORY)
    set(arg_WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  endif()
  set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_suites_include.cmake)
  file(GENERATE OUTPUT ${include_file} CONTENT
"set(SUITES_TARGET [==[${target}]==])
set(SUITES_PROGRAM [==[$<TARGET_FILE:${target}>]==])
set(SUITES_DIR [==[${arg_WORKING_DIRECTORY}]==])
set(SUITES_EXCLUDE [==[${arg_EXCLUDE}]==])
set(SUITES_OUT [==[${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake]==])
include([==[${CORVELLE_TEST_SUITES_SCRIPT}]==])
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()
