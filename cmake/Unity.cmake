# Unity builds: each folder's sources of a target compile as one translation unit, which parses
# the shared headers once and emits each inline template once instead of per file. Grouping by
# folder keeps a new file's effect to its own folder. A file whose file-local names clash with a
# neighbour's is left out with corvelle_unity_skip(file ...), or its names made distinct.
option(CORVELLE_UNITY "Compile each folder of a target as one translation unit" ON)
# In one unit a file sees what the files before it declare (their file-local names, aliases and
# includes), which it would not see compiled on its own. The test build (make test) puts each
# folder's files in the reverse order of the release build; make test compiles the release
# build's order too, in its clean copy: the program and the secret scans' tests, and every other
# unit syntax only (scripts/compile-unbuilt-units). A file that leans on a name only one other
# file of its folder declares fails one of the two, wherever the two files stand.
# scripts/compile-alone compiles every file on its own, the whole check, which takes minutes.
option(CORVELLE_UNITY_REVERSED "Put the files of each unit in reverse order" OFF)

function(corvelle_unity target)
  if(NOT CORVELLE_UNITY)
    return()
  endif()
  get_target_property(sources ${target} SOURCES)
  get_target_property(source_dir ${target} SOURCE_DIR)
  if(CORVELLE_UNITY_REVERSED)
    list(REVERSE sources)
    set_target_properties(${target} PROPERTIES SOURCES "${sources}")
  endif()
  foreach(source ${sources})
    if(NOT source MATCHES "\\.cpp$")
      continue()
    endif()
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${source_dir} OUTPUT_VARIABLE path)
    cmake_path(GET path PARENT_PATH folder)
    cmake_path(RELATIVE_PATH folder BASE_DIRECTORY ${PROJECT_SOURCE_DIR})
    string(MAKE_C_IDENTIFIER "${folder}" group)
    set_source_files_properties(${source} TARGET_DIRECTORY ${target} PROPERTIES UNITY_GROUP ${group})
  endforeach()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
endfunction()

# Leaves files out of every unity group (paths relative to the calling folder).
function(corvelle_unity_skip)
  set_source_files_properties(${ARGN} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endfunction()
