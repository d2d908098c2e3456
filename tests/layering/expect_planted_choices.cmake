# Runs check_choice_texts.cmake over the planted tree and expects it to fail on
# exactly the two planted comparisons, and on nothing that is allowed.
execute_process(
  COMMAND ${CMAKE_COMMAND} -DSOURCE_ROOT=${SOURCE_ROOT} -P ${CHECK}
  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
set(text "${out}${err}")
if(result EQUAL 0)
  message(FATAL_ERROR "the choice text check passed a tree that compares profile choices with their texts:\n${text}")
endif()
foreach(expected
    "output/writes_pdf.cpp: compares the profile choice `file_type` with its text: file_type == \"pdf\""
    "output/writes_pdf.cpp: compares the profile choice `color` with its text: \"RGB24\" != options->color"
    "2 comparison(s)")
  string(FIND "${text}" "${expected}" at)
  if(at LESS 0)
    message(FATAL_ERROR "the choice text check did not report: ${expected}\n${text}")
  endif()
endforeach()
foreach(unexpected "settings/inside.cpp" "escl/protocol_words.cpp" "imaging/other_fields.cpp")
  string(FIND "${text}" "${unexpected}" at)
  if(NOT at LESS 0)
    message(FATAL_ERROR "the choice text check reported an allowed comparison (${unexpected}):\n${text}")
  endif()
endforeach()
