# Fails when code outside settings/ compares a profile choice with one of the
# choice texts, instead of reading the kind the choice was decoded to.
#
#   cmake -DSOURCE_ROOT=<folder holding the library folders> -P check_choice_texts.cmake
#
# The rule, kept narrow so protocol texts never count:
# - The choice texts are the names of the rows of the decoding tables in
#   settings/profile_choices.{hpp,cpp}: every string literal that opens a row,
#   `{"RGB24", ...`.
# - The choice fields are the members declared `Choice<Kind> name` in the
#   headers of settings/.
# - A fault is an `==` or `!=` between such a text and an expression whose last
#   name is a choice field (`profile.color == "RGB24"`, `"pdf" != p->file_type`,
#   `stamp.sides.text() == "back"`), in any .cpp or .hpp outside settings/, the
#   operator and its operands possibly spread over lines. A text passed to a
#   function that compares it (`std::string_view(profile.color)`, a switch of
#   one's own) is not seen: review catches those; this catches the usual slip.
# So a scanner's own words compared where the eSCL exchange reads them
# (`name == "Platen"`, `request.input_source == "Feeder"`) pass: they are not
# a profile field, even where the word is the same.
cmake_minimum_required(VERSION 3.25)

if(NOT DEFINED SOURCE_ROOT)
  message(FATAL_ERROR "check_choice_texts: -DSOURCE_ROOT=... is missing")
endif()

set(identifier "[A-Za-z_][A-Za-z0-9_]*")
set(space "[ \t\r\n]*")

# The choice texts.
set(choice_texts)
foreach(table IN ITEMS settings/profile_choices.hpp settings/profile_choices.cpp)
  if(NOT EXISTS ${SOURCE_ROOT}/${table})
    message(FATAL_ERROR "check_choice_texts: ${table} is missing, so there are no choice texts to look for")
  endif()
  file(READ ${SOURCE_ROOT}/${table} content)
  string(REGEX MATCHALL "{${space}\"[^\"\n]*\"${space}," rows "${content}")
  foreach(row IN LISTS rows)
    string(REGEX REPLACE "^{${space}\"([^\"\n]*)\".*" "\\1" text "${row}")
    list(APPEND choice_texts "${text}")
  endforeach()
endforeach()
list(REMOVE_DUPLICATES choice_texts)

# The choice fields.
set(choice_fields)
file(GLOB settings_headers ${SOURCE_ROOT}/settings/*.hpp)
foreach(header IN LISTS settings_headers)
  file(READ ${header} content)
  string(REGEX MATCHALL "Choice<${identifier}>${space}${identifier}" members "${content}")
  foreach(member IN LISTS members)
    string(REGEX REPLACE ".*[> \t\r\n](${identifier})$" "\\1" name "${member}")
    list(APPEND choice_fields "${name}")
  endforeach()
endforeach()
list(REMOVE_DUPLICATES choice_fields)
if(NOT choice_texts OR NOT choice_fields)
  message(FATAL_ERROR "check_choice_texts: found no choice texts or no choice fields under ${SOURCE_ROOT}/settings")
endif()

# A field's name, the operator and a literal; and the same the other way
# round, where the name ends a chain of member accesses. A `.text()` after the
# field is taken away first, so it hides nothing.
set(literal "\"([^\"\\\\\n]*)\"")
set(field_first "(${identifier})${space}[!=]=${space}${literal}")
set(text_first "${literal}${space}[!=]=${space}(${identifier}${space}(\\.|->)${space})*(${identifier})")

file(GLOB_RECURSE files RELATIVE ${SOURCE_ROOT} ${SOURCE_ROOT}/*.cpp ${SOURCE_ROOT}/*.hpp)
list(SORT files)
set(faults)
# Appends to `faults` each match of `pattern` in `content` that compares a
# choice field with one of its texts; the two groups name the field and text.
function(report_comparisons file content pattern field_group text_group)
  string(REGEX MATCHALL "${pattern}" hits "${content}")
  foreach(hit IN LISTS hits)
    string(REGEX REPLACE "^${pattern}$" "\\${field_group}" field "${hit}")
    string(REGEX REPLACE "^${pattern}$" "\\${text_group}" text "${hit}")
    if(field IN_LIST choice_fields AND text IN_LIST choice_texts)
      string(REGEX REPLACE "[ \t\r\n]+" " " shown "${hit}")
      list(APPEND faults "${file}: compares the profile choice `${field}` with its text: ${shown}")
    endif()
  endforeach()
  set(faults "${faults}" PARENT_SCOPE)
endfunction()

foreach(file IN LISTS files)
  if(file MATCHES "^settings/")
    continue()
  endif()
  file(READ ${SOURCE_ROOT}/${file} content)
  string(REGEX REPLACE "\\.${space}text${space}\\(${space}\\)" "" content "${content}")
  report_comparisons("${file}" "${content}" "${field_first}" 1 2)
  report_comparisons("${file}" "${content}" "${text_first}" 4 1)
endforeach()

if(faults)
  list(LENGTH faults count)
  list(JOIN faults "\n  " text)
  message(FATAL_ERROR "choice texts: ${count} comparison(s) of a profile choice with its text outside settings/ "
                      "(read the choice's kind instead):\n  ${text}")
endif()
list(LENGTH choice_texts text_count)
list(LENGTH choice_fields field_count)
message(STATUS "choice texts: no file outside settings/ compares one of the ${field_count} choice fields "
               "with one of the ${text_count} choice texts")
