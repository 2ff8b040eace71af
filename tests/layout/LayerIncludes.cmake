# Asks the preprocessor, with the include folders a layer's target compiles with and from a folder of
# its own (so no header sits beside the probe), whether an include of each header would find it: each
# header of REACH must be found, and each of BLOCK must not be.
#
#   cmake -DCOMPILER=<c++> -DINCLUDES=<folder>|<folder>... -DREACH=<header>|... -DBLOCK=<header>|...
#         -DWORK=<folder> -P LayerIncludes.cmake
cmake_minimum_required(VERSION 3.25)
foreach(var COMPILER INCLUDES REACH WORK)
  if(NOT DEFINED ${var} OR "${${var}}" STREQUAL "")
    message(FATAL_ERROR "LayerIncludes.cmake: ${var} is not given")
  endif()
endforeach()
string(REPLACE "|" ";" includes "${INCLUDES}")
string(REPLACE "|" ";" reach "${REACH}")
string(REPLACE "|" ";" block "${BLOCK}")
set(flags -std=c++20)
foreach(folder IN LISTS includes)
  list(APPEND flags "-I${folder}")
endforeach()

# One line of output per header, in order: "found" or "missing".
set(probe "")
foreach(header IN LISTS reach block)
  string(APPEND probe "#if __has_include(\"${header}\")\nfound\n#else\nmissing\n#endif\n")
endforeach()
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
file(WRITE "${WORK}/probe.cpp" "${probe}")
execute_process(COMMAND "${COMPILER}" ${flags} -E -P "${WORK}/probe.cpp" RESULT_VARIABLE status
  OUTPUT_VARIABLE answers ERROR_VARIABLE errors)
file(REMOVE_RECURSE "${WORK}")
if(NOT status EQUAL 0)
  message(FATAL_ERROR "The probe could not be preprocessed:\n${errors}")
endif()
string(REGEX MATCHALL "found|missing" answers "${answers}")

set(failures "")
foreach(header IN LISTS reach block)
  list(POP_FRONT answers answer)
  if(header IN_LIST reach AND NOT answer STREQUAL "found")
    string(APPEND failures "\"${header}\" is not found, though the layer includes it\n")
  elseif(header IN_LIST block AND NOT answer STREQUAL "missing")
    string(APPEND failures "\"${header}\" is found, though the layer may not include it\n")
  endif()
endforeach()
if(failures)
  message(FATAL_ERROR "${failures}")
endif()
