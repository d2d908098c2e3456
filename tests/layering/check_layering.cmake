# Fails when a library includes a header of a folder it does not link, and
# when a file outside platform starts a program itself (posix_spawn, fork,
# exec*, system, popen): every started program goes through platform/spawn,
# which gives it a clean signal state and none of our descriptors.
#
#   cmake -DSOURCE_ROOT=<folder holding the library folders> -DGRAPH=<file> -P check_layering.cmake
#
# GRAPH is written at configure time (see CMakeLists.txt here): the list
# LIBRARY_FOLDERS of library folders relative to SOURCE_ROOT (such as "core" or
# "shell/gtk") and, for each, LINKS_<folder> with the folders it links
# directly ("/" spelled "__" in the variable name). A library links what its
# dependencies link, so the allowed folders are the closure of that graph.
# A file belongs to the library of the longest folder holding it; an include
# "a/b/c.hpp" names the library of the longest folder holding "a/b".
cmake_minimum_required(VERSION 3.25)

foreach(required SOURCE_ROOT GRAPH)
  if(NOT DEFINED ${required})
    message(FATAL_ERROR "check_layering: -D${required}=... is missing")
  endif()
endforeach()
include(${GRAPH})

function(variable_of folder out)
  string(REPLACE "/" "__" name "${folder}")
  set(${out} "LINKS_${name}" PARENT_SCOPE)
endfunction()

# The library folder holding `path` (a folder path relative to SOURCE_ROOT), or
# "" when none does.
function(owner_of path out)
  set(best "")
  string(LENGTH "" best_length)
  foreach(folder IN LISTS LIBRARY_FOLDERS)
    if(path STREQUAL folder OR path MATCHES "^${folder}/")
      string(LENGTH "${folder}" length)
      if(length GREATER best_length)
        set(best "${folder}")
        set(best_length ${length})
      endif()
    endif()
  endforeach()
  set(${out} "${best}" PARENT_SCOPE)
endfunction()

# Reachable folders of every library, itself included.
foreach(folder IN LISTS LIBRARY_FOLDERS)
  set(reached "${folder}")
  set(queue "${folder}")
  while(queue)
    list(POP_FRONT queue current)
    variable_of("${current}" links)
    foreach(next IN LISTS ${links})
      if(NOT next IN_LIST reached)
        list(APPEND reached "${next}")
        list(APPEND queue "${next}")
      endif()
    endforeach()
  endwhile()
  variable_of("${folder}" links)
  set(REACHES_${links} "${reached}")
endforeach()

# Includes whose first folder is no library's are third-party ("gtest/gtest.h").
set(top_folders)
foreach(folder IN LISTS LIBRARY_FOLDERS)
  string(REGEX REPLACE "/.*" "" first "${folder}")
  list(APPEND top_folders "${first}")
endforeach()

file(GLOB_RECURSE files RELATIVE ${SOURCE_ROOT}
  ${SOURCE_ROOT}/*.cpp ${SOURCE_ROOT}/*.hpp ${SOURCE_ROOT}/*.h ${SOURCE_ROOT}/*.in)
list(SORT files)
set(faults)
foreach(file IN LISTS files)
  get_filename_component(file_folder "${file}" DIRECTORY)
  owner_of("${file_folder}" owner)
  if(owner STREQUAL "")
    list(APPEND faults "${file}: lies in no library folder")
    continue()
  endif()
  variable_of("${owner}" links)
  set(allowed "${REACHES_${links}}")
  file(STRINGS ${SOURCE_ROOT}/${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"]+\"")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*" "\\1" included "${line}")
    string(FIND "${included}" "/" slash)
    if(slash LESS 0)
      continue()  # beside the including file
    endif()
    string(SUBSTRING "${included}" 0 ${slash} first)
    if(NOT first IN_LIST top_folders)
      continue()  # a third-party header such as "gtest/gtest.h"
    endif()
    get_filename_component(included_folder "${included}" DIRECTORY)
    owner_of("${included_folder}" target)
    if(target STREQUAL "")
      list(APPEND faults "${file}: includes \"${included}\", which lies in no library folder")
    elseif(NOT target IN_LIST allowed)
      list(APPEND faults "${file}: library ${owner} includes \"${included}\" of library ${target}, which it does not link")
    endif()
  endforeach()
endforeach()

# A call of one of the system's ways to start a program: the name stands
# alone (not "system_error", "execute" or a member "x.system("), and a "("
# follows at once, as in code and not in prose.
set(starter "(posix_spawnp?|v?fork|exec(l|lp|le|v|ve|vp|vpe)|fexecve|system|popen)")
set(starter_call "(^|[^A-Za-z0-9_.>])${starter}\\(")
foreach(file IN LISTS files)
  get_filename_component(file_folder "${file}" DIRECTORY)
  owner_of("${file_folder}" owner)
  if(owner STREQUAL "platform")
    continue()
  endif()
  file(STRINGS ${SOURCE_ROOT}/${file} candidates REGEX "${starter_call}")
  foreach(line IN LISTS candidates)
    string(REGEX REPLACE "//.*" "" code "${line}")
    string(REGEX MATCH "${starter_call}" call "${code}")
    if(call)
      string(REGEX REPLACE "^[^A-Za-z_]" "" call "${call}")
      list(APPEND faults "${file}: starts a program with ${call}), which only platform/spawn may do")
    endif()
  endforeach()
endforeach()

if(faults)
  list(LENGTH faults count)
  list(JOIN faults "\n  " text)
  message(FATAL_ERROR "layering: ${count} fault(s) against the link graph or the one process launcher:\n  ${text}")
endif()
list(LENGTH files count)
message(STATUS "layering: ${count} files include only what their libraries link and start no program themselves")
