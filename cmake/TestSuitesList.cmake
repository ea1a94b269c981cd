# Run by ctest (see TestSuites.cmake): lists the cases of SUITES_PROGRAM and adds a test for each
# suite, or for each run of a long suite's cases.
if(NOT EXISTS "${SUITES_PROGRAM}")
  # Not built: a test that fails and says so.
  add_test("${SUITES_TARGET}_NOT_BUILT" "${SUITES_PROGRAM}")
  return()
endif()

# Listed again when the program changes, or what it is listed with (the file that includes this,
# which holds the cases left out).
if(NOT EXISTS "${SUITES_OUT}" OR "${SUITES_PROGRAM}" IS_NEWER_THAN "${SUITES_OUT}"
   OR "${CMAKE_PARENT_LIST_FILE}" IS_NEWER_THAN "${SUITES_OUT}")
  # A sanitized program on a busy machine can take a while just to list its cases.
  execute_process(COMMAND "${SUITES_PROGRAM}" --gtest_list_tests
                  WORKING_DIRECTORY "${SUITES_DIR}" OUTPUT_VARIABLE listing
                  RESULT_VARIABLE result TIMEOUT 300)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${SUITES_PROGRAM} --gtest_list_tests failed (${result}):\n${listing}")
  endif()

  # Suite lines start in the first column and end in a dot; case lines are indented. Either may
  # end in a "# parameter" comment.
  string(REPLACE ";" "," listing "${listing}")
  string(REPLACE "\n" ";" lines "${listing}")
  # A suite's cases run in runs of at most SUITES_RUN cases, so that a long suite is split
  # over the cores rather than holding one to the end.
  set(SUITES_RUN 8)
  set(suites)
  set(suite)
  foreach(line IN LISTS lines)
    if(line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
      set(suite "${CMAKE_MATCH_1}")
    elseif(suite AND line MATCHES "^  ([^ ]+)")
      set(case "${suite}.${CMAKE_MATCH_1}")
      list(FIND SUITES_EXCLUDE "${case}" excluded)
      if(excluded EQUAL -1)
        list(APPEND suites "${suite}")
        list(APPEND "cases_${suite}" "${case}")
      endif()
    endif()
  endforeach()
  list(REMOVE_DUPLICATES suites)

  set(script "")
  foreach(suite IN LISTS suites)
    list(LENGTH "cases_${suite}" count)
    if(count LESS_EQUAL SUITES_RUN)
      set(names "${SUITES_TARGET}.${suite}")
      set(filters "${suite}.*")
      set(sizes ${count})
      # Left-out cases stay out.
      foreach(left_out IN LISTS SUITES_EXCLUDE)
        if(left_out MATCHES "^${suite}\\.")
          string(APPEND filters "-${left_out}")
        endif()
      endforeach()
    else()
      set(names)
      set(filters)
      set(sizes)
      set(part 0)
      math(EXPR last "${count} - 1")
      foreach(first RANGE 0 ${last} ${SUITES_RUN})
        math(EXPR part "${part} + 1")
        list(SUBLIST "cases_${suite}" ${first} ${SUITES_RUN} run)
        list(LENGTH run size)
        list(APPEND sizes ${size})
        list(JOIN run ":" run)
        list(APPEND names "${SUITES_TARGET}.${suite}.${part}")
        list(APPEND filters "${run}")
      endforeach()
    endif()
    # Until ctest has timings of its own, the runs with the most cases start first.
    foreach(name filter size IN ZIP_LISTS names filters sizes)
      string(APPEND script
        "add_test([==[${name}]==] [==[${SUITES_PROGRAM}]==] [==[--gtest_filter=${filter}]==])\n"
        "set_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY [==[${SUITES_DIR}]==] COST ${size})\n")
    endforeach()
  endforeach()
  file(WRITE "${SUITES_OUT}" "${script}")
endif()
include("${SUITES_OUT}")
