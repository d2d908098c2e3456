# Runs check_layering.cmake over the planted tree and expects it to fail on
# exactly the planted faults: two includes and two program starts.
execute_process(
  COMMAND ${CMAKE_COMMAND} -DSOURCE_ROOT=${SOURCE_ROOT} -DGRAPH=${GRAPH} -P ${CHECK}
  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
set(text "${out}${err}")
if(result EQUAL 0)
  message(FATAL_ERROR "the layering check passed a tree with wrong includes:\n${text}")
endif()
foreach(expected
    "core/upward.cpp: library core includes \"shell/session.hpp\" of library shell"
    "imaging/sideways.cpp: library imaging includes \"escl/scan_job.hpp\" of library escl"
    "send/starts_program.cpp: starts a program with posix_spawnp()"
    "send/starts_program.cpp: starts a program with system()")
  string(FIND "${text}" "${expected}" at)
  if(at LESS 0)
    message(FATAL_ERROR "the layering check did not report: ${expected}\n${text}")
  endif()
endforeach()
foreach(unexpected "output/sound.cpp" "core/result.hpp" "platform/launcher.cpp" "send/looks_alike.cpp")
  string(FIND "${text}" "${unexpected}" at)
  if(NOT at LESS 0)
    message(FATAL_ERROR "the layering check reported an allowed include or call (${unexpected}):\n${text}")
  endif()
endforeach()
