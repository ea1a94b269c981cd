# Unity builds: each folder's sources of a target compile as one translation unit, which parses
# the shared headers once and emits each inline template once instead of per file. Grouping by
# folder keeps a new file's effect to its own folder. A file whose file-local names clash with a
# neighbour's is left out with corvelle_unity_skip(file ...), or its names made distinct.
option(CORVELLE_UNITY "Compile each folder of a target as one translation unit" ON)

function(corvelle_unity target)
  if(NOT CORVELLE_UNITY)
    return()
  endif()
  get_target_property(sources ${target} SOURCES)
  get_target_property(source_dir ${target} SOURCE_DIR)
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
